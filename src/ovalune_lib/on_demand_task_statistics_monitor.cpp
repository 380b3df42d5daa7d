/*
 * Follows the running on-demand tasks and delivers their state changes and periodic statistics to
 * subscribers. The outer object gathers the services and forwards its calls to Impl, which
 * receives the task-state events. Events, refreshes and statistics are posted to a notification
 * pool, while a single Monitor item on a second pool posts a round of statistics per tick as long
 * as sessions are monitored. m_sessionsMutex guards the session map and the flags that start and
 * end the Monitor; m_registry holds each subscriber's type and filter, applied at delivery. Queued
 * items hold Impl, so StopWorkers has to run before the outer object lets go of it.
 */
#include "ovalune_lib/on_demand_task_statistics_monitor.h"

#include <chrono>
#include <string>
#include <utility>

#include "ovalune_lib/task_descriptor.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

using app_core::facade::ITaskStateEventsSubscription;
using app_core::task_manager::IOnDemandTask;
using app_core::task_manager::IOnDemandTaskManager;
using app_core::task_manager::TaskDescriptor;
using app_core::task_manager::TaskExecutionResult;
using Events = IOnDemandTaskStatisticsMonitorEvents;
namespace state = app_core::task_manager::task_execution_state;

constexpr char kSource[] = "on_demand_task_statistics_monitor";

#define OVALUNE_MONITOR "product::facade::OnDemandTaskStatisticsMonitor::"
#define OVALUNE_IMPL OVALUNE_MONITOR "Impl::"
constexpr char kConstructor[] = OVALUNE_MONITOR "OnDemandTaskStatisticsMonitor";
constexpr char kDestructor[] = OVALUNE_MONITOR "~OnDemandTaskStatisticsMonitor";
constexpr char kImplConstructor[] = OVALUNE_IMPL "Impl";
constexpr char kImplDestructor[] = OVALUNE_IMPL "~Impl";
constexpr char kStartUpRule[] = OVALUNE_IMPL "Impl::<lambda_1>";
constexpr char kForEachTask[] = OVALUNE_IMPL "ForEachTask";
constexpr char kIsSupported[] = "product::facade::`anonymous-namespace'::IsSupportedTaskStatistics";
constexpr char kSubscribe[] = OVALUNE_IMPL "Subscribe";
constexpr char kSubscribeByName[] = OVALUNE_IMPL "SubscribeByName";
constexpr char kSubscribeByType[] = OVALUNE_IMPL "SubscribeByType";
constexpr char kSubscribeBySessionId[] = OVALUNE_IMPL "SubscribeBySessionId";
constexpr char kSubscribeImpl[] = OVALUNE_IMPL "SubscribeImpl";
constexpr char kCheckRunningTasksFor[] = OVALUNE_IMPL "CheckRunningTasksFor";
constexpr char kCatchUpRule[] = OVALUNE_IMPL "CheckRunningTasksFor::<lambda_1>";
constexpr char kAddAndNotify[] = OVALUNE_IMPL "AddMonitoredTaskSessionAndNotify";
constexpr char kStartAndSubscribe[] = OVALUNE_IMPL "StartAndSubscribe";
constexpr char kUnsubscribe[] = OVALUNE_IMPL "Unsubscribe";
constexpr char kRefresh[] = OVALUNE_IMPL "Refresh";
constexpr char kRefreshRule[] = OVALUNE_IMPL "Refresh::<lambda_1>";
constexpr char kRefreshItem[] = OVALUNE_IMPL "Refresh::<lambda_2>";
constexpr char kOnTaskStateChanged[] = OVALUNE_IMPL "OnTaskStateChanged";
constexpr char kTaskStateItem[] = OVALUNE_IMPL "OnTaskStateChanged::<lambda_1>";
constexpr char kNotifySubscriberByType[] = OVALUNE_IMPL "NotifySubscriberByType";
constexpr char kNotifyAllSubscribers[] = OVALUNE_IMPL "NotifyAllSubscribers";
constexpr char kAddMonitored[] = OVALUNE_IMPL "AddMonitoredTaskSession";
constexpr char kRemoveMonitored[] = OVALUNE_IMPL "RemoveMonitoredTaskSessionAndNotify";
constexpr char kMonitor[] = OVALUNE_IMPL "Monitor";
constexpr char kPublishItem[] = OVALUNE_IMPL "Monitor::<lambda_1>";
constexpr char kPublishStatisticsFor[] = OVALUNE_IMPL "PublishStatisticsFor";
#undef OVALUNE_IMPL
#undef OVALUNE_MONITOR

// Checks that return a code instead of throwing are traced by hand through TraceFailedCheck, which
// is given the text of the failed expression.
constexpr char kSupportedExpression[] = "IsSupportedTaskStatistics(m_settingsCompstibilityFacade, taskName)";
constexpr char kSucceeded[] = "YZO_SUCCEEDED(_result)";
// The pause before each round of statistics. It starts anew after a round has been posted, so the
// real period is slightly longer.
constexpr auto kTick = std::chrono::milliseconds(1000);

