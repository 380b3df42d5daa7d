/*
 * Turns granted containers into timed rules and lists those still running. ActivateContainer
 * stamps a rule with its start and end and appends it; GetActiveRules compares the end times with
 * the clock at each call. Expired rules stay in the list and are only filtered out, which is why
 * its size can serve as the count of activations.
 */
#include "host/product/emergency_rules_service.h"

#include <windows.h>

namespace refhost {
namespace {

yzo::datetime::utc_time_t NowUtc() noexcept {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // Joins the two 32-bit halves into one count of 100 ns ticks, then shifts it to the base of
  // utc_time_t. The high half must be widened before the shift by 32.
  return static_cast<yzo::datetime::utc_time_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                                now.dwLowDateTime) +
         yzo::datetime::kFileTimeEpoch;
}

// 3600 seconds of 10,000,000 ticks each.
constexpr yzo::datetime::utc_time_t kHourTicks = 36000000000;

}  // namespace

std::uint32_t EmergencyRulesService::Activations() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<std::uint32_t>(m_rules.size());
}

yzo::result_t EmergencyRulesService::GetActiveRules(device_control::EmergencyRules* rules) {
  if (!rules) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kGetActiveRules].Check()) return code;
  const yzo::datetime::utc_time_t now = NowUtc();
  const std::lock_guard<std::mutex> lock(m_mutex);
  device_control::EmergencyRules list(rules->get_allocator());
  // The comparison is strict: a rule is over at its end time, so one of 0 hours is not listed.
  for (const auto& rule : m_rules)
    if (rule.endTimeUTC > now) list.push_back(rule);
  rules->swap(list);
  return yzo::eOk;
}

yzo::result_t EmergencyRulesService::ActivateContainer(const emergency_container::ContainerData* container,
                                                       device_control::EmergencyRule* activation) {
  if (!container) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kActivateContainer].Check()) return code;
  // Tested before the device id, so a container lacking both answers eAccessDenied.
  if (!container->accessGranted) return yzo::eAccessDenied;
  if (container->deviceId.empty()) return yzo::eInvalidArgument;
  device_control::EmergencyRule rule;
  rule.uuid = container->uuid;
  rule.deviceId = container->deviceId;
  rule.sid = container->sid;
  rule.deviceType = container->deviceType;
  rule.durationHours = container->durationHours;
  rule.activationTimeUTC = NowUtc();
  // 2 hours add 72,000,000,000 ticks.
  rule.endTimeUTC = rule.activationTimeUTC + kHourTicks * container->durationHours;
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_rules.push_back(rule);
  // The caller may pass null here; the rule is in force either way.
  if (activation) *activation = rule;
  return yzo::eOk;
}

}  // namespace refhost
