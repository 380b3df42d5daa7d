#include "tovzel_common/registry_monitor/registry_monitor_impl.h"

#include <atomic>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tovzel_common/registry_monitor/monitor_event.h"
#include "tovzel_common/registry_monitor/registry_observer.h"
#include "tovzel_common/registry_monitor/win_registry_wrapper_impl.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/sync.h"
#include "yzo/thread.h"
#include "yzo/trace.h"
#include "yzo/windows_error.h"

namespace registry_monitor {
namespace {

constexpr char kSource[] = "registry_monitor_impl";

constexpr char kShutdownName[] = "regmon\t[registry_monitor::RegistryMonitor::Shutdown] ";
constexpr char kAddObserverName[] = "regmon\t[registry_monitor::RegistryMonitor::AddObserver] ";
constexpr char kDeleteObserverName[] = "regmon\t[registry_monitor::RegistryMonitor::DeleteObserverAndWait] ";
constexpr char kDestructorName[] = "regmon\t[registry_monitor::RegistryMonitor::~RegistryMonitor] ";
constexpr char kRoutineName[] = "regmon\t[registry_monitor::RegistryMonitor::MonitoringRoutine] ";
constexpr char kUpdateName[] = "regmon\t[registry_monitor::RegistryMonitor::UpdateEventsList] ";
constexpr char kDispatchName[] = "regmon\t[registry_monitor::RegistryMonitor::DispatchEvent] ";
constexpr char kInvokeName[] = "regmon\t[registry_monitor::RegistryMonitor::InvokeRegistryObserverCallback] ";
constexpr char kCreateName[] = "regmon\t[registry_monitor::RegistryMonitorFactoryImpl::CreateRegistryMonitor] ";

struct Hex {
  std::uint32_t value;
};
yzo::TraceStream& operator<<(yzo::TraceStream& s, Hex h) noexcept { return s << "0x" << yzo::trace::hex(h.value); }

// Traces the exception in flight after a context made of the method's name and a text.
void TraceCurrentException(yzo::ITracer* tracer, const char* name, std::string_view text, std::string_view path,
                           std::string_view tail) noexcept {
  try {
    std::string context(name);
    context.append(text).append(path).append(tail).append(": ");
    yzo::ExceptionToResultWithTracer(tracer, context.c_str());
  } catch (...) {
    yzo::ExceptionToResultWithTracer(tracer, name);
  }
}

// Runs a step of the worker whose failure is traced and goes no further; the context is only
// composed when there is something to trace.
template <class F>
void RunStep(yzo::ITracer* tracer, const char* name, std::string_view text, std::string_view path,
             std::string_view tail, F&& step) noexcept {
  try {
    step();
  } catch (...) {
    TraceCurrentException(tracer, name, text, path, tail);
  }
}

}  // namespace

namespace detail {

// Everything the worker thread uses. The monitor object and the worker each hold it, so that a
// monitor released from inside a callback leaves the worker a state to finish with.
class MonitorState {
 public:
  MonitorState(yzo::intrusive_ptr<yzo::ITracer> tracer, yzo::intrusive_ptr<IWinRegistryWrapper> wrapper)
      : m_tracer(std::move(tracer)),
        m_wrapper(std::move(wrapper)),
        m_shutdownEvent(CreateMonitorEvent(true, kSource, 47)),
        m_updateEvent(CreateMonitorEvent(false, kSource, 48)) {}
  MonitorState(const MonitorState&) = delete;
  MonitorState& operator=(const MonitorState&) = delete;

  static void Start(const std::shared_ptr<MonitorState>& state);

  yzo::ITracer* Tracer() const noexcept { return m_tracer.get(); }
  bool OnWorkerThread() const noexcept { return m_thread.IsCurrent(); }

  yzo::result_t Shutdown();
  yzo::result_t AddObserver(const ObserverSettings& settings, std::uint32_t* id);
  yzo::result_t DeleteObserverAndWait(std::uint32_t id);
  // Asks the worker to stop without waiting for it.
  void SetShutdown() noexcept;

