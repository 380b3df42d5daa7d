/*
 * Reduces four sets of state bits to one tray-state code, stores it and tells subscribers when it
 * changes. ChangeState drives this: it filters the bits, picks the code and passes it to
 * ProcessChangingState, which stores it through SetProductState and may then announce a new bases
 * date. The Refresh methods announce current values again without that path, and the getters read
 * the stored code. The code and the date are shared under m_stateLock, which is released before
 * subscribers are called. Failed checks throw inside CallWithBoundary, so callers of the interface
 * methods receive a result code.
 */
#include "product_tray_facade_lib/product_state_synchronizer_impl.h"

#include <cstring>
#include <optional>

#include "common/task_profile_records.h"
#include "platform/varnel_root.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

using product::state::Enum;
using Scope = yzo::TraceScope<yzo::eTraceInfo>;

constexpr char kSource[] = "product_state_sync_impl";
// Lines of the checks under the fixed source name.
constexpr std::uint32_t kLineNullWarnings = 94;
constexpr std::uint32_t kLineNoProvider = 61;
constexpr std::uint32_t kLineTaskManager = 62;
constexpr std::uint32_t kLineNoTaskManager = 63;
constexpr std::uint32_t kLineInitialState = 66;
constexpr std::uint32_t kLineProductProfile = 118;
constexpr std::uint32_t kLineUpdaterProfile = 125;
constexpr std::uint32_t kLineProcessState = 143;
constexpr std::uint32_t kLineSetState = 172;
constexpr std::uint32_t kLineStatistics = 178;
constexpr std::uint32_t kLineBasesInfo = 251;
constexpr std::uint32_t kLineBasesLoaded = 253;
constexpr std::uint32_t kLineBasesDate = 254;
constexpr std::uint32_t kLineIcon = 222;

// Each of these names serves twice: as the name of the method's trace scope or boundary, and as
// the prefix of the trace lines written inside it.
constexpr char kConstructor[] = "[product::facade::ProductStateSynchronizerImpl::ProductStateSynchronizerImpl]: ";
constexpr char kChangeState[] = "[product::facade::ProductStateSynchronizerImpl::ChangeState]: ";
constexpr char kProcessChangingState[] = "[product::facade::ProductStateSynchronizerImpl::ProcessChangingState]: ";
constexpr char kSetProductState[] = "[product::facade::ProductStateSynchronizerImpl::SetProductState]: ";
constexpr char kGetProductState[] = "[product::facade::ProductStateSynchronizerImpl::GetProductState]: ";
constexpr char kRefreshProductState[] = "[product::facade::ProductStateSynchronizerImpl::RefreshProductState]: ";
constexpr char kGetState[] = "[product::facade::ProductStateSynchronizerImpl::GetState]: ";
constexpr char kGetIcon[] = "[product::facade::ProductStateSynchronizerImpl::GetIcon]: ";
constexpr char kGetActualBasesDate[] = "[product::facade::ProductStateSynchronizerImpl::GetActualBasesDate]: ";
constexpr char kRefreshBasesDate[] = "[product::facade::ProductStateSynchronizerImpl::RefreshBasesDate]: ";
constexpr char kRefreshThreatsState[] = "[product::facade::ProductStateSynchronizerImpl::RefreshThreatsState]: ";
constexpr char kOnStateChanged[] = "[product::facade::ProductStateSynchronizerImpl::OnStateChanged]: ";
constexpr char kOnBasesDateChanged[] = "[product::facade::ProductStateSynchronizerImpl::OnBasesDateChanged]: ";

constexpr std::uint32_t kProductProfileFlags = 0x101;
constexpr std::uint32_t kUpdaterProfileFlags = 2;
// Offsets of the words tested in the records that the profiles hold.
constexpr std::uint32_t kCfgDataWord = 144;
constexpr std::uint32_t kProfileDataWord = 64;
constexpr std::uint32_t kScheduledMode = 2;
constexpr std::uint32_t kUpdaterCodeLikeNone = 0x5dc000a;
// Any bases state with this bit set skips the date step: 0x1 goes on to it, 0x3 does not.
constexpr std::uint32_t kBasesStateSkipDate = 0x2;

