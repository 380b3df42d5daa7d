#pragma once
// The legacy runtime's "AVService" service object and the package texts that the product answers
// at the task manager (message class 0x0ea2c820, the record as buffer): the product information
// (id 0x3dd90b64, a cSerString) and the descriptions of a threat object (0xc4f68fc1) and of a
// module (0x86382722) by their 64-bit key (a cResolveThreatInfoToTextFile). A key without a
// description of its own is described as "description <id> of <key>" (both in hexadecimal). Each
// message id can fail on demand (a legacy result) and every message is recorded.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contracts/varnel_abi.h"
#include "host/framework/failure_injection.h"
#include "host/legacy/legacy_text.h"

namespace refhost::legacy {

class Runtime;

class AvService {
 public:
  static constexpr std::uint32_t kPackageTexts = 0x0ea2c820;
  static constexpr std::uint32_t kMsgThreatDescription = 0xc4f68fc1;
  static constexpr std::uint32_t kMsgModuleDescription = 0x86382722;
  static constexpr std::uint32_t kMsgProductInformation = 0x3dd90b64;

  struct Message {
    std::uint32_t msgId;
    std::uint64_t key;  // 0 for the product information
  };

  // Adds the service object to runtime's task manager and registers the texts' receiver there.
  explicit AvService(Runtime& runtime);
  AvService(const AvService&) = delete;
  AvService& operator=(const AvService&) = delete;
  ~AvService();

  void SetProductInformation(std::u16string text);
  void SetDescription(std::uint32_t msgId, std::uint64_t key, std::u16string text);
  // Makes the next answer to the description message of msgId and key now, on the legacy heap, so
  // that answering hands the text over without copying it (a benchmark's timing leaves it out).
  // False when the heap refuses the block.
  bool PrepareDescription(std::uint32_t msgId, std::uint64_t key);
  // The text answered for a description message.
  std::u16string Description(std::uint32_t msgId, std::uint64_t key) const;
  std::u16string ProductInformation() const;
  FailurePoints<std::uint32_t>& failures() noexcept { return m_failures; }
  std::vector<Message> Messages() const;

 private:
  static varnel::result_t __cdecl Receive(VarnelObject receiver, std::uint32_t msgClass, std::uint32_t msgId,
                                          VarnelObject object, VarnelObject context, VarnelObject receivePoint,
                                          void* buffer, varnel::msg_size_t size);
  varnel::result_t OnMessage(std::uint32_t msgId, void* buffer, varnel::msg_size_t size);
  // With m_mutex held; a generated text lives until the next one.
  std::u16string_view DescriptionLocked(std::uint32_t msgId, std::uint64_t key) const;

  Runtime& m_runtime;
  VarnelObject m_receiver = nullptr;
  mutable std::mutex m_mutex;
  std::u16string m_productInformation = u"Product information: version 1.0.0.0";
  std::map<std::pair<std::uint32_t, std::uint64_t>, std::u16string> m_descriptions;
  mutable std::u16string m_generated;
  std::map<std::pair<std::uint32_t, std::uint64_t>, WideStrData> m_prepared;
  std::vector<Message> m_messages;
  FailurePoints<std::uint32_t> m_failures;
};

}  // namespace refhost::legacy