 private:
  struct WaitEntry {
    HANDLE event;
    std::shared_ptr<RegistryObserver> observer;  // empty for the monitor's own events
  };

  friend class MonitorRunnable;
  void MonitoringRoutine() noexcept;
  void UpdateEventsList();
  WaitEntry DispatchEvent();
  void InvokeRegistryObserverCallback(const std::shared_ptr<RegistryObserver>& observer);

  // A failed test counts as set: the worker then stops rather than spins.
  bool IsShutdownSet() const noexcept { return ::WaitForSingleObject(m_shutdownEvent.get(), 0) != WAIT_TIMEOUT; }
  bool WorkerEnded() const noexcept { return ::WaitForSingleObject(m_thread.Handle(), 0) != WAIT_TIMEOUT; }

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<IWinRegistryWrapper> m_wrapper;
  // Its last holder may be the worker itself, which then only detaches.
  yzo::ModuleThread m_thread;
  yzo::unique_handle m_shutdownEvent;
  yzo::unique_handle m_updateEvent;
  yzo::CriticalSection m_lock;
  std::map<std::uint32_t, std::shared_ptr<RegistryObserver>> m_observers;
  // The worker's own: rebuilt by UpdateEventsList, read by DispatchEvent.
  std::vector<WaitEntry> m_waitEntries;
  std::vector<HANDLE> m_waitHandles;
};

// What the worker thread runs; the thread holds its only reference and lets it go when the
// routine has ended.
class MonitorRunnable final : public yzo::SimpleObjectBase<yzo::IRunnable> {
 public:
  explicit MonitorRunnable(std::shared_ptr<MonitorState> state) noexcept : m_state(std::move(state)) {}
  yzo::result_t Run() override {
    m_state->MonitoringRoutine();
    return yzo::eOk;
  }

