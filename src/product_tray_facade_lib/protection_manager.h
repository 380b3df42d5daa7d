#pragma once
// product::facade::tray::ProtectionManager: pauses and resumes the protected profiles
// ("Protection", "Controls") through the legacy task manager: the facade's own commands, and the
// product platform's pause command, confirmed on the secure desktop and run with the service's
// identity, whose success is told to the paused-events subscribers.
#include <cstdint>
#include <functional>
#include <optional>

#include "contracts/password_protection.h"
#include "contracts/protection_pause.h"
#include "contracts/varnel_abi.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

class ProtectionManager
    : public yzo::object::Combine<yzo::object::Ifaces<IProtectionManager, product_platform::IProtectionPauseFacade>,
                                  yzo::EventDispatcher2<product_platform::IProtectionPausedEventsSubscription,
                                                        product_platform::IProtectionPausedEvents>> {
 public:
  // Takes the task manager (through its provider), the password protection state and a weak
  // reference to the pause permission; a missing one throws.
  explicit ProtectionManager(yzo::IServiceLocator* locator);

  yzo::result_t Resume() override;
  yzo::result_t Pause() override;
  yzo::result_t PauseUntilRestart() override;

  // Pauses only on a confirmation: the secure desktop answered yes, or the host has no such
  // service; 0 and the subscribers told once at least one profile was stopped.
  yzo::result_t Pause(bool disableProtection, product_platform::OptionalSeconds resumeTime) override;
  yzo::result_t IsRunning() override;
  yzo::result_t CanBeUsed() override;

  // A stop request and a run request delayed by seconds for every enabled protected profile: the
  // legacy task manager carries the resume out.
  yzo::result_t PauseFor(std::uint32_t seconds);

  // What a walk over the enabled protected profiles did.
  struct ProfileWalk {
    std::uint32_t done = 0;
    yzo::result_t firstFailure = yzo::eOk;
    // 0 when nothing was asked or something was done, else the first failure.
    yzo::result_t Result() const noexcept { return done == 0 ? firstFailure : yzo::eOk; }
  };

 private:
  using ProfileCall = std::function<void(const char* name)>;
  // Calls call for each enabled protected profile; a failure is traced and the walk goes on.
  ProfileWalk ForEachEnabledProfile(const ProfileCall& call) const;
  // TASK_REQUEST_STOP, or TASK_REQUEST_STOP_FORCE_QZ when the permission is 0 and password
  // protection is on; lockLine is the site of a pause permission that is gone.
  std::uint32_t PauseRequest(const char* prefix, std::uint32_t lockLine) const;
  // The pause walk of a command, its result as ProfileWalk::Result gives it.
  yzo::result_t PauseProfiles(const char* prefix, const char* lambdaPrefix, std::uint32_t lockLine,
                              std::uint32_t requestLine) const;
  bool IsProfileRunning(const char* name) const;
  bool CanBeUsedProfile(const char* name) const;
  // The profile's state; none (traced) when it cannot be read.
  std::optional<std::uint32_t> ProfileState(const char* name, std::uint32_t checkLine, std::uint32_t failedLine,
                                            const char* tracePrefix) const;
  bool Confirmed() const;

  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  VarnelObject m_taskManager = nullptr;
  yzo::weak_ref<product_platform::IProtectionPausePermission> m_pausePermission;
  yzo::intrusive_ptr<IPasswordProtectionStateProvider> m_passwordProtection;
};

}  // namespace product::facade::tray