// Failure messages are built as narrow strings, so UTF-16 names are converted first. A failed
// conversion throws, and the boundary of the calling method turns that into its result.
std::string Utf8(const yzo::types::basic_string_t<char16_t>& text) {
  yzo::types::basic_string_t<char> utf8;
  const yzo::result_t r = yzo::text::Utf16ToUtf8(text.view(), utf8);
  if (yzo::Failed(r)) yzo::text::ThrowConversionFailure(r);
  return std::string(utf8.view());
}

// Keeps the low 32 bits, enough to tell subscribers apart in a trace but not a full address on a
// 64-bit build: 0x100001234 and 0x1234 give the same text.
std::string Hex(const void* pointer) {
  return ToHexString(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

using app_core::task_manager::ToString;
using app_core::task_manager::WriteTaskDescriptor;

std::string StateText(std::uint32_t value) { return ToString(static_cast<state::Enum>(value)); }

std::string InitiatorText(std::uint32_t value) {
  return ToString(static_cast<app_core::task_manager::task_request_initiator::Enum>(value));
}

// The texts end in "0x" because the caller appends the output of Hex directly. The return after
// the switch covers a value outside the enumeration.
const char* TypeText(SubscriptionType type) {
  switch (type) {
    case SubscriptionType::All: return " [All] subscriber 0x";
    case SubscriptionType::ByName: return " [ByName] subscriber 0x";
    case SubscriptionType::ByType: return " [ByType] subscriber 0x";
    case SubscriptionType::BySessionId: return " [BySessionId] subscriber 0x";
  }
  return " [All] subscriber 0x";
}

// Callers fill the field that their subscription type is about and leave the others empty or 0.
// The type is stored beside the filter in the registry, and ShouldNotify is given both.
TaskDescriptor Filter(const yzo::types::basic_string_t<char16_t>& name,
                      const yzo::types::basic_string_t<char16_t>& type, std::uint32_t session) {
  TaskDescriptor filter;
  filter.name = name;
  filter.type = type;
  filter.sessionId = session;
  return filter;
}

}  // namespace

// The outer object.

struct OnDemandTaskStatisticsMonitor::Services {
  // Collects the interfaces in one temporary, which lives until the delegated constructor has
  // finished. That keeps the pool factory valid while Impl creates its pools; the factory is not
  // kept afterwards.
  explicit Services(yzo::IServiceLocator* locator)
      : pools(yzo::GetInterface<IThreadPoolFactory>(locator)),
        settings(yzo::GetInterface<IProductSettingsService>(locator)),
        taskStateEvents(yzo::GetInterface<ITaskStateEventsSubscription>(locator)),
        tasks(yzo::GetInterface<IOnDemandTaskManager>(locator)),
        tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

  yzo::intrusive_ptr<IThreadPoolFactory> pools;
  yzo::intrusive_ptr<IProductSettingsService> settings;
  yzo::intrusive_ptr<ITaskStateEventsSubscription> taskStateEvents;
  yzo::intrusive_ptr<IOnDemandTaskManager> tasks;
  yzo::intrusive_ptr<yzo::ITracer> tracer;
};

OnDemandTaskStatisticsMonitor::OnDemandTaskStatisticsMonitor(yzo::IServiceLocator* locator)
    : OnDemandTaskStatisticsMonitor(Services(locator)) {}

// The tracer is copied, not moved, because both the base class and Impl need it. If this body
// throws, the destructor does not run, so each failure path below has to stop the workers itself;
// otherwise queued items would keep Impl alive and at work.
OnDemandTaskStatisticsMonitor::OnDemandTaskStatisticsMonitor(Services&& services)
    : yzo::TracerProvider(services.tracer),
      m_impl(yzo::MakeSimpleObject<Impl>(services.tracer, std::move(services.tasks), std::move(services.settings),
                                         *services.pools)),
      m_taskStateEvents(std::move(services.taskStateEvents)) {
  // The work items hold the inner object, which they can do only once it has a holder.
  try {
    m_impl->StartWorkers();
  } catch (...) {
    m_impl->StopWorkers();
    throw;
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << " begin.";
  // Comes last because an event may arrive as soon as the subscription exists, and handling it
  // needs the pools and a held Impl.
  const yzo::result_t subscribed = m_taskStateEvents->Subscribe(m_impl.get());
  if (yzo::Failed(subscribed)) m_impl->StopWorkers();
  YZO_CHECK_RESULT_MSG(subscribed, std::string(kConstructor) + " failed on ITaskStateEventsSubscription::Subscribe.");
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << " end.";
}

OnDemandTaskStatisticsMonitor::~OnDemandTaskStatisticsMonitor() {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDestructor << " begin.";
  // The boundary keeps a failed Unsubscribe from leaving the destructor as an exception, and the
  // shutdown below goes on either way. Unsubscribing comes first so that the event source stops
  // feeding new work to pools that are about to be stopped.
  const yzo::result_t r = yzo::CallWithBoundary(m_tracer.get(), kDestructor, [&] {
    YZO_CHECK_RESULT_MSG(m_taskStateEvents->Unsubscribe(m_impl.get()),
                         std::string(kDestructor) + " failed on ITaskStateEventsSubscription::Unsubscribe.");
  });
  if (yzo::Succeeded(r)) YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDestructor << " end.";
  m_taskStateEvents.reset();
  // Work items hold the inner object: it goes with the last of them, which may be the one whose
  // notification released this object.
  m_impl->StopWorkers();
  m_impl.reset();
}

yzo::result_t OnDemandTaskStatisticsMonitor::Subscribe(Events* subscriber) { return m_impl->Subscribe(subscriber); }

yzo::result_t OnDemandTaskStatisticsMonitor::SubscribeByName(const yzo::types::basic_string_t<char16_t>& taskName,
                                                             Events* subscriber) {
  return m_impl->SubscribeByName(taskName, subscriber);
}

yzo::result_t OnDemandTaskStatisticsMonitor::SubscribeByType(const yzo::types::basic_string_t<char16_t>& taskType,
                                                             Events* subscriber) {
  return m_impl->SubscribeByType(taskType, subscriber);
}

yzo::result_t OnDemandTaskStatisticsMonitor::SubscribeBySessionId(std::uint32_t sessionId, Events* subscriber) {
  return m_impl->SubscribeBySessionId(sessionId, subscriber);
}

yzo::result_t OnDemandTaskStatisticsMonitor::StartAndSubscribe(const yzo::types::basic_string_t<char16_t>& taskName,
                                                               Events* subscriber, std::uint32_t initiator,
                                                               std::uint32_t startArgument) {
  return m_impl->StartAndSubscribe(taskName, subscriber, initiator, startArgument);
}

yzo::result_t OnDemandTaskStatisticsMonitor::Unsubscribe(Events* subscriber) { return m_impl->Unsubscribe(subscriber); }

yzo::result_t OnDemandTaskStatisticsMonitor::Refresh(Events* subscriber) { return m_impl->Refresh(subscriber); }

// The inner object: construction and destruction.

using Impl = OnDemandTaskStatisticsMonitor::Impl;

// Creates the pools, then records the supported tasks that are already running, since no state
// event will announce them. m_workersStarted is still false, so AddMonitoredTaskSession only fills
// the map here; the Monitor for these sessions is posted later by StartWorkers.
Impl::Impl(yzo::intrusive_ptr<yzo::ITracer> tracer, yzo::intrusive_ptr<IOnDemandTaskManager> tasks,
           yzo::intrusive_ptr<IProductSettingsService> settings, IThreadPoolFactory& pools)
    : yzo::TracerProvider(std::move(tracer)),
      m_onDemandTm(std::move(tasks)),
      m_settingsCompstibilityFacade(std::move(settings)) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kImplConstructor << " begin.";
  try {
    CreatePools(pools);
    ForEachTask([this](const TaskDescriptor& task, std::uint32_t current) {
      if (current != state::Running) return;
      if (IsSupportedTaskStatistics(task.name))
        AddMonitoredTaskSession(task);
      else
        YZO_TRACE(m_tracer, yzo::eTraceInfo) << kStartUpRule << " task's name " << task.name << " is not supported.";
    });
  } catch (...) {
    // The destructor does not run for a failed construction; the work started so far stops here.
    StopWorkers();
    throw;
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kImplConstructor << " end.";
}

// Every work item holds this object: when it goes, none is queued or running but the one whose
// release this may be, so nothing is waited for (a wait from that item would wait for itself).
Impl::~Impl() {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kImplDestructor << " begin.";
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kImplDestructor << " end.";
}

// Either call may fail and leave its pool pointer empty, which is why StopWorkers tests both
// pointers. The notification queue gets its pool here, before anything can be posted to it.
void Impl::CreatePools(IThreadPoolFactory& factory) {
  const ThreadPoolParameters monitor = MonitorPoolParameters();
  YZO_CHECK_RESULT_MSG(factory.CreateThreadPool(&monitor, nullptr, m_monitorPool.put()),
                       std::string(kImplConstructor) + " CreateThreadPool failed");
  const ThreadPoolParameters notification = NotificationPoolParameters();
  YZO_CHECK_RESULT_MSG(factory.CreateThreadPool(&notification, nullptr, m_notificationPool.put()),
                       std::string(kImplConstructor) + " CreateThreadPool failed");
  m_notifications.SetPool(m_notificationPool.get(), static_cast<app_core::facade::IOnDemandTaskStateEvents*>(this));
}

// The order is flag, wake-up, monitor pool, notification pool. The Monitor posts notifications, so
// it has to be finished before the queue is cancelled, or it could add items after the
// cancellation. Failures are traced and not thrown, because this runs from a destructor and from
// catch blocks.
void Impl::StopWorkers() {
  {
    // Under the mutex, so that no new Monitor is posted once the flag is seen set.
    std::lock_guard<yzo::Mutex> lock(m_sessionsMutex);
    m_stop.exchange(true);
  }
  // Ends both waits in Monitor. Without it a Monitor that waits for a first subscriber, with no
  // time limit, would sleep on and WaitForAllTasks would not return.
  m_wakeUp.notify_all();
  const auto traced = [&](yzo::result_t r, const char* text) {
    if (yzo::Failed(r)) YZO_TRACE(m_tracer, yzo::eTraceError) << kImplDestructor << text << yzo::trace::result(r);
  };
  // The Monitor item never calls a subscriber, so the outer object's last release does not come
  // from it: waiting for the monitor pool cannot wait for itself.
  if (m_monitorPool) traced(m_monitorPool->WaitForAllTasks(), " WaitForAllTasks failed ");
  if (m_notificationPool) {
    // A notification that runs goes on (it may be the caller) and holds this object until it ends.
    traced(m_notificationPool->CancelAllTasks(), " CancelAllTasks failed ");
    m_notifications.Cancel();
  }
}

// Walking the tasks.

void Impl::ForEachTask(const TaskCallback& callback) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kForEachTask << " begin.";
  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> names;
  // Without the list there is nothing to walk, so this failure goes to the caller, unlike the
  // failures of single tasks below.
  YZO_CHECK_RESULT_MSG(m_onDemandTm->GetTaskNames(names),
                       std::string(kForEachTask) + " failed on IOnDemandTaskManager::GetTaskNames");
  for (const auto& name : names) {
    // Each task has its own boundary and its result is dropped: a task that cannot be queried, or
    // whose callback throws, is skipped and the walk goes on. A subscriber that fails during the
    // catch-up walk of SubscribeImpl therefore does not make its subscription fail.
    yzo::CallWithBoundary(m_tracer.get(), kForEachTask, [&] {
      TaskDescriptor task;
      task.name = name;
      YZO_CHECK_RESULT_MSG(m_onDemandTm->GetTaskType(name, task.type),
                           std::string(kForEachTask) + " failed on IOnDemandTaskManager::GetTaskType");
      // A task without a session id (it never ran, or the query failed) keeps session 0.
      static_cast<void>(m_onDemandTm->GetTaskSessionId(name, task.sessionId));
      yzo::intrusive_ptr<IOnDemandTask> onDemandTask;
      YZO_CHECK_RESULT_MSG(m_onDemandTm->GetTask(name, onDemandTask.put()),
                           std::string(kForEachTask) + " failed on IOnDemandTaskManager::GetTask");
      std::uint32_t current = state::Stopped;
      YZO_CHECK_RESULT_MSG(onDemandTask->GetState(current),
                           std::string(kForEachTask) + " failed on IOnDemandTask::GetState");
      YZO_TRACE(m_tracer, yzo::eTraceInfo)
          << kForEachTask << " call func for task: " << WriteTaskDescriptor(task) << " state: " << StateText(current);
      callback(task, current);
    });
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kForEachTask << " end.";
}

// A failed query throws, so false means that the settings service answered no, not that it could
// not be asked.
bool Impl::IsSupportedTaskStatistics(const yzo::types::basic_string_t<char16_t>& taskName) {
  bool supported = false;
  YZO_CHECK_RESULT_MSG(
      m_settingsCompstibilityFacade->IsSupportedTaskStatistics(yzo::text::NarrowTextRef(taskName.view()), supported),
      std::string(kIsSupported) + " failed on IsSupportedTaskStatistics");
  return supported;
}

// Subscriptions.

yzo::result_t Impl::Subscribe(Events* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribe, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribe << " subscriber = 0x" << Hex(subscriber);
    return SubscribeImpl(subscriber, SubscriptionType::All, TaskDescriptor());
  });
}

