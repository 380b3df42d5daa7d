/*
 * Keeps a runtime state record and a map of service settings, each behind its own mutex, and hands
 * out copies of them. A read copies the stored settings into the caller's record; a modification
 * copies them out, lets the caller's modifier edit the copy and stores it back on success. Failure
 * points are asked before the stored data is touched, so an injected failure leaves it as it was.
 */
#include "host/product/performance.h"

namespace refhost {

void PerformanceMonitor::SetRuntimeState(const PerformanceMonitorRuntimeState& state) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_state = state;
}

yzo::result_t PerformanceMonitor::GetRuntimeState(PerformanceMonitorRuntimeState* state) {
  if (!state) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  *state = m_state;
  return yzo::eOk;
}

yzo::result_t PerformanceMonitor::Reserved3() { return yzo::eNotImplemented; }

ServiceManager::ServiceManager() {
  m_services[kPerformanceMonitorServiceId] = {PerformanceMonitorServiceSettings::kTypeId, kDefaultPerformanceSettings};
}

void ServiceManager::SetPerformanceSettings(const PerformanceMonitorServiceSettings& settings) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_services[kPerformanceMonitorServiceId] = {PerformanceMonitorServiceSettings::kTypeId, settings};
}

PerformanceMonitorServiceSettings ServiceManager::GetPerformanceSettings() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // at() would throw for a missing key, but the constructor puts this entry in and nothing in the
  // class erases one.
  return m_services.at(kPerformanceMonitorServiceId).settings;
}

void ServiceManager::HandModifierType(std::optional<std::uint32_t> typeId) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_handedType = typeId;
}

std::vector<std::uint32_t> ServiceManager::ModifyModes() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_modifyModes;
}

yzo::result_t ServiceManager::GetServiceSettings(std::uint32_t serviceId, TypedSettingsRef* settings,
                                                 std::uint32_t* result) {
  if (!settings || !settings->record || !result) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kGetSettings].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_services.find(serviceId);
  if (it == m_services.end()) return yzo::eNotFound;
  // The type id is what tells that record points to the struct the cast below assumes, so a
  // mismatch has to return before anything is written through it.
  if (settings->typeId != it->second.typeId) return yzo::eInvalidArgument;
  *static_cast<PerformanceMonitorServiceSettings*>(settings->record) = it->second.settings;
  *result = 1;
  return yzo::eOk;
}

yzo::result_t ServiceManager::ModifyServiceSettings(std::uint32_t serviceId, std::uint32_t mode,
                                                    app_core::facade::ISettingsModifier* modifier,
                                                    std::uint32_t* result) {
  if (!modifier || !result) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kModifySettings].Check()) return code;
  Stored working{};
  std::uint32_t handedType = 0;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the lookup, so a call for an unknown service leaves its mode here, while a
    // null argument or an injected failure returns earlier and leaves none.
    m_modifyModes.push_back(mode);
    const auto it = m_services.find(serviceId);
    if (it == m_services.end()) return yzo::eNotFound;
    working = it->second;
    // Without an override the reference names the stored type. After HandModifierType(7) the
    // modifier sees type 7 over the same settings struct, while working.typeId, which is what gets
    // stored back, stays as it was.
    handedType = m_handedType.value_or(working.typeId);
  }
  // The modifier is called with no lock held: it belongs to the caller.
  TypedSettingsRef ref{&working.settings, handedType, nullptr};
  const yzo::result_t r = modifier->Modify(&ref);
  // An object the modifier left in the reference is released before its result is looked at, so a
  // refusal does not leak it.
  if (ref.object) ref.object->Release();
  if (yzo::Failed(r)) return r;
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_services[serviceId] = working;
  *result = 1;
  return yzo::eOk;
}

yzo::result_t ServiceManager::Reserved3() { return yzo::eNotImplemented; }
yzo::result_t ServiceManager::Reserved4() { return yzo::eNotImplemented; }
yzo::result_t ServiceManager::Reserved5() { return yzo::eNotImplemented; }
yzo::result_t ServiceManager::Reserved7() { return yzo::eNotImplemented; }
yzo::result_t ServiceManager::Reserved8() { return yzo::eNotImplemented; }

}  // namespace refhost
