#pragma once
// The administration connector's receiver of legacy messages as the host plays it: it keeps a
// copy of every message it takes; it can refuse messages (its failure point) and change a
// message's data before it answers, as a decider does.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "contracts/varnel_events.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class VarnelEventsReceiver final : public HostObject<product::facade::IVarnelEvents> {
 public:
  struct Message {
    std::uint32_t classId;
    std::uint32_t msgId;
    std::uint32_t serId;
    std::vector<std::uint8_t> data;  // as it came
    std::uint64_t time;
  };
  using Rewrite = std::function<void(std::uint32_t msgId, yzo::types::vector_t<std::uint8_t>& data)>;

  // A failing call answers the code and keeps nothing.
  FailurePoint& failures() noexcept { return m_failures; }
  // Runs on the data of every message taken from now on.
  void SetRewrite(Rewrite rewrite);
  std::vector<Message> Messages() const;

  yzo::result_t OnVarnelMessage(std::uint32_t classId, std::uint32_t msgId, std::uint32_t serId,
                                yzo::types::vector_t<std::uint8_t>& data, std::uint64_t time) override;

 private:
  ~VarnelEventsReceiver() override;

  FailurePoint m_failures;
  mutable std::mutex m_mutex;
  Rewrite m_rewrite;
  std::vector<Message> m_messages;
};

}  // namespace refhost