// The 32-bit word at offset of a record of any type; none when the record is missing or too short
// to hold it.
std::optional<std::uint32_t> WordOf(const cSerializable* record, std::uint32_t offset) noexcept {
  // The whole word must fit, so offset 144 needs a record of at least 148 bytes. A shorter record
  // gives no value instead of a read past its end.
  if (!record || record->GetSize() < offset + sizeof(std::uint32_t)) return std::nullopt;
  std::uint32_t word = 0;
  // Copying the bytes avoids reading through a pointer of the wrong type or alignment, since only
  // the record's base type is known here.
  std::memcpy(&word, reinterpret_cast<const char*>(record) + offset, sizeof(word));
  return word;
}

// The old-bases warning may go only if the configuration word is present and 0, and an updater
// profile exists in mode kScheduledMode with code 0 or kUpdaterCodeLikeNone. An empty optional
// never equals 0, so a missing or short record keeps the warning.
bool CanHideOldBasesWarning(const cProfile& product, const cProfile* updater) noexcept {
  const std::optional<std::uint32_t> word = WordOf(product.m_cfg.m_pCfgData.get(), kCfgDataWord);
  return word == 0u && updater && updater->m_cfg.m_schedule.m_nMode == kScheduledMode &&
         (updater->m_nCode == 0 || updater->m_nCode == kUpdaterCodeLikeNone);
}

// Stricter than the old-bases test, which must hold as well. If that test passes, a profile data
// word of 0 or 1 lets both warnings go, while 2 removes only eBasesOld and keeps eBasesVeryOld.
bool CanHideVeryOldBasesWarning(const cProfile& product, const cProfile* updater) noexcept {
  const std::optional<std::uint32_t> word = WordOf(product.m_pProfileData.get(), kProfileDataWord);
  return word && *word < 2 && CanHideOldBasesWarning(product, updater);
}

}  // namespace

// Collects the interfaces before the object's members are set. The task-manager provider may be
// null at this point; the constructor body checks it once the tracer is in place.
struct ProductStateSynchronizerImpl::Services {
  explicit Services(yzo::IServiceLocator* locator)
      : taskManagerProvider(yzo::GetInterfaceOrNull<IVarnelTaskManagerProvider>(locator)),
        basesInfo(yzo::GetInterface<antimalware::IAVBasesInfoProvider>(locator)),
        tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

  yzo::intrusive_ptr<IVarnelTaskManagerProvider> taskManagerProvider;
  yzo::intrusive_ptr<antimalware::IAVBasesInfoProvider> basesInfo;
  yzo::intrusive_ptr<yzo::ITracer> tracer;
};

// Delegating keeps the temporary Services alive through the other constructor's body, which still
// needs the provider. The provider reference is dropped afterwards, and only the task manager
// handle stays.
ProductStateSynchronizerImpl::ProductStateSynchronizerImpl(yzo::IServiceLocator* locator)
    : ProductStateSynchronizerImpl(Services(locator)) {}

ProductStateSynchronizerImpl::ProductStateSynchronizerImpl(Services&& services)
    : m_tracer(std::move(services.tracer)), m_basesInfo(std::move(services.basesInfo)) {
  const Scope scope(m_tracer, kConstructor);
  YZO_CHECK_AT(kSource, kLineNoProvider, services.taskManagerProvider);
  YZO_CHECK_RESULT_AT(kSource, kLineTaskManager, services.taskManagerProvider->GetTaskManager(&m_taskManager));
  // A provider that answers success without a task manager gives nothing to read profiles from.
  YZO_CHECK_AT(kSource, kLineNoTaskManager, m_taskManager != nullptr);
  // m_state already holds this value, so the call stores the same code and announces nothing.
  YZO_CHECK_RESULT_AT(kSource, kLineInitialState, SetProductState(Enum{}));
  ThreatsStateNotifier::SetValue(eThreatsOk);
}

