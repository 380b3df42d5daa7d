/*
 * Records incoming messages and then lets an optional callback change their data in place, so the
 * sender gets the altered bytes back.
 */
#include "host/product/varnel_events_receiver.h"

#include <new>

namespace refhost {

VarnelEventsReceiver::~VarnelEventsReceiver() = default;

void VarnelEventsReceiver::SetRewrite(Rewrite rewrite) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_rewrite = std::move(rewrite);
}

std::vector<VarnelEventsReceiver::Message> VarnelEventsReceiver::Messages() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages;
}

yzo::result_t VarnelEventsReceiver::OnVarnelMessage(std::uint32_t classId, std::uint32_t msgId, std::uint32_t serId,
                                                    yzo::types::vector_t<std::uint8_t>& data, std::uint64_t time) {
  // Checked first, so a refused message is neither recorded nor rewritten.
  if (const yzo::result_t failure = m_failures.Check()) return failure;
  try {
    // The bytes are copied before the rewrite runs, which keeps the recorded message as it came.
    Message message{classId, msgId, serId, std::vector<std::uint8_t>(data.begin(), data.end()), time};
    Rewrite rewrite;
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_messages.push_back(std::move(message));
      // The callback is copied under the lock but run after it is released, so it may call
      // Messages or SetRewrite without deadlock.
      rewrite = m_rewrite;
    }
    if (rewrite) rewrite(msgId, data);
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    // Also reached when the callback runs out of memory; the message is then already recorded.
    return yzo::eOutOfMemory;
  }
}

}  // namespace refhost
