/*
 * Delivers profile statistics from one worker thread. Subscribe puts an entry in the registry and
 * then starts the worker if need be; the worker waits for the stop event or the
 * subscribers-present event, runs one Notify and pauses for up to a second. Notify counts the
 * entries down and calls the due subscribers under the registry's lock, while Refresh delivers on
 * its caller's thread and leaves the countdown alone. The monitor and the worker share one Core,
 * whose stopping flag and stop event the destructor uses to end the worker.
 */
#include "ovalune_lib/profile_statistics_monitor.h"

#include <algorithm>
#include <string>

#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"
#include "yzo/wait.h"
#include "yzo/windows_error.h"

namespace product::facade {
namespace {

using Events = IProfileStatisticsMonitorEvents;
using Registry = ProfileStatisticsMonitor::SubscriberInfoContianer;

constexpr char kSource[] = "profile_statistics_monitor";
constexpr char kSubscribe[] = "[product::facade::ProfileStatisticsMonitor::Subscribe] ";
constexpr char kUnsubscribe[] = "[product::facade::ProfileStatisticsMonitor::Unsubscribe] ";
constexpr char kRefresh[] = "[product::facade::ProfileStatisticsMonitor::Refresh] ";
constexpr char kDestructor[] = "[product::facade::ProfileStatisticsMonitor::~ProfileStatisticsMonitor] ";
constexpr char kStartMonitoring[] = "[product::facade::ProfileStatisticsMonitor::StartMonitoring] ";
constexpr char kMonitor[] = "[product::facade::ProfileStatisticsMonitor::Monitor] ";
constexpr char kNotify[] = "[product::facade::ProfileStatisticsMonitor::SubscriberInfoContianer::Notify] ";

// 100-nanosecond units of a second: the step of every tick, and the unit of the intervals.
constexpr std::uint64_t kSecond = 10000000;
constexpr DWORD kTickPeriodMs = 1000;

// The line is an argument because __LINE__ written in here would name this function, not the check
// that failed.
[[noreturn]] void Throw(std::uint32_t line, yzo::result_t result, const std::string& message) {
  throw yzo::ResultCodeException(kSource, line, result, message);
}

void CheckSubscriber(const Events* subscriber) {
  if (!subscriber) Throw(__LINE__, yzo::eInvalidArgument, "subscriber is nullptr");
}

// A subscriber's own tick may not change the registry that the tick walks.
void CheckNotInTick(const Registry& registry) {
  if (registry.IsNotifyingThread())
    Throw(__LINE__, yzo::eInvalidState, "the registry cannot change from inside a statistics delivery");
}

std::string Key(const yzo::types::basic_string_t<char>& profile) { return std::string(profile.view()); }

// Manual reset, not signalled at first. The present event has to let tick after tick through and
// the stop event has to be seen by both waits in Monitor; an auto-reset event would be cleared by
// the first wait it ends.
yzo::unique_handle CreateManualResetEvent() {
  yzo::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  YZO_CHECK_WIN32(event.is_valid());
  return event;
}

}  // namespace

// The worker's body, holding what it touches: the monitor may go while it runs.
class ProfileStatisticsMonitor::Worker final : public yzo::SimpleObjectBase<yzo::IRunnable> {
 public:
  explicit Worker(std::shared_ptr<Core> core) noexcept : m_core(std::move(core)) {}
  yzo::result_t Run() override { return m_core->Monitor(); }