// Returns the legacy error code unconverted. Callers either check it with YZO_CHECK_LEGACY_AT or
// convert it first, as ChangeState does to recognise a missing updater.
varnel::result_t ProductStateSynchronizerImpl::ReadProfile(const char* name, cSerializable* record) const noexcept {
  return varnel::TaskManagerOps(m_taskManager).GetProfileInfo(m_taskManager, name, record);
}

yzo::result_t ProductStateSynchronizerImpl::ChangeState(std::uint32_t productState, std::uint32_t protectionState,
                                                        std::uint32_t threatsState, std::uint32_t updatesState,
                                                        ITrayWarnings* trayWarnings) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kChangeState, [&]() -> yzo::result_t {
    // This test comes before the threats value is set, so a call without trayWarnings changes
    // nothing and notifies nobody.
    if (!trayWarnings) {
      YZO_TRACE(m_tracer, yzo::eTraceError) << yzo::CheckSite{kSource, kLineNullWarnings, "trayWarnings", "bool"}
                                            << "result = false" << kChangeState << "null trayWarnings not allowed";
      return yzo::eInvalidArgument;
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kChangeState << "productState = 0x" << yzo::trace::hex(productState)
                                         << ", protectionState = 0x" << yzo::trace::hex(protectionState)
                                         << ", threatsState = 0x" << yzo::trace::hex(threatsState)
                                         << ", updatesState = 0x" << yzo::trace::hex(updatesState);
    // The raw value, before any warning is removed, and before anything below can fail.
    ThreatsStateNotifier::SetValue(static_cast<enThreatsState>(threatsState));

    // Only the answer 1 means switched off.
    const auto isSwitchedOff = [trayWarnings](Enum code) {
      const yzo::enum_value_t<Enum, unsigned int, 0> value(code);
      return trayWarnings->IsWarningEnabled(&value) == yzo::eFalse;
    };
    const enProductState product =
        state::RemoveDisabledStates(static_cast<enProductState>(productState), isSwitchedOff);
    const enProtectionState protection =
        state::RemoveDisabledStates(static_cast<enProtectionState>(protectionState), isSwitchedOff);
    const enThreatsState threats =
        state::RemoveDisabledStates(static_cast<enThreatsState>(threatsState), isSwitchedOff);
    // Kept as a plain integer, unlike the other three, because bits are cleared from it again
    // below.
    std::uint32_t updates = state::RemoveDisabledStates(static_cast<enUpdateState>(updatesState), isSwitchedOff);
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kChangeState << "(with disabled states) "
                                         << "productState = 0x" << yzo::trace::hex(product) << ", protectionState = 0x"
                                         << yzo::trace::hex(protection) << ", threatsState = 0x"
                                         << yzo::trace::hex(threats) << ", updatesState = 0x"
                                         << yzo::trace::hex(updates);

    cProfile productProfile(kProductProfileFlags);
    YZO_CHECK_LEGACY_AT(kSource, kLineProductProfile, ReadProfile("Product", &productProfile));
    cProfile updaterProfile(kUpdaterProfileFlags);
    // A missing updater profile is a normal case and becomes a null pointer, with which both
    // old-bases warnings stay. Any other failure ends the call before the code is chosen, so the
    // stored code remains as it was.
    const yzo::result_t updater = vn_yzo::VarnelErrorToYzoResult(ReadProfile("Updater", &updaterProfile));
    const bool updaterExists = updater != yzo::eNotFound;
    if (updaterExists) YZO_CHECK_RESULT_AT(kSource, kLineUpdaterProfile, updater);
    const cProfile* updaterIfAny = updaterExists ? &updaterProfile : nullptr;

    // Both removals must precede the choice of the code; otherwise a moot warning could win over a
    // condition that should be shown. The trace line above still shows the bits as they were
    // before this step.
    if ((updates & eBasesOld) != 0 && CanHideOldBasesWarning(productProfile, updaterIfAny)) updates &= ~eBasesOld;
    if ((updates & eBasesVeryOld) != 0 && CanHideVeryOldBasesWarning(productProfile, updaterIfAny))
      updates &= ~eBasesVeryOld;

    const Enum code =
        state::GetMostImportantState(product, protection, threats, static_cast<enUpdateState>(updates), m_tracer.get());
    const yzo::enum_value_t<Enum, unsigned int, 0> chosen(code);
    // Only the answer eOk gives severity 1. Any other answer, a failure included, gives 0 and
    // leaves the way open for the bases date. The filter above differs: there only eFalse removes
    // a bit, so a failing answer keeps the warning.
    const std::uint32_t severity = trayWarnings->IsWarningEnabled(&chosen) == yzo::eOk ? 1 : 0;
    YZO_CHECK_RESULT_AT(kSource, kLineProcessState, ProcessChangingState(&code, &severity));
    return yzo::eOk;
  });
}

