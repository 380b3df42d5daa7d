/*
 * Keeps two independent subscriber lists, device access and wireless, behind one mutex and raises
 * events at them. The Subscribe and Unsubscribe overloads pick the list by the subscriber's type
 * and share the templates Add and Remove. The raising methods copy a list under the lock and call
 * from the copy, so a subscriber may subscribe or unsubscribe from inside its handler.
 */
#include "host/product/device_control_event_sources.h"

#include <algorithm>

namespace refhost {

namespace {

// T is deduced from both the list and the pointer, so a subscriber cannot land in the list of the
// other kind. One added twice gets two entries and two calls per event.
template <class T>
yzo::result_t Add(std::mutex& mutex, std::vector<Ref<T>>& list, T* subscriber) {
  if (!subscriber) return yzo::eInvalidArgument;
  const std::lock_guard<std::mutex> lock(mutex);
  list.emplace_back(subscriber);
  return yzo::eOk;
}

// Takes out the first matching entry only, so a double subscription leaves one behind. Null
// answers eNotFound, since Add refuses to store it.
template <class T>
yzo::result_t Remove(std::mutex& mutex, std::vector<Ref<T>>& list, T* subscriber) {
  // Locals are destroyed in reverse order, so the mutex is free again when a last release runs the
  // subscriber's destructor.
  Ref<T> removed;  // released after the lock
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found =
      std::find_if(list.begin(), list.end(), [subscriber](const Ref<T>& held) { return held.get() == subscriber; });
  if (found == list.end()) return yzo::eNotFound;
  removed = std::move(*found);
  list.erase(found);
  return yzo::eOk;
}

}  // namespace

DeviceControlEventSources::~DeviceControlEventSources() = default;

std::size_t DeviceControlEventSources::DeviceSubscribers() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_devices.size();
}

std::size_t DeviceControlEventSources::WirelessSubscribers() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_wireless.size();
}

void DeviceControlEventSources::RaiseDeviceAccess(std::int32_t operation) {
  std::vector<Ref<device_control::IDeviceControlEvents>> subscribers;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A subscriber that joins during the round gets the next event first; one that leaves may
    // still get this one.
    subscribers = m_devices;
  }
  device_control::DeviceAccessEvent event;
  event.operation = operation;
  for (const auto& subscriber : subscribers) subscriber->EventProcessed(event);
}

void DeviceControlEventSources::RaiseWireless() {
  std::vector<Ref<device_control::IWirelessControlEvents>> subscribers;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    subscribers = m_wireless;
  }
  for (const auto& subscriber : subscribers) subscriber->EventProcessed(device_control::WirelessEvent{});
}

yzo::result_t DeviceControlEventSources::Subscribe(device_control::IDeviceControlEvents* subscriber) {
  // Checked before the argument, so a set failure also answers for a null subscriber.
  if (const yzo::result_t failure = m_failures[Operation::kSubscribeDevices].Check()) return failure;
  return Add(m_mutex, m_devices, subscriber);
}

yzo::result_t DeviceControlEventSources::Unsubscribe(device_control::IDeviceControlEvents* subscriber) {
  return Remove(m_mutex, m_devices, subscriber);
}

yzo::result_t DeviceControlEventSources::Subscribe(device_control::IWirelessControlEvents* subscriber) {
  if (const yzo::result_t failure = m_failures[Operation::kSubscribeWireless].Check()) return failure;
  return Add(m_mutex, m_wireless, subscriber);
}

yzo::result_t DeviceControlEventSources::Unsubscribe(device_control::IWirelessControlEvents* subscriber) {
  return Remove(m_mutex, m_wireless, subscriber);
}

}  // namespace refhost