 private:
  std::shared_ptr<Core> m_core;
};

Registry::SubscriberInfoContianer(yzo::intrusive_ptr<yzo::ITracer> tracer)
    : m_tracer(std::move(tracer)), m_subscribersPresent(CreateManualResetEvent()) {}

Registry::~SubscriberInfoContianer() = default;

bool Registry::Add(Events* subscriber, const yzo::types::basic_string_t<char>& profile, std::uint64_t interval) {
  yzo::CriticalSectionGuard guard(m_lock);
  if (m_subscribers.count(subscriber)) return false;
  const std::string key = Key(profile);
  // Makes the profile at its first subscription. Remove leaves an emptied Profile in the map, so a
  // later subscription may find it here without entries and sets the name again.
  Profile& entry = m_profiles[key];
  if (entry.entries.empty()) entry.name = profile;
  entry.entries.push_back({interval, interval, yzo::intrusive_ptr<Events>(subscriber)});
  try {
    m_subscribers.emplace(subscriber, std::make_pair(key, yzo::intrusive_ptr<Events>(subscriber)));
  } catch (...) {
    // Keeps the two maps in step: an entry without its m_subscribers record would be ticked, yet
    // Remove could not find it.
    entry.entries.pop_back();
    throw;
  }
  YZO_CHECK_WIN32(::SetEvent(m_subscribersPresent.get()));
  return true;
}

void Registry::Remove(Events* subscriber, std::vector<yzo::intrusive_ptr<Events>>& released) {
  yzo::CriticalSectionGuard guard(m_lock);
  const auto it = m_subscribers.find(subscriber);
  if (it != m_subscribers.end()) {
    auto& entries = m_profiles[it->second.first].entries;
    for (auto e = entries.begin(); e != entries.end();) {
      if (e->subscriber.get() != subscriber) {
        ++e;
        continue;
      }
      released.push_back(std::move(e->subscriber));
      e = entries.erase(e);
    }
    // The second reference of the same subscription: the profile's entry held one and this map
    // holds the other.
    released.push_back(std::move(it->second.second));
    m_subscribers.erase(it);
  }
  // Sends the worker back to waiting once nobody is left. Done under the lock, so it cannot wipe
  // out the signal of an Add that comes in at the same time.
  if (m_subscribers.empty()) YZO_CHECK_WIN32(::ResetEvent(m_subscribersPresent.get()));
}

bool Registry::FindProfile(Events* subscriber, yzo::types::basic_string_t<char>& profile) {
  yzo::CriticalSectionGuard guard(m_lock);
  const auto it = m_subscribers.find(subscriber);
  if (it == m_subscribers.end()) return false;
  profile = m_profiles[it->second.first].name;
  return true;
}

void Registry::Notify(IProductSettingsService& source, std::uint64_t step, const std::atomic<bool>& stop) {
  // Held across the fetches and the subscriber calls, so a Subscribe or Unsubscribe on another
  // thread waits for the tick to end. Once that Unsubscribe has returned, no tick calls the
  // subscriber.
  yzo::CriticalSectionGuard guard(m_lock);
  m_notifyingThread = ::GetCurrentThreadId();
  // Clears the thread id on the early return and on exceptions too. Declared after the guard, it
  // is destroyed first, so the id is cleared while the lock is still held.
  struct Leave {
    DWORD& thread;
    ~Leave() { thread = 0; }
  } leave{m_notifyingThread};
  for (auto& [key, profile] : m_profiles) {
    yzo::anyptr statistics;
    bool fetched = false;
    bool fetchFailed = false;
    for (Entry& entry : profile.entries) {
      if (stop) return;
      // Cut at zero, because an unsigned remainder below the step would wrap to a huge count. An
      // interval of 3 seconds goes 30000000, 20000000, 10000000, 0 and is due on the third tick;
      // an interval of 0 is due on every tick.
      entry.remaining -= std::min(entry.remaining, step);
      if (entry.remaining != 0) continue;
      // Rearmed before the fetch, so after a failed one the subscriber waits a whole interval, not
      // just one tick.
      entry.remaining = entry.interval;
      if (fetchFailed) continue;
      if (!fetched) {
        // Asked for by the first due entry; later due entries of the profile get the same
        // statistics, and with none due the source is not asked.
        const yzo::result_t r = source.GetTaskStatistics(profile.name, statistics);
        if (yzo::Failed(r)) {
          // This profile misses the tick; the others and later ticks go on.
          fetchFailed = true;
          YZO_TRACE(m_tracer, yzo::eTraceError) << kNotify << "statistics fetch failed: profile = " << profile.name
                                                << "; result = " << yzo::trace::hex32(r);
          continue;
        }
        fetched = true;
      }
      Events* subscriber = entry.subscriber.get();
      YZO_TRACE(m_tracer, yzo::eTraceInfo)
          << kNotify << "statistics send: sub = " << static_cast<const void*>(subscriber)
          << "; profile = " << profile.name;
      // A failed result is only traced: the subscriber stays registered and the next ones are
      // still called.
      const yzo::result_t r = subscriber->OnStatistics(profile.name, statistics);
      if (yzo::Failed(r))
        YZO_TRACE(m_tracer, yzo::eTraceWarning)
            << kNotify << "statistics send failed: sub = " << static_cast<const void*>(subscriber)
            << "; result = " << yzo::trace::hex32(r);
    }
  }
}

struct ProfileStatisticsMonitor::Services {
  explicit Services(yzo::IServiceLocator* locator)
      : source(yzo::GetInterface<IProductSettingsService>(locator)), tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