yzo::result_t Impl::SubscribeByName(const yzo::types::basic_string_t<char16_t>& taskName, Events* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribeByName, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribeByName << " subscriber = 0x" << Hex(subscriber)
                                         << " taskName = " << taskName;
    // A name can be checked at once, so an unsupported task is refused before anything is
    // registered. SubscribeByType and SubscribeBySessionId have no name to check; for them
    // NotifyTaskState tests the task's name when an event arrives.
    if (!IsSupportedTaskStatistics(taskName)) {
      yzo::TraceFailedCheck(m_tracer.get(), {kSource, __LINE__, kSupportedExpression, "bool"},
                            std::string(kSubscribeByName) + " task name " + Utf8(taskName) + " is not supported");
      return yzo::eNotSupported;
    }
    return SubscribeImpl(subscriber, SubscriptionType::ByName, Filter(taskName, {}, 0));
  });
}

yzo::result_t Impl::SubscribeByType(const yzo::types::basic_string_t<char16_t>& taskType, Events* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribeByType, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribeByType << " subscriber = 0x" << Hex(subscriber)
                                         << " taskType = " << taskType;
    return SubscribeImpl(subscriber, SubscriptionType::ByType, Filter({}, taskType, 0));
  });
}

yzo::result_t Impl::SubscribeBySessionId(std::uint32_t sessionId, Events* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribeBySessionId, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribeBySessionId << " subscriber = 0x" << Hex(subscriber);
    return SubscribeImpl(subscriber, SubscriptionType::BySessionId, Filter({}, {}, sessionId));
  });
}

