/*
 * Turns pause, resume and status commands into state requests to the legacy task manager for two
 * fixed profiles. A pause first derives its stop request from the pause permission and the
 * password protection state, then walks the enabled profiles and sends it to each, going on past a
 * profile that fails. The status queries read the profile states directly, whether or not a
 * profile is enabled. The two-argument Pause chains these parts: status, confirmation, change of
 * identity, one of the three plain pause commands, then the subscribers. Failed checks throw, and
 * the boundary around each public command turns that into a result code.
 */
#include "product_tray_facade_lib/protection_manager.h"

#include <optional>
#include <string>

#include "common/task_profile_records.h"
#include "platform/security_context.h"
#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "protection_manager_impl";
// Walks and status queries take the names in this order, so a status query settled by the first
// one never reads the second.
constexpr const char* kProtectedProfiles[] = {"Protection", "Controls"};
constexpr std::uint32_t kProfileReadFlags = 0x397;

constexpr char kConstructor[] = "product::facade::tray::ProtectionManager::ProtectionManager: ";
constexpr char kForEach[] = "product::facade::tray::`anonymous-namespace'::ForEachEnabledProfile: ";
constexpr char kResume[] = "product::facade::tray::ProtectionManager::Resume: ";
constexpr char kResumeLambda[] =
    "product::facade::tray::ProtectionManager::Resume::<lambda_0f7422967fb193f15a6d9f240868533d>::operator (): ";
// Shared by both Pause overloads and by Confirmed, so their traces carry the same prefix.
constexpr char kPause[] = "product::facade::tray::ProtectionManager::Pause: ";
constexpr char kPauseLambda[] =
    "product::facade::tray::ProtectionManager::Pause::<lambda_8ee03270ecde86795774ee77c1665f3d>::operator (): ";
constexpr char kPauseUntilRestart[] = "product::facade::tray::ProtectionManager::PauseUntilRestart: ";
constexpr char kPauseUntilRestartLambda[] =
    "product::facade::tray::ProtectionManager::PauseUntilRestart::<lambda_964cdf9fefb5db43926ac8586d200178>::operator "
    "(): ";
constexpr char kPauseFor[] = "product::facade::tray::ProtectionManager::PauseFor: ";
constexpr char kPauseForLambda[] =
    "product::facade::tray::ProtectionManager::PauseFor::<lambda_dac89a506fd26d68803f16f13df52f68>::operator (): ";
constexpr char kIsRunning[] = "product::facade::tray::ProtectionManager::IsRunning: ";
constexpr char kCanBeUsed[] = "product::facade::tray::ProtectionManager::CanBeUsed: ";
constexpr char kIsProfileRunning[] =
    "product::facade::tray::ProtectionManager::IsProfileRunning: IsRunning state for profile '";
constexpr char kCanBeUsedProfile[] =
    "product::facade::tray::ProtectionManager::CanBeUsedProfile: CanBeUsed state for profile '";
// Text for the check site that ProfileState fills in by hand, because it traces a failed read
// instead of throwing.
constexpr char kProfileInfoExpression[] =
    "vn_yzo::VarnelErrorToYzoResult(m_taskManager->GetProfileInfo(profileName, &profile))";
constexpr char kSucceeded[] = "YZO_SUCCEEDED(_result)";

// CanBeUsed answers eLocked when the permission value is 0 and password protection is off; the
// confirmed Pause answers eCancelled when the confirmation is refused.
constexpr yzo::result_t eLocked = 0x8000004f;
constexpr yzo::result_t eCancelled = 0x80000051;

std::string ProfileMessage(const char* name) { return std::string(" profile = ") + name; }

// One state request for a profile, its mapped failure thrown at line.
void RequestState(VarnelObject taskManager, const char* name, std::uint32_t request, std::uint32_t delay,
                  std::uint32_t line) {
  // Only the run request of PauseFor passes a delay; the other callers pass 0.
  YZO_CHECK_LEGACY_MSG_AT(kSource, line,
                          varnel::TaskManagerOps(taskManager).SetProfileState(taskManager, name, request, 0, delay, 0),
                          ProfileMessage(name).c_str());
}

}  // namespace