 private:
  std::shared_ptr<MonitorState> m_state;
};

void MonitorState::Start(const std::shared_ptr<MonitorState>& state) {
  const auto runnable = yzo::MakeSimpleObject<MonitorRunnable>(state);
  YZO_CHECK_RESULT_AT(kSource, 49, state->m_thread.Start(runnable.get()));
}

void MonitorState::MonitoringRoutine() noexcept {
  // The thread's end is its only outcome: a failure is traced and ends the loop.
  static_cast<void>(yzo::CallWithBoundary(m_tracer.get(), kRoutineName, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRoutineName << "The monitoring thread started successfully";
    while (!IsShutdownSet()) {
      UpdateEventsList();
      const WaitEntry entry = DispatchEvent();
      if (entry.observer) InvokeRegistryObserverCallback(entry.observer);
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRoutineName << "The monitoring thread stopped successfully";
  }));
}

void MonitorState::UpdateEventsList() {
  const yzo::CriticalSectionGuard guard(m_lock);
  for (auto it = m_observers.begin(); it != m_observers.end();) {
    RegistryObserver& observer = *it->second;
    if (observer.IsDeleted()) {
      observer.SetDone();
      it = m_observers.erase(it);
      continue;
    }
    if (!observer.IsArmed()) {
      // Left unarmed on failure: the next pass tries again.
      RunStep(m_tracer.get(), kUpdateName, "Error was occurred on setting event for '", observer.GetPath().view(),
              "', this key isn't initialized properly", [&] { YZO_CHECK_RESULT_AT(kSource, 163, observer.Arm()); });
    }
    ++it;
  }
  m_waitEntries.clear();
  m_waitHandles.clear();
  for (const auto& [id, observer] : m_observers) m_waitEntries.push_back({observer->GetChangeEvent(), observer});
  m_waitEntries.push_back({m_shutdownEvent.get(), {}});
  m_waitEntries.push_back({m_updateEvent.get(), {}});
  for (const auto& entry : m_waitEntries) m_waitHandles.push_back(entry.event);
}

MonitorState::WaitEntry MonitorState::DispatchEvent() {
  const auto count = static_cast<DWORD>(m_waitHandles.size());
  YZO_TRACE(m_tracer, yzo::eTraceDebug) << kDispatchName << "Starting waiting for events, amount of handles: " << count;
  YZO_CHECK_AT(kSource, 177, count <= MAXIMUM_WAIT_OBJECTS);
  // With several events set the lowest index wins: observers come before shutdown and update.
  const DWORD result = ::WaitForMultipleObjects(count, m_waitHandles.data(), FALSE, INFINITE);
  YZO_TRACE(m_tracer, yzo::eTraceDebug) << kDispatchName << "WaitForMultipleObjects result: " << result;
  YZO_CHECK_WIN32_AT(kSource, 180, result != WAIT_FAILED,
                     "::WaitForMultipleObjects(count, m_waitHandles.data(), FALSE, INFINITE)");
  const DWORD index = result - WAIT_OBJECT_0;
  YZO_CHECK_AT(kSource, 191, index < count);
  return m_waitEntries[index];
}

void MonitorState::InvokeRegistryObserverCallback(const std::shared_ptr<RegistryObserver>& observer) {
  const std::uint32_t id = observer->GetId();
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kInvokeName << "Callback with id: " << Hex{id}
                                       << " has been invoked, event handler: '"
                                       << static_cast<const void*>(observer->GetChangeEvent()) << "'";
  if (IsShutdownSet()) {
    YZO_TRACE(m_tracer, yzo::eTraceWarning)
        << kInvokeName << "Shutdown is in progress, skip processing callback " << Hex{id};
    return;
  }
  if (observer->IsDeleted()) {
    YZO_TRACE(m_tracer, yzo::eTraceWarning)
        << kInvokeName << "Record is marked as deleted, skip processing callback " << Hex{id};
    return;
  }
  // Registered again before the callback runs, so that a change made meanwhile is not lost. On
  // failure the observer stays marked armed: the key is not watched any more.
  RunStep(m_tracer.get(), kInvokeName, "Error was occurred on setting event for '", observer->GetPath().view(),
          "', this key is not being monitored anymore", [&] { YZO_CHECK_RESULT_AT(kSource, 212, observer->Arm()); });
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kInvokeName << "Data in the registry '" << observer->GetPath()
                                       << "' has been modified. Try to execute a callback.";
  RunStep(m_tracer.get(), kInvokeName, "Exception was occurred in a callback for ", observer->GetPath().view(), {},
          [&] { observer->InvokeCallback(); });
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kInvokeName << "Callback (id: " << Hex{id}
                                       << ") has been successfully processed";
}

void MonitorState::SetShutdown() noexcept {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kShutdownName << "Set shutdown event";
  ::SetEvent(m_shutdownEvent.get());
}

yzo::result_t MonitorState::Shutdown() {
  if (IsShutdownSet()) return yzo::eOk;
  SetShutdown();
  // The worker cannot wait for itself: from a callback it ends once the callback has returned.
  if (OnWorkerThread()) return yzo::eOk;
  YZO_CHECK_WIN32_AT(kSource, 243, ::WaitForSingleObject(m_thread.Handle(), INFINITE) != WAIT_FAILED,
                     "::WaitForSingleObject(m_thread.Handle(), INFINITE)");
  return yzo::eOk;
}

yzo::result_t MonitorState::AddObserver(const ObserverSettings& settings, std::uint32_t* id) {
  if (IsShutdownSet() || WorkerEnded()) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kAddObserverName << "The monitoring thread is not running, observer refused: '" << settings.path << "'";
    return yzo::eInvalidState;
  }
  auto observer = std::make_shared<RegistryObserver>(settings, m_wrapper);
  const std::uint32_t observerId = observer->GetId();
  {
    const yzo::CriticalSectionGuard guard(m_lock);
    if (m_observers.size() >= RegistryMonitor::kMaxObservers)
      observer.reset();
    else
      m_observers.emplace(observerId, observer);
  }
  if (!observer) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kAddObserverName << "The monitor already serves " << RegistryMonitor::kMaxObservers
        << " observers, observer refused: '" << settings.path << "'";
    return yzo::eInsufficientResources;
  }
  if (id) *id = observerId;
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAddObserverName << "New observer was added with registry path: '"
                                       << settings.path << "' with id: " << Hex{observerId};
  ::SetEvent(m_updateEvent.get());
  return yzo::eOk;
}