// Works in four steps: registry entry, catch-up with the running tasks on the caller's thread,
// dispatcher entry, wake-up of the Monitor. The registry comes first because a delivery that
// reaches the subscriber through the dispatcher looks up its filter there and drops the event when
// it finds none.
yzo::result_t Impl::SubscribeImpl(Events* subscriber, SubscriptionType type, const TaskDescriptor& filter) {
  if (!subscriber) {
    YZO_TRACE(m_tracer, yzo::eTraceError) << kSubscribeImpl << " subscriber is nullptr";
    return yzo::eInvalidArgument;
  }
  // A second subscription would give the subscriber a second dispatcher entry: every event twice,
  // and an entry that Unsubscribe leaves behind.
  if (!m_registry.Add(subscriber, type, filter)) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kSubscribeImpl << " subscriber 0x" << Hex(subscriber) << " is subscribed already";
    return yzo::eAlreadyExists;
  }
  try {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kCheckRunningTasksFor;
    ForEachTask([&](const TaskDescriptor& task, std::uint32_t current) {
      if (current != state::Running) return;
      if (IsSupportedTaskStatistics(task.name))
        AddMonitoredTaskSessionAndNotify(*subscriber, task);
      else
        YZO_TRACE(m_tracer, yzo::eTraceInfo) << kCatchUpRule << " task's name " << task.name << " is not supported.";
    });
    // Broadcasts reach the subscriber from here on, after the catch-up walk is over. A failure
    // throws into the handler below.
    YZO_CHECK_RESULT_MSG(Dispatcher::Subscribe(subscriber), std::string(kSubscribeImpl) + " failed on Subscribe");
    {
      // Under the mutex: a Monitor that counted no subscriber has begun to wait by now, and
      // hears this (one that counts later finds the subscriber).
      std::lock_guard<yzo::Mutex> lock(m_sessionsMutex);
      m_wakeUp.notify_all();
    }
    return yzo::eOk;
  } catch (...) {
    // Takes back the registry entry; if it stayed, a second attempt would be refused with
    // eAlreadyExists. Sessions added by the walk remain, as they belong to running tasks and serve
    // the other subscribers too.
    m_registry.Remove(subscriber);
    return yzo::ExceptionToResultWithTracer(m_tracer.get(), kSubscribeImpl);
  }
}

