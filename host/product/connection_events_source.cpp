/*
 * Fans one connection state change out to a list of subscribers. Subscribe and Unsubscribe edit
 * the list under the mutex; OnStateChanged copies it under the same mutex and calls from the copy.
 * Each entry owns a reference, so a subscriber stays alive while it is listed or being called.
 */
#include "host/product/connection_events_source.h"

#include <algorithm>
#include <new>
#include <utility>

namespace refhost {

using product::facade::IConnectionEvents;

ConnectionEvents::~ConnectionEvents() = default;

std::size_t ConnectionEvents::Subscribers() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_subscribers.size();
}

yzo::result_t ConnectionEvents::OnStateChanged(std::uint32_t currentState, std::uint32_t newState) {
  std::vector<Ref<IConnectionEvents>> subscribers;
  {
    // A subscriber that unsubscribes during the round is still in this copy and can get this
    // change once more.
    const std::lock_guard<std::mutex> lock(m_mutex);
    subscribers = m_subscribers;
  }
  for (const auto& subscriber : subscribers) subscriber->OnStateChanged(currentState, newState);
  return yzo::eOk;
}

yzo::result_t ConnectionEvents::Subscribe(IConnectionEvents* subscriber) {
  if (const yzo::result_t failure = m_failures[Operation::kSubscribe].Check()) return failure;
  if (!subscriber) return yzo::eInvalidArgument;
  try {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Duplicates are kept: a subscriber added twice is called twice per change and needs two
    // Unsubscribe calls.
    m_subscribers.emplace_back(subscriber);
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t ConnectionEvents::Unsubscribe(IConnectionEvents* subscriber) {
  if (const yzo::result_t failure = m_failures[Operation::kUnsubscribe].Check()) return failure;
  // Declared before the lock, so destroyed after it: a last release may run the subscriber's
  // destructor, which could call back into this object.
  Ref<IConnectionEvents> removed;  // released after the lock
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                  [subscriber](const auto& held) { return held.get() == subscriber; });
  if (found == m_subscribers.end()) return yzo::eNotFound;
  removed = std::move(*found);
  m_subscribers.erase(found);
  return yzo::eOk;
}

}  // namespace refhost
