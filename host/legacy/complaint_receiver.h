#pragma once
// The administration connector's end of the complaint messages (class 0x27a0fba9) that arrive
// at the task manager: id 1 is answered with the roaming state, id 2 is kept as the structure's
// class id, bytes and texts (read by their offsets while the message is delivered) and the text
// of the string object sent with it.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contracts/varnel_abi.h"
#include "host/framework/failure_injection.h"

namespace refhost::legacy {

class Runtime;

struct ReceivedComplaint {
  std::uint32_t serId = 0;
  std::vector<unsigned char> bytes;               // the structure as it was laid out, its size's worth
  std::map<std::uint32_t, std::u16string> texts;  // every text field of the structure's class, by offset
  std::u16string complaintText;

  std::uint32_t Word(std::uint32_t offset) const;
  std::uint64_t Word64(std::uint32_t offset) const;
  // The text at offset; empty for an offset that is not a text of the class.
  std::u16string Text(std::uint32_t offset) const;
};

class ComplaintReceiver {
 public:
  static constexpr std::uint32_t kMsgClass = 0x27a0fba9;

  // Registers a receiver for the class at the task manager of runtime.
  explicit ComplaintReceiver(Runtime& runtime);
  ComplaintReceiver(const ComplaintReceiver&) = delete;
  ComplaintReceiver& operator=(const ComplaintReceiver&) = delete;
  ~ComplaintReceiver();

  // The roaming state written into id 1's buffer; none leaves the buffer untouched.
  void SetRoaming(std::optional<std::uint32_t> state);
  // Per message id: a failing message answers the code (a legacy result) and keeps nothing.
  FailurePoints<std::uint32_t>& failures() noexcept { return m_failures; }

  std::uint32_t RoamingQueries() const;
  std::vector<ReceivedComplaint> Complaints() const;

 private:
  static varnel::result_t __cdecl Receive(VarnelObject receiver, std::uint32_t msgClass, std::uint32_t msgId,
                                          VarnelObject object, VarnelObject context, VarnelObject receivePoint,
                                          void* buffer, varnel::msg_size_t size);
  varnel::result_t OnMessage(std::uint32_t msgId, VarnelObject object, void* buffer, varnel::msg_size_t size);

  Runtime& m_runtime;
  VarnelObject m_receiver = nullptr;
  mutable std::mutex m_mutex;
  std::optional<std::uint32_t> m_roaming = 0;
  std::uint32_t m_roamingQueries = 0;
  std::vector<ReceivedComplaint> m_complaints;
  FailurePoints<std::uint32_t> m_failures;
};

}  // namespace refhost::legacy