// Tells the subscriber first, so that it hears of the running task before this call can start any
// statistics for it. A failed notification throws, and then this call does not add the session.
void Impl::AddMonitoredTaskSessionAndNotify(Events& subscriber, const TaskDescriptor& task) {
  YZO_CHECK_RESULT_MSG(subscriber.OnStateChanged(task, state::Running, 0),
                       std::string(kAddAndNotify) + " failed on OnStateChanged");
  AddMonitoredTaskSession(task);
}

// Subscribes before starting the task, so that the events of the start cannot be missed; the price
// is that a failed start has to undo the subscription. The checks that need no undoing, for
// support and for the task itself, come before both.
yzo::result_t Impl::StartAndSubscribe(const yzo::types::basic_string_t<char16_t>& taskName, Events* subscriber,
                                      std::uint32_t initiator, std::uint32_t startArgument) {
  return yzo::CallWithBoundary(m_tracer.get(), kStartAndSubscribe, [&]() -> yzo::result_t {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kStartAndSubscribe << " subscriber = 0x" << Hex(subscriber)
                                         << " taskName = " << taskName << " initiator = " << initiator;
    if (!IsSupportedTaskStatistics(taskName)) {
      yzo::TraceFailedCheck(m_tracer.get(), {kSource, __LINE__, kSupportedExpression, "bool"},
                            std::string(kStartAndSubscribe) + " task name " + Utf8(taskName) + " is not supported");
      return yzo::eNotSupported;
    }
    yzo::intrusive_ptr<IOnDemandTask> onDemandTask;
    if (const yzo::result_t r = m_onDemandTm->GetTask(taskName, onDemandTask.put()); yzo::Failed(r)) {
      yzo::TraceFailedCheck(m_tracer.get(),
                            {kSource, __LINE__, "m_onDemandTm->GetTask(taskName, onDemandTask.Ref())", kSucceeded}, r,
                            std::string(kStartAndSubscribe) + " failed on GetTask");
      return r;
    }
    // The new run has no session yet, so the filter carries the invalid id and the subscription
    // goes by name.
    if (const yzo::result_t r = SubscribeImpl(subscriber, SubscriptionType::ByName,
                                              Filter(taskName, {}, app_core::task_manager::InvalidTaskSessionId));
        yzo::Failed(r)) {
      yzo::TraceFailedCheck(m_tracer.get(),
                            {kSource, __LINE__,
                             "SubscribeImpl(subscriber, SubscriptionType::ByName, { taskName, u\"\", "
                             "app_core::task_manager::InvalidTaskSessionId })",
                             kSucceeded},
                            r, std::string(kStartAndSubscribe) + " failed on subscribe.");
      return r;
    }
    try {
      YZO_CHECK_RESULT_MSG(onDemandTask->Start(initiator, startArgument),
                           std::string(kStartAndSubscribe) + " failed on Start.");
    } catch (...) {
      // Undoes SubscribeImpl backwards, the dispatcher entry before the registry entry, so that no
      // new broadcast finds a subscriber without its filter.
      yzo::intrusive_ptr<Events> released;
      static_cast<void>(Dispatcher::Unsubscribe(subscriber, released));
      m_registry.Remove(subscriber);
      return yzo::ExceptionToResultWithTracer(m_tracer.get(), kStartAndSubscribe);
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kStartAndSubscribe << " end.";
    return yzo::eOk;
  });
}

yzo::result_t Impl::Unsubscribe(Events* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kUnsubscribe, [&]() -> yzo::result_t {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kUnsubscribe << " subscriber = 0x" << Hex(subscriber);
    // The dispatcher entry goes first: a walk that starts later cannot reach the subscriber, so
    // only a delivery already under way may miss the registry entry.
    const yzo::result_t r = Dispatcher::Unsubscribe(subscriber);
    // Removed even when the dispatcher reports a failure, so that no filter stays behind; the
    // failure is still returned below.
    m_registry.Remove(subscriber);
    if (yzo::Failed(r)) {
      yzo::TraceFailedCheck(
          m_tracer.get(),
          {kSource, __LINE__,
           "yzo::EventDispatcher2<IOnDemandTaskStatisticsMonitorEventsSubscription>::Unsubscribe(subscriber)",
           kSucceeded},
          r, std::string(kUnsubscribe) + " failed on Unsubscribe");
      return r;
    }
    return yzo::eOk;
  });
}