ProtectionManager::ProtectionManager(yzo::IServiceLocator* locator) {
  // This lookup gives null instead of throwing, so a missing provider is reported by the check
  // further down, once m_tracer is set.
  const auto provider = yzo::GetInterfaceOrNull<IVarnelTaskManagerProvider>(locator);
  auto passwordProtection = yzo::GetInterface<IPasswordProtectionStateProvider>(locator);
  const auto permission = yzo::GetInterface<product_platform::IProtectionPausePermission>(locator);
  m_locator = locator;
  m_tracer = yzo::GetInterface<yzo::ITracer>(locator);
  // Only a weak reference is kept, so the permission can go away during the manager's life; each
  // use has to lock it and check the result.
  m_pausePermission = yzo::weak_ref<product_platform::IProtectionPausePermission>(permission.get());
  m_passwordProtection = std::move(passwordProtection);
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer.get(), kConstructor);
  YZO_CHECK_AT(kSource, 113, provider);
  YZO_CHECK_RESULT_AT(kSource, 114, provider->GetTaskManager(&m_taskManager));
  // A provider that answers success without a task manager has not handed one out.
  YZO_CHECK_AT(kSource, 114, m_taskManager);
}

// The try block sits inside the loop, so one profile's failure cannot keep the other from being
// handled. If "Protection" throws and "Controls" succeeds, done is 1 and firstFailure is set, and
// Result() gives eOk; if both throw, done is 0 and Result() gives the failure of "Protection".
ProtectionManager::ProfileWalk ProtectionManager::ForEachEnabledProfile(const ProfileCall& call) const {
  // Outside the try block on purpose of scope: without a task manager the whole walk throws to its
  // caller instead of recording a failure per profile.
  YZO_CHECK_AT(kSource, 42, m_taskManager);
  ProfileWalk walk;
  for (const char* name : kProtectedProfiles) {
    try {
      cProfile profile(kProfileReadFlags);
      YZO_CHECK_LEGACY_MSG_AT(kSource, 49,
                              varnel::TaskManagerOps(m_taskManager).GetProfileInfo(m_taskManager, name, &profile),
                              ProfileMessage(name).c_str());
      // A disabled profile counts neither as done nor as failed; with both disabled, Result() is
      // eOk although nothing was sent.
      if (profile.m_cfg.m_bEnabled == 0) continue;
      // The callback gets the name stored in the profile record, not the constant used for the
      // lookup. The string dies with this iteration, so the callback must not keep the pointer.
      yzo::types::basic_string_t<char> ownName;
      vn_yzo::VarnelStringToStdString(ownName, profile.m_sName);
      call(ownName.c_str());
      ++walk.done;
    } catch (const std::exception&) {
      // No exception object is passed, so this has to run inside the handler, while the exception
      // is still the current one.
      const yzo::result_t r = yzo::ExceptionToResultWithTracer(m_tracer.get(), kForEach);
      if (yzo::Succeeded(walk.firstFailure)) walk.firstFailure = r;
    }
  }
  return walk;
}

// The password state is read only for a permission value of 0. With a value of 1, for example,
// passwordProtection stays false and the request is TASK_REQUEST_STOP.
std::uint32_t ProtectionManager::PauseRequest(const char* prefix, std::uint32_t lockLine) const {
  const auto permission = m_pausePermission.TryLock();
  YZO_CHECK_AT(kSource, lockLine, permission);
  std::uint32_t value = 0;
  YZO_CHECK_RESULT_AT(kSource, 66, permission->GetValue(&value));
  bool passwordProtection = false;
  if (value == 0) YZO_CHECK_RESULT_AT(kSource, 76, m_passwordProtection->GetEnabled(&passwordProtection));
  const std::uint32_t request = value == 0 && passwordProtection ? TASK_REQUEST_STOP_FORCE_QZ : TASK_REQUEST_STOP;
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << prefix << "type request stop = 0x" << yzo::trace::hex(request);
  return request;
}

yzo::result_t ProtectionManager::Resume() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kResume, [&] {
    // The callback returns nothing and the walk's result is not used, so a failure on one profile
    // stays in the trace; only an exception that leaves the walk reaches the boundary.
    ForEachEnabledProfile([&](const char* name) {
      YZO_TRACE(m_tracer, yzo::eTraceDebug) << kResumeLambda << "profile = " << name;
      RequestState(m_taskManager, name, TASK_REQUEST_RUN, 0, 134);
    });
  });
}