// Stores the code first and looks at the bases date second. An error in the second part therefore
// reaches the caller of ChangeState although the new code is already stored and, if it differed,
// announced.
yzo::result_t ProductStateSynchronizerImpl::ProcessChangingState(const Enum* code, const std::uint32_t* severity) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kProcessChangingState, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kProcessChangingState << "state = " << *code << ", severity =" << *severity;
    YZO_CHECK_RESULT_AT(kSource, kLineSetState, SetProductState(*code));
    GetProductState();

    cAVSStatistics statistics;
    YZO_CHECK_LEGACY_AT(kSource, kLineStatistics, ReadProfile("AVService", &statistics));
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kProcessChangingState << "Bases state = 0x"
                                         << yzo::trace::hex(statistics.m_nBasesState);
    // The date is of interest only without a severity and with a bases state that is not 0 and
    // lacks the skip bit. Leaving here counts as success.
    if (*severity != 0 || statistics.m_nBasesState == 0 || (statistics.m_nBasesState & kBasesStateSkipDate) != 0)
      return;
    // Fetched before the lock is taken, because it calls another component. It throws when no
    // usable date exists, and m_basesDate then keeps its value.
    const std::uint64_t date = GetActualBasesDate();
    bool changed = false;
    {
      // Comparing and storing under one lock lets only one of two simultaneous calls with the same
      // date announce it. m_basesDate starts at 0 and a fetched date is never 0, so the first one
      // counts as changed.
      const yzo::CriticalSectionGuard guard(m_stateLock);
      changed = date != m_basesDate;
      if (changed) m_basesDate = date;
    }
    if (!changed) return;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kProcessChangingState
                                         << "Need to update bases date for tray, datetime = " << date;
    OnBasesDateChanged(&date);
  });
}

// Announces only a real change: going from 0 to 5 raises the event, and setting 5 again returns
// success silently.
yzo::result_t ProductStateSynchronizerImpl::SetProductState(Enum code) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kSetProductState, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSetProductState << "state = " << code;
    Enum previous{};
    {
      // The old code is taken and the new one stored in one step, so each call compares against
      // the value it replaced. Storing before announcing lets a subscriber that calls GetState see
      // the new code.
      const yzo::CriticalSectionGuard guard(m_stateLock);
      previous = m_state;
      m_state = code;
    }
    if (previous == code) return;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSetProductState << "Need to update state for tray, set state: " << code;
    OnStateChanged(&code);
  });
}

Enum ProductStateSynchronizerImpl::GetProductState() {
  const Scope scope(m_tracer, kGetProductState);
  Enum code{};
  {
    const yzo::CriticalSectionGuard guard(m_stateLock);
    code = m_state;
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetProductState << "Product state = " << code;
  return code;
}

// Announces the stored code even if it has not changed, unlike SetProductState.
yzo::result_t ProductStateSynchronizerImpl::RefreshProductState() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kRefreshProductState, [&] {
    const Enum code = GetProductState();
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRefreshProductState << "Product state = " << code;
    OnStateChanged(&code);
  });
}