// Queues one item for each task that has a session and returns without waiting for delivery, so
// eOk means that the walk was done, not that the subscriber has been told.
yzo::result_t Impl::Refresh(Events* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kRefresh, [&]() -> yzo::result_t {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRefresh << " subscriber = 0x" << Hex(subscriber);
    if (!subscriber) {
      YZO_TRACE(m_tracer, yzo::eTraceError) << kRefresh << " subscriber is nullptr";
      return yzo::eInvalidArgument;
    }
    ForEachTask([&](const TaskDescriptor& task, std::uint32_t current) {
      // Session 0 means that ForEachTask got no session id for the task, so there is no run to
      // report.
      if (task.sessionId == 0) return;
      // The item holds the subscriber: it may unsubscribe and go before the item runs.
      PostNotification(
          kRefreshRule, kRefreshItem,
          [this, held = yzo::intrusive_ptr<Events>(subscriber), task, current] { Refresh(*held, task, current); });
    });
    return yzo::eOk;
  });
}

// The state is the one seen during the walk, while the execution result is asked for at delivery
// and only for a stopped task; other states report 0. If the subscriber has left in the meantime,
// NotifySubscriberByType finds no registry entry and delivers nothing.
void Impl::Refresh(Events& subscriber, const TaskDescriptor& task, std::uint32_t current) {
  YZO_TRACE(m_tracer, yzo::eTraceDebug) << kRefreshItem << " Refresh task: " << WriteTaskDescriptor(task);
  const std::uint32_t executionResult = current == state::Stopped ? ExecutionResultOf(task, kRefreshItem) : 0;
  NotifySubscriberByType(&subscriber, task,
                         [&](Events& s) { return s.OnStateChanged(task, current, executionResult); });
}

// Both queries throw on failure, so a returned number is a code the task really gave. The context
// is the caller's trace name and starts the failure message.
std::uint32_t Impl::ExecutionResultOf(const TaskDescriptor& task, const char* context) {
  yzo::intrusive_ptr<IOnDemandTask> onDemandTask;
  YZO_CHECK_RESULT_MSG(m_onDemandTm->GetTask(task.name, onDemandTask.put()),
                       std::string(context) + " failed on IOnDemandTaskManager::GetTask");
  TaskExecutionResult result;
  YZO_CHECK_RESULT_MSG(onDemandTask->GetExecutionResult(result),
                       std::string(context) + " failed on IOnDemandTask::GetExecutionResult");
  return result.code;
}

// Task-state events.

yzo::result_t Impl::OnTaskStateChanged(const TaskDescriptor& task, std::uint32_t previousState,
                                       std::uint32_t currentState, std::uint32_t initiator) {
  // Only queues the work, so the event source does not wait for subscribers. The item gets its own
  // copy of the descriptor because the reference may end with this call. The previous state and
  // the initiator are traced but not passed on.
  return yzo::CallWithBoundary(m_tracer.get(), kOnTaskStateChanged, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnTaskStateChanged << " " << WriteTaskDescriptor(task)
                                         << " currentState=" << StateText(currentState)
                                         << " previousState=" << StateText(previousState)
                                         << " initiator=" << InitiatorText(initiator);
    PostNotification(kOnTaskStateChanged, kTaskStateItem,
                     [this, task, currentState] { NotifyTaskState(task, currentState); });
  });
}