yzo::result_t ProtectionManager::PauseProfiles(const char* prefix, const char* lambdaPrefix, std::uint32_t lockLine,
                                               std::uint32_t requestLine) const {
  // Worked out once before the walk: both profiles get the same kind of stop, and a failing
  // permission or password check throws before any profile is touched.
  const std::uint32_t request = PauseRequest(prefix, lockLine);
  return ForEachEnabledProfile([&](const char* name) {
           YZO_TRACE(m_tracer, yzo::eTraceDebug) << lambdaPrefix << "profile = " << name;
           RequestState(m_taskManager, name, request, 0, requestLine);
         })
      .Result();
}

yzo::result_t ProtectionManager::Pause() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kPause,
                                                [&] { return PauseProfiles(kPause, kPauseLambda, 152, 161); });
}

yzo::result_t ProtectionManager::PauseUntilRestart() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kPauseUntilRestart, [&] {
    return PauseProfiles(kPauseUntilRestart, kPauseUntilRestartLambda, 179, 188);
  });
}

yzo::result_t ProtectionManager::PauseFor(std::uint32_t seconds) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kPauseFor, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kPauseFor << "duration in seconds = " << seconds;
    const std::uint32_t request = PauseRequest(kPauseFor, 256);
    return ForEachEnabledProfile([&](const char* name) {
             YZO_TRACE(m_tracer, yzo::eTraceDebug) << kPauseForLambda << "profile = " << name;
             // The stop goes first and throws on failure, so no run is scheduled for a profile
             // that refused to stop. With seconds = 600 the profile gets a stop with delay 0, then
             // a run with delay 600; it counts as done only if both are accepted.
             RequestState(m_taskManager, name, request, 0, 266);
             RequestState(m_taskManager, name, TASK_REQUEST_RUN, seconds, 269);
           })
        .Result();
  });
}

std::optional<std::uint32_t> ProtectionManager::ProfileState(const char* name, std::uint32_t checkLine,
                                                             std::uint32_t failedLine, const char* tracePrefix) const {
  cProfile profile(kProfileReadFlags);
  // Maps the error without the throwing check, so that an unreadable profile becomes an empty
  // result and each caller picks its own default.
  const yzo::result_t r = vn_yzo::VarnelErrorToYzoResult(
      varnel::TaskManagerOps(m_taskManager).GetProfileInfo(m_taskManager, name, &profile));
  if (yzo::Failed(r)) {
    yzo::TraceFailedCheck(
        m_tracer.get(),
        yzo::CheckSite{kSource, static_cast<std::int32_t>(checkLine), kProfileInfoExpression, kSucceeded}, r);
    return std::nullopt;
  }
  // A disabled profile is reported as completed, in the trace as well as to both callers.
  std::uint32_t state = profile.m_nState == PROFILE_STATE_DISABLED ? PROFILE_STATE_COMPLETED : profile.m_nState;
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << tracePrefix << (name ? name : "(null)") << "' - 0x" << yzo::trace::hex(state);
  // Unlike a failed read, a failed state throws, so IsRunning and CanBeUsed end with an error
  // instead of an answer.
  YZO_CHECK_AT(kSource, failedLine, state != PROFILE_STATE_FAILED);
  return state;
}

// Tests one bit instead of comparing with a named state, so every state value that has the bit set
// counts as running.
bool ProtectionManager::IsProfileRunning(const char* name) const {
  const std::optional<std::uint32_t> state = ProfileState(name, 312, 317, kIsProfileRunning);
  // A profile that cannot be read counts as running.
  return !state || (*state & 0x100000) != 0;
}

bool ProtectionManager::CanBeUsedProfile(const char* name) const {
  // A profile that cannot be read counts as usable.
  switch (ProfileState(name, 324, 329, kCanBeUsedProfile).value_or(PROFILE_STATE_UNK)) {
    case PROFILE_STATE_STARTING:
    case PROFILE_STATE_PAUSING:
    case PROFILE_STATE_RESUMING:
    case PROFILE_STATE_STOPPING: return false;
    default: return true;
  }
}

