#pragma once
// The host's services around pausing protection: the pause permission (0x972e09ff, which can be
// made to look gone to its weak references), the tray's password protection state (0x68a91aaf)
// as the product hands it out, and the confirmation on the secure desktop (0x232e0f9c), which
// answers yes, no, or fails. Each operation can fail.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "contracts/password_protection.h"
#include "contracts/protection_pause.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/framework/service_locator.h"

namespace refhost {

class PausePermission final : public HostObject<product_platform::IProtectionPausePermission> {
 public:
  void SetValue(std::uint32_t value) noexcept { m_value = value; }
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  yzo::result_t GetValue(std::uint32_t* value) override;

 private:
  ~PausePermission() override = default;
  std::atomic<std::uint32_t> m_value{1};
  FailurePoint m_failures;
};

class PasswordProtectionState final : public HostObject<product::facade::tray::IPasswordProtectionStateProvider> {
 public:
  void SetEnabled(bool enabled) noexcept { m_enabled = enabled; }
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t GetEnabled(bool* enabled) override;

 private:
  ~PasswordProtectionState() override = default;
  std::atomic<bool> m_enabled{false};
  FailurePoint m_failures;
};

class SecureDesktop final : public HostObject<product_platform::ISecureDesktopRequest> {
 public:
  // The user's answer to the next requests (1: confirmed); a failing request answers its code
  // and writes nothing.
  void SetAnswer(std::uint32_t answer) noexcept { m_answer = answer; }
  FailurePoint& failures() noexcept { return m_failures; }
  // The reasons asked for, in order.
  std::vector<std::uint32_t> Reasons() const;

  yzo::result_t Request(std::uint32_t reason, std::uint32_t reserved1, std::uint32_t reserved2,
                        std::uint32_t* answer) override;

 private:
  ~SecureDesktop() override = default;
  std::atomic<std::uint32_t> m_answer{1};
  mutable std::mutex m_mutex;
  std::vector<std::uint32_t> m_reasons;
  FailurePoint m_failures;
};

// The three made and registered together.
struct PauseServices {
  PauseServices();
  void RegisterWith(ServiceLocator& locator) const;

  Ref<PausePermission> permission;
  Ref<PasswordProtectionState> passwordProtection;
  Ref<SecureDesktop> secureDesktop;
};

}  // namespace refhost