// A running task is announced before it is added, so this call starts no statistics ahead of the
// news. A stopped one leaves the map before its last notifications. Any other state is passed on
// with result 0 and leaves the map alone, so a monitored session keeps its statistics.
void Impl::NotifyTaskState(const TaskDescriptor& task, std::uint32_t currentState) {
  if (!IsSupportedTaskStatistics(task.name)) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kTaskStateItem << " task's name " << task.name << " is not supported";
    return;
  }
  switch (currentState) {
    case state::Running:
      NotifyAllSubscribers(task, [&](Events& s) { return s.OnStateChanged(task, state::Running, 0); });
      AddMonitoredTaskSession(task);
      break;
    case state::Stopped: RemoveMonitoredTaskSessionAndNotify(task); break;
    default: NotifyAllSubscribers(task, [&](Events& s) { return s.OnStateChanged(task, currentState, 0); }); break;
  }
}

// Delivery.

void Impl::PostNotification(const char* poster, const char* item, std::function<void()> operation) {
  // The operation holds this object: the subscriber it calls may release the last outer reference.
  const yzo::result_t r =
      m_notifications.Post([self = yzo::intrusive_ptr<Impl>(this), item, operation = std::move(operation)] {
        // Catches what the operation throws, so that no exception reaches the pool's thread, and
        // reports it under the item's own name.
        yzo::CallWithBoundary(self->m_tracer.get(), item, operation);
      });
  // A failed post is thrown to the poster: a caller's boundary returns it as a result, and Monitor
  // ends its loop on it.
  YZO_CHECK_RESULT_MSG(r, std::string(poster) + " AddTask failed");
}

void Impl::NotifySubscriberByType(Events* subscriber, const TaskDescriptor& task, const Event& event) {
  // Find fills a local entry, and the decision below is made on it. A missing entry is expected
  // when Unsubscribe overtakes a delivery under way, so the event is dropped with a trace and no
  // error is raised.
  SubscriberRegistry::Entry entry;
  if (!m_registry.Find(subscriber, entry)) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kNotifySubscriberByType << " subscription type not found. Maybe race occurs";
    YZO_TRACE(m_tracer, yzo::eTraceError) << kNotifySubscriberByType << " Not found subscriber = 0x" << Hex(subscriber);
    return;
  }
  const bool shouldNotify = ShouldNotify(entry.type, entry.filter, task);
  YZO_TRACE(m_tracer, yzo::eTraceDebug) << kNotifySubscriberByType << TypeText(entry.type) << Hex(subscriber)
                                        << " shouldNotify=" << (shouldNotify ? 1 : 0);
  if (!shouldNotify) return;
  // A subscriber's failed result becomes an exception here, and the boundary around the delivery
  // contains it.
  YZO_CHECK_RESULT_MSG(event(*subscriber),
                       std::string(kNotifySubscriberByType) + " failed on notifying subscriber 0x" + Hex(subscriber));
  YZO_TRACE(m_tracer, yzo::eTraceDebug) << kNotifySubscriberByType << " notify subscriber end.";
}

#pragma GCC diagnostic push
// GCC 12 reads the iterator's engaged std::optional<Delivery> as possibly unconstructed (the pin it
// undoes at its end is set by the Delivery's constructor).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void Impl::NotifyAllSubscribers(const TaskDescriptor& task, const Event& event) {
  Dispatcher::SubscriberIterator subscribers(*this);
  while (subscribers.MoveNext()) {
    Events* subscriber = subscribers.Current();
    // Each delivery has its own boundary, so a subscriber that fails does not keep the event from
    // those after it.
    yzo::CallWithBoundary(m_tracer.get(), kNotifyAllSubscribers,
                          [&] { NotifySubscriberByType(subscriber, task, event); });
  }
}
#pragma GCC diagnostic pop

// Monitored sessions and the statistics.

void Impl::AddMonitoredTaskSession(const TaskDescriptor& task) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAddMonitored << " begin. " << WriteTaskDescriptor(task);
  {
    std::lock_guard<yzo::Mutex> lock(m_sessionsMutex);
    // emplace leaves a known session as it is. If session 7 is found at start-up and again during
    // a catch-up walk, the map still has one entry and each round posts one item for it. The lock
    // ends with this block because PostMonitorIfIdle takes the same mutex.
    m_sessions.emplace(task.sessionId, task);
  }
  PostMonitorIfIdle(kAddMonitored);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAddMonitored << " end.";
}

// Must be called once Impl has a holder. Opens the way for posting and starts the Monitor for
// sessions collected by the constructor; with an empty map nothing is posted until a session is
// added.
void Impl::StartWorkers() {
  {
    std::lock_guard<yzo::Mutex> lock(m_sessionsMutex);
    m_workersStarted = true;
  }
  PostMonitorIfIdle(kImplConstructor);
}

