/*
 * Serves three settable answers to callers: a permission value, a protection flag and a secure
 * desktop reply. Each getter rejects a null out pointer first, then asks its failure point, and
 * writes the out value only when both checks pass. PauseServices makes one object per service and
 * registers them with a locator, keeping its own references so that their answers can still be
 * changed afterwards.
 */
#include "host/product/pause_services.h"

namespace refhost {

yzo::result_t PausePermission::GetValue(std::uint32_t* value) {
  if (!value) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  *value = m_value;
  return yzo::eOk;
}

yzo::result_t PasswordProtectionState::GetEnabled(bool* enabled) {
  if (!enabled) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  *enabled = m_enabled;
  return yzo::eOk;
}

std::vector<std::uint32_t> SecureDesktop::Reasons() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_reasons;
}

yzo::result_t SecureDesktop::Request(std::uint32_t reason, std::uint32_t, std::uint32_t, std::uint32_t* answer) {
  if (!answer) return yzo::eInvalidArgument;
  {
    // The reason is recorded before the failure check, so a request that is made to fail still
    // appears in Reasons(); one with a null answer does not.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_reasons.push_back(reason);
  }
  if (const yzo::result_t code = m_failures.Check()) return code;
  *answer = m_answer;
  return yzo::eOk;
}

PauseServices::PauseServices()
    : permission(Make<PausePermission>()),
      passwordProtection(Make<PasswordProtectionState>()),
      secureDesktop(Make<SecureDesktop>()) {}

void PauseServices::RegisterWith(ServiceLocator& locator) const {
  locator.Register(product_platform::IProtectionPausePermission::iid,
                   static_cast<product_platform::IProtectionPausePermission*>(permission.get()));
  locator.Register(product::facade::tray::IPasswordProtectionStateProvider::iid,
                   static_cast<product::facade::tray::IPasswordProtectionStateProvider*>(passwordProtection.get()));
  locator.Register(product_platform::ISecureDesktopRequest::iid,
                   static_cast<product_platform::ISecureDesktopRequest*>(secureDesktop.get()));
}

}  // namespace refhost