yzo::result_t MonitorState::DeleteObserverAndWait(std::uint32_t id) {
  std::shared_ptr<RegistryObserver> observer;
  {
    const yzo::CriticalSectionGuard guard(m_lock);
    const auto it = m_observers.find(id);
    if (it == m_observers.end()) throw std::out_of_range("invalid map<K, T> key");
    observer = it->second;
  }
  YZO_CHECK_AT(kSource, 105, observer);
  observer->MarkDeleted();
  ::SetEvent(m_updateEvent.get());
  if (OnWorkerThread()) {
    // A callback cannot wait for its own thread: no callback of the observer starts after this
    // one, and the worker lets it go on its next pass.
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDeleteObserverName << "Observer with id: " << Hex{id}
                                         << " is deleted by the monitoring thread";
    return yzo::eOk;
  }
  // The worker's end also ends the wait: nobody else would ever set the done event.
  const HANDLE handles[] = {observer->GetDoneEvent(), m_thread.Handle()};
  const DWORD result = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  YZO_CHECK_WIN32_AT(kSource, 295, result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1,
                     "::WaitForMultipleObjects(2, handles, FALSE, INFINITE)");
  if (result == WAIT_OBJECT_0 + 1) {
    // No thread waits on the observer's handles any more, so it can leave the table here.
    const yzo::CriticalSectionGuard guard(m_lock);
    const auto it = m_observers.find(id);
    if (it != m_observers.end() && it->second == observer) m_observers.erase(it);
    observer->SetDone();
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDeleteObserverName << "Observer with id: " << Hex{id} << " has been deleted";
  return yzo::eOk;
}

}  // namespace detail

RegistryMonitor::RegistryMonitor(yzo::intrusive_ptr<yzo::ITracer> tracer,
                                 yzo::intrusive_ptr<detail::IWinRegistryWrapper> wrapper)
    : m_state(std::make_shared<detail::MonitorState>(std::move(tracer), std::move(wrapper))) {
  detail::MonitorState::Start(m_state);
}

RegistryMonitor::~RegistryMonitor() {
  Shutdown();
  YZO_TRACE(m_state->Tracer(), yzo::eTraceInfo) << kDestructorName << "Registry monitor destroyed";
}

yzo::result_t RegistryMonitor::Shutdown() {
  return yzo::CallWithBoundary(m_state->Tracer(), kShutdownName, [&] { return m_state->Shutdown(); });
}

yzo::result_t RegistryMonitor::AddObserver(const ObserverSettings& settings, std::uint32_t* id) {
  return yzo::CallWithBoundary(m_state->Tracer(), kAddObserverName, [&] { return m_state->AddObserver(settings, id); });
}

yzo::result_t RegistryMonitor::DeleteObserverAndWait(std::uint32_t id) {
  return yzo::CallWithBoundary(m_state->Tracer(), kDeleteObserverName,
                               [&] { return m_state->DeleteObserverAndWait(id); });
}

RegistryMonitorFactoryImpl::RegistryMonitorFactoryImpl(yzo::IServiceLocator* locator) : ServiceComposite(locator) {}

yzo::result_t RegistryMonitorFactoryImpl::CreateRegistryMonitor(IRegistryMonitor** monitor) {
  if (!monitor) return yzo::eInvalidArgument;
  return yzo::CallWithBoundary(m_tracer.get(), kCreateName, [&] {
    yzo::intrusive_ptr<detail::IWinRegistryWrapper> wrapper;
    YZO_CHECK_RESULT_AT(kSource, 26,
                        detail::CreateWinRegistryWrapper(
                            m_locator.get(), wrapper.put()));
    yzo::intrusive_ptr<RegistryMonitor> created(new (std::nothrow) RegistryMonitor(m_tracer, std::move(wrapper)));
    YZO_CHECK_AT(kSource, 30, created);
    *monitor = created.detach();
  });
}

}  // namespace registry_monitor