void Impl::PostMonitorIfIdle(const char* poster) {
  {
    std::lock_guard<yzo::Mutex> lock(m_sessionsMutex);
    // Testing and claiming m_monitorRunning happen under one lock, so two threads that add
    // sessions together cannot both post a Monitor. With no sessions a Monitor would end at once,
    // so none is posted.
    if (m_monitorRunning || m_stop || !m_workersStarted || m_sessions.empty()) return;
    m_monitorRunning = true;
  }
  // The value reported if creating the item throws, since the handler below swallows the
  // exception; otherwise AddTask overwrites it.
  yzo::result_t r = yzo::eOutOfMemory;
  try {
    const auto item =
        yzo::MakeSimpleObject<RunnableObject>([self = yzo::intrusive_ptr<Impl>(this)] { self->Monitor(); });
    r = m_monitorPool->AddTask(item.get(), 0);
  } catch (...) {
  }
  if (yzo::Failed(r)) {
    {
      std::lock_guard<yzo::Mutex> lock(m_sessionsMutex);
      // Gives back the claim made above. If the flag stayed set, later sessions would take a
      // Monitor for running and get no statistics.
      m_monitorRunning = false;
    }
    YZO_CHECK_RESULT_MSG(r, std::string(poster) + " AddTask failed");
  }
}

// Erases first, so that statistics items still in the queue find the session gone and do nothing.
// The call that really erased it publishes a last set of statistics before the stopped state is
// announced. A second stop event for the same session finds nothing to erase and announces the
// state alone.
void Impl::RemoveMonitoredTaskSessionAndNotify(const TaskDescriptor& task) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRemoveMonitored << " begin. " << WriteTaskDescriptor(task);
  bool erased = false;
  {
    std::lock_guard<yzo::Mutex> lock(m_sessionsMutex);
    erased = m_sessions.erase(task.sessionId) != 0;
  }
  if (erased) {
    // Lets the Monitor end at once if this was the last session; with others left it continues its
    // wait.
    m_wakeUp.notify_all();
    PublishStatisticsFor(task);
  }
  const std::uint32_t executionResult = ExecutionResultOf(task, kRemoveMonitored);
  NotifyAllSubscribers(task, [&](Events& s) { return s.OnStateChanged(task, state::Stopped, executionResult); });
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRemoveMonitored << " end.";
}

// The caller must hold m_sessionsMutex, since the map is read here. The wait predicates in Monitor
// meet this, as a condition variable evaluates them with the lock held.
bool Impl::MonitorMayTick() const { return !m_stop && !m_sessions.empty(); }

// Runs as one long item that ends when the workers are stopped or no session is left. The mutex is
// held except during the waits, so the decision to end and the clearing of m_monitorRunning form
// one step for PostMonitorIfIdle.
void Impl::Monitor() {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kMonitor << " begin.";
  try {
    std::unique_lock<yzo::Mutex> lock(m_sessionsMutex);
    for (;;) {
      // Sleeps without a time limit while nobody is subscribed, so an idle product does no
      // periodic work. SubscribeImpl, the removal of a session and StopWorkers wake it.
      m_wakeUp.wait(lock, [&] { return !MonitorMayTick() || CountEntriesInUse() != 0; });
      // Ends early only when there is no more reason to tick; a new subscriber's wake-up does not
      // shorten it. With a subscriber present, a session added at 0 s gets its first statistics at
      // about 1 s and the next at about 2 s.
      if (MonitorMayTick()) m_wakeUp.wait_for(lock, kTick, [&] { return !MonitorMayTick(); });
      if (!MonitorMayTick()) {
        // Decided under the mutex: a session added from now on posts a new Monitor.
        m_monitorRunning = false;
        break;
      }
      for (const auto& [session, task] : m_sessions) {
        // The descriptor is copied into the item because the map entry may be erased before the
        // item runs.
        PostNotification(kMonitor, kPublishItem, [this, task = task] {
          bool monitored = false;
          {
            std::lock_guard<yzo::Mutex> sessions(m_sessionsMutex);
            // The task may have stopped while the item was queued, so the session is looked up
            // again. The lock is gone before statistics are fetched and subscribers are called.
            monitored = m_sessions.count(task.sessionId) != 0;
          }
          if (monitored) PublishStatisticsFor(task);
        });
      }
    }
  } catch (...) {
    {
      // Unwinding has released the lock taken in the try block, so it is taken again. Clearing the
      // flag lets the next added session post a new Monitor; the sessions themselves stay in the
      // map.
      std::lock_guard<yzo::Mutex> lock(m_sessionsMutex);
      m_monitorRunning = false;
    }
    // Called for its trace only: the item has no caller that could use the result.
    yzo::ExceptionToResultWithTracer(m_tracer.get(), kMonitor);
    return;
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kMonitor << " end.";
}

// Fetches the statistics once, by task name, and gives the same object to every subscriber whose
// filter matches. A failed fetch throws before anyone is called, so that round is skipped for this
// task and the next tick tries again if the session is still monitored.
void Impl::PublishStatisticsFor(const TaskDescriptor& task) {
  YZO_TRACE(m_tracer, yzo::eTraceDebug) << kPublishStatisticsFor << " " << WriteTaskDescriptor(task);
  yzo::anyptr statistics;
  YZO_CHECK_RESULT_MSG(
      m_settingsCompstibilityFacade->GetTaskStatistics(yzo::text::NarrowTextRef(task.name.view()), statistics),
      std::string(kPublishStatisticsFor) + " failed on GetTaskStatistics" + WriteTaskDescriptor(task));
  NotifyAllSubscribers(task, [&](Events& s) { return s.OnTaskStatistics(task, statistics); });
  statistics.reset();
}

}  // namespace product::facade