yzo::result_t ProductStateSynchronizerImpl::GetState(Enum* state) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kGetState, [&]() -> yzo::result_t {
    if (!state) return yzo::eInvalidArgument;
    *state = GetProductState();
    return yzo::eOk;
  });
}

yzo::result_t ProductStateSynchronizerImpl::GetIcon(std::uint32_t* iconType) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kGetIcon, [&]() -> yzo::result_t {
    if (!iconType) return yzo::eInvalidArgument;
    // The icon follows from the code stored now. A code without an icon fails the check below and
    // leaves the caller's variable untouched.
    const std::optional<std::uint32_t> icon = state::GetTrayIconType(GetProductState());
    YZO_CHECK_AT(kSource, kLineIcon, icon.has_value());
    *iconType = *icon;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetIcon << "Icon type: " << *icon;
    return yzo::eOk;
  });
}

// Returns a date or throws, in three cases: the provider fails, the bases are not loaded, or the
// date is 0. Callers can thus rely on a result other than 0.
std::uint64_t ProductStateSynchronizerImpl::GetActualBasesDate() {
  const Scope scope(m_tracer, kGetActualBasesDate);
  antimalware::BasesInfo info{};
  const yzo::result_t r = m_basesInfo->GetBasesInfo(&info);
  if (yzo::Failed(r))
    throw yzo::CheckResultFailedException(kSource, kLineBasesInfo, r)
        << "[product::facade::ProductStateSynchronizerImpl::GetActualBasesDate]: Cannot GetBasesInfo from "
           "antimalware::IAVBasesInfoProvider";
  if (info.state != antimalware::kBasesLoaded)
    throw yzo::CheckFailedException(kSource, kLineBasesLoaded)
        << "[product::facade::ProductStateSynchronizerImpl::GetActualBasesDate]:  Bases not loaded";
  if (info.date == 0) throw yzo::CheckFailedException(kSource, kLineBasesDate);
  return info.date;
}

// Announces the date without comparing it to m_basesDate or storing it there, so
// ProcessChangingState may announce the same date once more.
yzo::result_t ProductStateSynchronizerImpl::RefreshBasesDate() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kRefreshBasesDate, [&] {
    const std::uint64_t date = GetActualBasesDate();
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRefreshBasesDate << "Bases date = " << date;
    OnBasesDateChanged(&date);
  });
}

yzo::result_t ProductStateSynchronizerImpl::RefreshThreatsState() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kRefreshThreatsState, [&] {
    // This is the raw value from the last ChangeState, so it can include bits whose warnings are
    // switched off.
    const enThreatsState value = ThreatsStateNotifier::GetValue();
    ThreatsStateNotifier::ForEachSubscriber([&](IThreatsStateEvent* s) { s->OnThreatsStateChanged(value); });
  });
}

// Passes the code on without storing it, so a call from outside reaches the subscribers but does
// not alter what GetState returns.
yzo::result_t ProductStateSynchronizerImpl::OnStateChanged(const Enum* state) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kOnStateChanged, [&]() -> yzo::result_t {
    if (!state) return yzo::eInvalidArgument;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnStateChanged << "state = " << *state;
    // The base must be named because ThreatsStateNotifier also has a ForEachSubscriber. Results of
    // the subscribers are not looked at.
    StateDispatcher::ForEachSubscriber([&](IProductStateEvents* s) { s->OnStateChanged(state); });
    return yzo::eOk;
  });
}

// Like OnStateChanged, this only forwards: m_basesDate stays as it is, and a null pointer is
// refused before anything is read from it.
yzo::result_t ProductStateSynchronizerImpl::OnBasesDateChanged(const std::uint64_t* basesDate) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kOnBasesDateChanged, [&]() -> yzo::result_t {
    if (!basesDate) return yzo::eInvalidArgument;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnBasesDateChanged << "basesDate = " << *basesDate;
    StateDispatcher::ForEachSubscriber([&](IProductStateEvents* s) { s->OnBasesDateChanged(basesDate); });
    return yzo::eOk;
  });
}

}  // namespace product::facade