  yzo::intrusive_ptr<IProductSettingsService> source;
  yzo::intrusive_ptr<yzo::ITracer> tracer;
};

// The registry is given the member tracer, since services.tracer has been moved from by then. This
// needs tracer to stay declared before subscribers in Core.
ProfileStatisticsMonitor::Core::Core(Services&& services)
    : tracer(std::move(services.tracer)),
      settingsCompatibilityFacade(std::move(services.source)),
      subscribers(tracer),
      stopEvent(CreateManualResetEvent()) {}

ProfileStatisticsMonitor::ProfileStatisticsMonitor(yzo::IServiceLocator* locator)
    : m_core(std::make_shared<Core>(Services(locator))),
      m_tracer(m_core->tracer.get()),
      m_settingsCompatibilityFacade(*m_core->settingsCompatibilityFacade),
      m_subscribers(m_core->subscribers) {}

ProfileStatisticsMonitor::~ProfileStatisticsMonitor() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_tracer, kDestructor);
  if (!m_worker.Started()) return;
  // Notify tests the flag before each entry, and the two waits in Monitor watch the event. The
  // flag alone would not wake a waiting worker; the event alone would let a tick go on through its
  // remaining due subscribers.
  m_core->stopping = true;
  // The worker only ends on the stop event; without it, waiting would never return: it runs on
  // idle, delivering nothing, with what it holds.
  if (!::SetEvent(m_core->stopEvent.get())) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kDestructor << "SetEvent failed: result = " << yzo::trace::hex32(windows_helpers::LastErrorFailureResult());
    m_worker.Detach();
    return;
  }
  m_worker.Join();
}

yzo::result_t ProfileStatisticsMonitor::Subscribe(Events* subscriber, const yzo::types::basic_string_t<char>& profile,
                                                  std::uint32_t interval) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(m_tracer, kSubscribe, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribe << "subs = " << static_cast<const void*>(subscriber)
                                         << "; profile= " << profile << "; interval = " << interval << "(sec)";
    CheckSubscriber(subscriber);
    CheckNotInTick(m_subscribers);
    bool supported = false;
    YZO_CHECK_RESULT(m_settingsCompatibilityFacade.IsSupportedTaskStatistics(profile, supported));
    if (!supported) Throw(__LINE__, yzo::eNotSupported, "not supported statistic for profile = " + Key(profile));
    // Multiplied in 64 bits: seconds from 430 on overflow 32.
    if (!m_subscribers.Add(subscriber, profile, std::uint64_t(interval) * kSecond))
      Throw(__LINE__, yzo::eAlreadyExists, "subscriber already exists");
    // Begins after the eAlreadyExists throw, so the rollback cannot remove a subscription that an
    // earlier call made.
    try {
      StartMonitoring();
    } catch (...) {
      // Only what this call added goes.
      std::vector<yzo::intrusive_ptr<Events>> released;
      m_subscribers.Remove(subscriber, released);
      throw;
    }
  });
}