// The first running profile settles the answer as eOk; eFalse needs both profiles to be read and
// found not running.
yzo::result_t ProtectionManager::IsRunning() {
  return yzo::CallWithBoundary(m_tracer.get(), kIsRunning, [&] {
    for (const char* name : kProtectedProfiles)
      if (IsProfileRunning(name)) return yzo::eOk;
    return yzo::eFalse;
  });
}

yzo::result_t ProtectionManager::CanBeUsed() {
  return yzo::CallWithBoundary(m_tracer.get(), kCanBeUsed, [&] {
    const auto permission = m_pausePermission.TryLock();
    YZO_CHECK_AT(kSource, 296, permission);
    std::uint32_t value = 0;
    YZO_CHECK_RESULT_AT(kSource, 66, permission->GetValue(&value));
    // Checked before the profiles, so eLocked takes precedence over a profile in transition. A
    // value other than 0 skips the password state altogether.
    if (value == 0) {
      bool passwordProtection = false;
      YZO_CHECK_RESULT_AT(kSource, 76, m_passwordProtection->GetEnabled(&passwordProtection));
      if (!passwordProtection) return eLocked;
    }
    for (const char* name : kProtectedProfiles)
      if (!CanBeUsedProfile(name)) return yzo::eFalse;
    return yzo::eOk;
  });
}

bool ProtectionManager::Confirmed() const {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kPause << "Requesting SD from bl to confirm pause protection";
  yzo::intrusive_ptr<product_platform::ISecureDesktopRequest> request;
  const yzo::result_t found = m_locator->GetInterface(product_platform::ISecureDesktopRequest::iid, 0, request.put_void());
  // A host without the secure desktop asks nobody; any other failure refuses.
  if (found == yzo::eNoInterface) return true;
  if (yzo::Failed(found) || !request) return false;
  // Starts at 0, so a request that fails without writing an answer reads as a refusal; consent
  // needs both eOk and an answer of exactly 1.
  std::uint32_t answer = 0;
  const yzo::result_t r = request->Request(product_platform::kZelStopProtectionAndControl, 0, 0, &answer);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kPause << "SD Request result: " << answer;
  return r == yzo::eOk && answer == 1;
}

yzo::result_t ProtectionManager::Pause(bool disableProtection, product_platform::OptionalSeconds resumeTime) {
  return yzo::CallWithBoundary(m_tracer.get(), kPause, [&]() -> yzo::result_t {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kPause
                                         << "Pause command, disabled protection: " << (disableProtection ? "yes" : "no")
                                         << ", resumeTime " << (resumeTime.present ? resumeTime.seconds : 0u);
    // Only an exact eFalse means already paused; an error from IsRunning goes on to the
    // confirmation.
    if (IsRunning() == yzo::eFalse) {
      YZO_TRACE(m_tracer, yzo::eTraceWarning) << kPause << "Protection already paused";
      return yzo::eAlreadyDone;
    }
    if (!Confirmed()) return eCancelled;

    // The caller's context is taken before the identity changes. The guard lives until the lambda
    // returns, so the pause requests and the subscriber calls run under it, while the confirmation
    // above does not.
    SecurityContext context = SecurityContext::GetThreadContext();
    const ScopedRevertToSelf serviceIdentity(std::move(context));
    yzo::result_t r = yzo::eOk;
    // Each other branch replaces the site before its call, so the failure trace below names the
    // command that really ran.
    yzo::CheckSite site{kSource, 226, "Pause()", kSucceeded};
    // disableProtection wins over resumeTime: with both given, Pause() runs and no resume is
    // scheduled.
    if (disableProtection) {
      r = Pause();
    } else if (!resumeTime.present) {
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kPause << "pause util restart";
      site = {kSource, 236, "PauseUntilRestart()", kSucceeded};
      r = PauseUntilRestart();
    } else {
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kPause << "Set resume timer, delay" << resumeTime.seconds;
      site = {kSource, 231, "PauseFor(resumeTime.get())", kSucceeded};
      r = PauseFor(resumeTime.seconds);
    }
    // Returns before the subscribers are called, so they hear nothing of a pause that failed.
    if (yzo::Failed(r)) {
      yzo::TraceFailedCheck(m_tracer.get(), site, r);
      return r;
    }
    ForEachSubscriber([](product_platform::IProtectionPausedEvents* subscriber) { subscriber->OnProtectionPaused(); });
    return yzo::eOk;
  });
}

}  // namespace product::facade::tray
