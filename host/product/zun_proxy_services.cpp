/*
 * Keeps the last proxy settings and a history of network mode switches. The three TurnOn calls all
 * go through Switch, which checks the failure point of that very operation and then appends an
 * entry. Settings and history share one mutex, and readers get copies.
 */
#include "host/product/zun_proxy_services.h"

#include <new>

namespace refhost {

ZunProxyServices::~ZunProxyServices() = default;

// Empty until a first SetZunProxySettings succeeds, which tells settings never set from settings
// with default values.
std::optional<product::facade::ZunProxySettings> ZunProxyServices::Settings() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_settings;
}

std::vector<ZunProxyServices::ModeSwitch> ZunProxyServices::ModeSwitches() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_switches;
}

yzo::result_t ZunProxyServices::SetZunProxySettings(const product::facade::ZunProxySettings& settings) {
  if (const yzo::result_t failure = m_failures[Operation::kSetZunProxySettings].Check()) return failure;
  try {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

// The global mode carries no data, so null is passed and the entry's data stays empty.
yzo::result_t ZunProxyServices::TurnOnGlobal() { return Switch(Operation::kTurnOnGlobal, nullptr); }

yzo::result_t ZunProxyServices::TurnOnPrivate(const product::facade::ZunBytes& vzunData) {
  return Switch(Operation::kTurnOnPrivate, &vzunData);
}

yzo::result_t ZunProxyServices::TurnOnPrivateWithDiscovery(const product::facade::ZunBytes& vzunDataWithDiscovery) {
  return Switch(Operation::kTurnOnPrivateWithDiscovery, &vzunDataWithDiscovery);
}

yzo::result_t ZunProxyServices::Switch(Operation operation, const product::facade::ZunBytes* data) {
  if (const yzo::result_t failure = m_failures[operation].Check()) return failure;
  try {
    ModeSwitch entry{operation, {}};
    // A null pointer and an empty byte vector are recorded alike; only the operation tells them
    // apart. The bytes are copied before the lock is taken, so running out of memory here leaves
    // the history as it was.
    if (data) entry.data.assign(data->begin(), data->end());
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.push_back(std::move(entry));
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

}  // namespace refhost