yzo::result_t ProfileStatisticsMonitor::Unsubscribe(Events* subscriber) {
  // Released after the registry's lock is left: a subscriber's last release may call back.
  std::vector<yzo::intrusive_ptr<Events>> released;
  return yzo::CallWithBoundary(m_tracer, kUnsubscribe, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kUnsubscribe << "subs = " << static_cast<const void*>(subscriber);
    CheckSubscriber(subscriber);
    CheckNotInTick(m_subscribers);
    m_subscribers.Remove(subscriber, released);
  });
}

// Needs no CheckNotInTick, as it only reads the registry. The fetch and the delivery run outside
// the registry's lock, and a subscriber's failure, which a tick only traces, becomes the result
// here.
yzo::result_t ProfileStatisticsMonitor::Refresh(Events* subscriber) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(m_tracer, kRefresh, [&]() -> yzo::result_t {
    CheckSubscriber(subscriber);
    // The subscriber is held for the call: it may unsubscribe on another thread meanwhile.
    const yzo::intrusive_ptr<Events> held(subscriber);
    yzo::types::basic_string_t<char> profile;
    if (!m_subscribers.FindProfile(subscriber, profile)) return yzo::eNotFound;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRefresh
                                         << "send statistics for subs = " << static_cast<const void*>(subscriber)
                                         << "; profile = " << profile;
    yzo::anyptr statistics;
    YZO_CHECK_RESULT(m_settingsCompatibilityFacade.GetTaskStatistics(profile, statistics));
    YZO_CHECK_RESULT(subscriber->OnStatistics(profile, statistics));
    return yzo::eOk;
  });
}

void ProfileStatisticsMonitor::StartMonitoring() {
  // Without the lock, two first subscribers could both find m_started false and start two workers.
  // The flag is set only after Start has succeeded, so a later Subscribe tries again after a
  // failure.
  const std::lock_guard<yzo::Mutex> lock(m_startLock);
  if (m_started) return;
  const auto worker = yzo::MakeSimpleObject<Worker>(m_core);
  YZO_CHECK_RESULT(m_worker.Start(worker.get()));
  m_started = true;
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kStartMonitoring << "started in tid = "
                                       << "0x" << yzo::trace::hex(m_worker.Id());
}

yzo::result_t ProfileStatisticsMonitor::Core::Monitor() noexcept {
  return yzo::CallWithBoundary(tracer.get(), kMonitor, [&]() -> yzo::result_t {
    const HANDLE handles[] = {stopEvent.get(), subscribers.SubscribersPresentEvent()};
    for (;;) {
      if (windows_helpers::WaitForAny(handles) == 0) return yzo::eOk;
      // Counts as one second however long it takes. The pause begins after Notify returns, so a
      // tick of 0.5 seconds puts the next one about 1.5 seconds after its own start, and the
      // intervals stretch with it. A worker idle in WaitForAny ticks as soon as somebody
      // subscribes, so a 1-second interval is then served at once.
      subscribers.Notify(*settingsCompatibilityFacade, kSecond, stopping);
      // Waits on the stop event instead of sleeping, so a stop cuts the pause short. The event
      // stays signalled, and WaitForAny at the top of the loop then ends the worker.
      const DWORD wait = ::WaitForSingleObject(stopEvent.get(), kTickPeriodMs);
      if (wait == WAIT_ABANDONED) Throw(__LINE__, yzo::eWaitAbandoned, "the stop event was abandoned");
      YZO_CHECK_WIN32(wait != WAIT_FAILED);
    }
  });
}

}  // namespace product::facade
