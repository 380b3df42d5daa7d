/*
 * Keeps named tasks in a map and moves them through their states, each change going through
 * Change, which updates the record under the manager's mutex and raises the event after releasing
 * it. The objects that GetTask hands out carry only a name and a reference to the manager, and
 * their Start, GetState and GetExecutionResult calls look the record up there. A start comes
 * either from StartTask directly or from a task object by way of StartRequested. Counters go to a
 * separate statistics object, if there is one, also outside the lock. A task must be added first:
 * the calls that use at() throw for an unknown name, while the lookups by interface name answer
 * eNotFound.
 */
#include "host/product/on_demand_task_manager.h"

#include <algorithm>

#include "yzo/text.h"

namespace refhost {
namespace {

using app_core::facade::IOnDemandTaskStateEvents;
using app_core::task_manager::TaskDescriptor;
using app_core::task_manager::TaskExecutionResult;
namespace state = app_core::task_manager::task_execution_state;

// The view is copied into a string within the same expression, while the temporary it points into
// still exists.
std::string Narrow(const std::u16string& text) { return std::string(yzo::text::NarrowTextRef(text).view()); }

// One task as GetTask hands it out: the manager's task of that name.
class OnDemandTask final : public HostObject<app_core::task_manager::IOnDemandTask> {
 public:
  OnDemandTask(Ref<OnDemandTaskManager> manager, std::u16string name)
      : m_manager(std::move(manager)), m_name(std::move(name)) {
    ++m_manager->LiveTasksCounter();
  }
  // The counter lives in the manager. This body runs before m_manager is released, so the manager
  // is still there to be counted down.
  ~OnDemandTask() override { --m_manager->LiveTasksCounter(); }

  yzo::result_t Start(std::uint32_t initiator, std::uint32_t startArgument) override {
    return m_manager->StartRequested(m_name, initiator, startArgument);
  }
  yzo::result_t GetState(std::uint32_t& state) override { return m_manager->StateOf(m_name, state); }
  yzo::result_t GetExecutionResult(TaskExecutionResult& result) override { return m_manager->ResultOf(m_name, result); }
  yzo::result_t Reserved2() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved5() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved6() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved7() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved8() override { return yzo::eNotImplemented; }

 private:
  Ref<OnDemandTaskManager> m_manager;
  std::u16string m_name;
};

}  // namespace

std::size_t TaskStateEvents::Subscribers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_subscribers.size();
}

void TaskStateEvents::Clear() {
  // Declared before the guard and so destroyed after it: the references are dropped with the mutex
  // free, and a subscriber that goes away here can call Unsubscribe without blocking on a lock
  // this thread holds.
  std::vector<Ref<IOnDemandTaskStateEvents>> released;
  std::lock_guard<std::mutex> lock(m_mutex);
  released.swap(m_subscribers);
}

std::vector<yzo::result_t> TaskStateEvents::Raise(const TaskDescriptor& task, std::uint32_t previousState,
                                                  std::uint32_t currentState, std::uint32_t initiator) {
  // The calls go to a copy, outside the lock, so a subscriber may subscribe or unsubscribe from
  // within its callback. The copy's references keep every subscriber alive for the loop. One
  // removed meanwhile still gets this event, and one added meanwhile gets only later ones.
  std::vector<Ref<IOnDemandTaskStateEvents>> subscribers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    subscribers = m_subscribers;
  }
  std::vector<yzo::result_t> answers;
  for (const auto& s : subscribers)
    answers.push_back(s->OnTaskStateChanged(task, previousState, currentState, initiator));
  return answers;
}

yzo::result_t TaskStateEvents::Subscribe(IOnDemandTaskStateEvents* subscriber) {
  if (!subscriber) return yzo::eInvalidArgument;
  if (const yzo::result_t failure = m_failures[Operation::kSubscribe].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Subscribers are told apart by pointer. Without this check a second subscription would deliver
  // each event twice.
  for (const auto& s : m_subscribers)
    if (s.get() == subscriber) return yzo::eAlreadyExists;
  m_subscribers.emplace_back(subscriber);
  return yzo::eOk;
}

yzo::result_t TaskStateEvents::Unsubscribe(IOnDemandTaskStateEvents* subscriber) {
  if (const yzo::result_t failure = m_failures[Operation::kUnsubscribe].Check()) return failure;
  Ref<IOnDemandTaskStateEvents> released;
  std::lock_guard<std::mutex> lock(m_mutex);
  // A null pointer needs no check of its own: Subscribe refuses null, so the search finds nothing
  // and the answer is eNotFound.
  const auto it =
      std::find_if(m_subscribers.begin(), m_subscribers.end(), [&](const auto& s) { return s.get() == subscriber; });
  if (it == m_subscribers.end()) return yzo::eNotFound;
  // Released after the lock (declared before the guard): the subscriber's last release may
  // call back.
  released = std::move(*it);
  // erase keeps the order of the remaining subscribers, which is the order Raise calls them in.
  m_subscribers.erase(it);
  return yzo::eOk;
}

yzo::result_t TaskStateEvents::Reserved1() { return yzo::eNotImplemented; }
yzo::result_t TaskStateEvents::Reserved2() { return yzo::eNotImplemented; }
yzo::result_t TaskStateEvents::Reserved3() { return yzo::eNotImplemented; }

// The events are held by reference, but statistics is a plain pointer that may be null. Its owner
// must keep it alive for as long as the manager uses it.
OnDemandTaskManager::OnDemandTaskManager(Ref<TaskStateEvents> events, TaskStatistics* statistics)
    : m_events(std::move(events)), m_statistics(statistics) {}

void OnDemandTaskManager::AddTask(const std::u16string& name, const std::u16string& type, bool withStatistics) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The map sorts by name, so m_order keeps the order of adding for GetTaskNames. Adding a known
    // name again updates its type and statistics flag but neither lists it twice nor resets its
    // state, session or result.
    if (!m_tasks.count(name)) m_order.push_back(name);
    Task& task = m_tasks[name];
    task.type = type;
    task.withStatistics = withStatistics;
  }
  if (withStatistics && m_statistics) m_statistics->Set(Narrow(name), 0, 0);
}

void OnDemandTaskManager::Change(const std::u16string& name, std::uint32_t newState, std::uint32_t initiator,
                                 bool newSession) {
  TaskDescriptor descriptor;
  std::uint32_t previous = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // at() throws for an unknown name, before anything is changed or raised.
    Task& task = m_tasks.at(name);
    if (newSession) {
      // One counter serves all tasks: if task A starts first it gets 101, and a start of task B
      // after it gets 102.
      task.session = m_nextSession++;
      task.processed = task.detected = 0;
    }
    // The old state is kept for the event. Nothing compares the two, so setting the current state
    // again still raises an event, with equal previous and new states.
    previous = std::exchange(task.state, newState);
    // The descriptor is filled under the lock, so the event carries the session this change
    // belongs to even if another thread starts the task again before it is raised.
    descriptor.name = yzo::types::basic_string_t<char16_t>(std::u16string_view(name));
    descriptor.type = yzo::types::basic_string_t<char16_t>(std::u16string_view(task.type));
    descriptor.sessionId = task.session;
  }
  // Raised with the mutex free, because a subscriber may call back into the manager, for example
  // GetTaskSessionId, which takes the same mutex.
  m_events->Raise(descriptor, previous, newState, initiator);
}

// Starts the task whatever its state; the check for a stopped task is made in StartRequested only.
void OnDemandTaskManager::StartTask(const std::u16string& name, std::uint32_t initiator) {
  bool withStatistics = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    withStatistics = m_tasks.at(name).withStatistics;
  }
  // A new run counts from 0.
  if (withStatistics && m_statistics) m_statistics->Set(Narrow(name), 0, 0);
  // Only the first change opens a session, so both events carry the same id: a first run raises
  // Stopped to Starting and then Starting to Running, both in session 101. The statistics are
  // zeroed before this, so a subscriber that reads them on Starting does not see the counts of the
  // run before.
  Change(name, state::Starting, initiator, true);
  Change(name, state::Running, initiator, false);
}

void OnDemandTaskManager::SetState(const std::u16string& name, std::uint32_t newState, std::uint32_t initiator) {
  Change(name, newState, initiator, false);
}

void OnDemandTaskManager::Progress(const std::u16string& name, std::uint32_t processed, std::uint32_t detected) {
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Task& task = m_tasks.at(name);
    // The arguments are increments. The record adds them up for tasks without statistics too; for
    // those only the report is left out.
    task.processed += processed;
    task.detected += detected;
    report = task.withStatistics;
    // The parameters now carry the totals out of the lock: after a call with 10 and 1, a call with
    // 5 and 0 reports 15 and 1.
    processed = task.processed;
    detected = task.detected;
  }
  if (report && m_statistics) m_statistics->Set(Narrow(name), processed, detected);
}

void OnDemandTaskManager::StopTask(const std::u16string& name, std::uint32_t resultCode, std::uint32_t initiator) {
  Change(name, state::Stopping, initiator, false);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored between the two changes, so a subscriber that asks for the result on Stopped gets
    // this run's code, while on Stopping it still gets the previous one, or 0 on a first run.
    m_tasks.at(name).resultCode = resultCode;
  }
  Change(name, state::Stopped, initiator, false);
}

TaskDescriptor OnDemandTaskManager::Descriptor(const std::u16string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Task& task = m_tasks.at(name);
  TaskDescriptor d;
  d.name = yzo::types::basic_string_t<char16_t>(std::u16string_view(name));
  d.type = yzo::types::basic_string_t<char16_t>(std::u16string_view(task.type));
  d.sessionId = task.session;
  return d;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> OnDemandTaskManager::StartRequests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_startRequests;
}

yzo::result_t OnDemandTaskManager::GetTaskNames(yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& names) {
  if (const yzo::result_t failure = m_failures[Operation::kGetTaskNames].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Cleared only after the failure check, so a failing call leaves the caller's list as it was.
  names.clear();
  for (const std::u16string& name : m_order)
    names.push_back(yzo::types::basic_string_t<char16_t>(std::u16string_view(name)));
  return yzo::eOk;
}

yzo::result_t OnDemandTaskManager::GetTask(const yzo::types::basic_string_t<char16_t>& name,
                                           app_core::task_manager::IOnDemandTask** task) {
  // Once this check has passed, the out pointer is set to null, so the failing paths below leave
  // no stale task in it.
  if (!task) return yzo::eInvalidArgument;
  *task = nullptr;
  if (const yzo::result_t failure = m_failures[Operation::kGetTask].Check()) return failure;
  std::u16string key(name.view());
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tasks are never removed from the map, so a name found here stays valid for the at() lookups
    // that the task object makes later.
    if (!m_tasks.count(key)) return yzo::eNotFound;
  }
  *task = Make<OnDemandTask>(Ref<OnDemandTaskManager>(this), std::move(key)).detach();
  return yzo::eOk;
}

yzo::result_t OnDemandTaskManager::GetTaskSessionId(const yzo::types::basic_string_t<char16_t>& name,
                                                    std::uint32_t& session) {
  if (const yzo::result_t failure = m_failures[Operation::kGetTaskSessionId].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_tasks.find(std::u16string(name.view()));
  if (it == m_tasks.end()) return yzo::eNotFound;
  // A stopped task keeps the id of its last session until the next start replaces it.
  session = it->second.session;
  return yzo::eOk;
}

yzo::result_t OnDemandTaskManager::GetTaskType(const yzo::types::basic_string_t<char16_t>& name,
                                               yzo::types::basic_string_t<char16_t>& type) {
  if (const yzo::result_t failure = m_failures[Operation::kGetTaskType].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_tasks.find(std::u16string(name.view()));
  if (it == m_tasks.end()) return yzo::eNotFound;
  type = yzo::types::basic_string_t<char16_t>(std::u16string_view(it->second.type));
  return yzo::eOk;
}

yzo::result_t OnDemandTaskManager::StartRequested(const std::u16string& name, std::uint32_t initiator,
                                                  std::uint32_t startArgument) {
  // An injected failure returns before the request is recorded, so StartRequests does not list it.
  if (const yzo::result_t failure = m_failures[Operation::kStart].Check()) return failure;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_startRequests.emplace_back(initiator, startArgument);
    const std::uint32_t current = m_tasks.at(name).state;
    // Any state but Stopped refuses the start, including Starting and Stopping. The refused
    // request has already been recorded.
    if (current != state::Stopped) return yzo::eAlreadyDone;
  }
  // StartTask locks the same mutex, so the scope above has to end first. It runs on the calling
  // thread, so both state events have been raised by the time the caller gets its answer.
  StartTask(name, initiator);
  return yzo::eOk;
}

yzo::result_t OnDemandTaskManager::StateOf(const std::u16string& name, std::uint32_t& current) {
  if (const yzo::result_t failure = m_failures[Operation::kGetState].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  current = m_tasks.at(name).state;
  return yzo::eOk;
}

yzo::result_t OnDemandTaskManager::ResultOf(const std::u16string& name, TaskExecutionResult& result) {
  if (const yzo::result_t failure = m_failures[Operation::kGetExecutionResult].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  // This is the code of the last StopTask. It stays through a new run until that run is stopped,
  // and is 0 before the first stop.
  result.code = m_tasks.at(name).resultCode;
  return yzo::eOk;
}

yzo::result_t OnDemandTaskManager::Reserved1() { return yzo::eNotImplemented; }
yzo::result_t OnDemandTaskManager::Reserved2() { return yzo::eNotImplemented; }
yzo::result_t OnDemandTaskManager::Reserved4() { return yzo::eNotImplemented; }
yzo::result_t OnDemandTaskManager::Reserved6() { return yzo::eNotImplemented; }
yzo::result_t OnDemandTaskManager::Reserved7() { return yzo::eNotImplemented; }
yzo::result_t OnDemandTaskManager::Reserved8() { return yzo::eNotImplemented; }
yzo::result_t OnDemandTaskManager::Reserved9() { return yzo::eNotImplemented; }
yzo::result_t OnDemandTaskManager::Reserved10() { return yzo::eNotImplemented; }
yzo::result_t OnDemandTaskManager::Reserved11() { return yzo::eNotImplemented; }

// Members are initialized in the order of their declaration, and tasks is built from events and
// statistics, so it must stay declared after both.
OnDemandTaskServices::OnDemandTaskServices()
    : pools(Make<ThreadPoolFactory>()),
      statistics(Make<SettingsStore>()),
      events(Make<TaskStateEvents>()),
      tasks(Make<OnDemandTaskManager>(events, &statistics->taskStatistics())) {}

void OnDemandTaskServices::RegisterWith(ServiceLocator& locator) const {
  locator.Register(IThreadPoolFactory::iid, pools.get());
  // The cast picks the interface that matches the registered iid before the pointer is passed on.
  locator.Register(IProductSettingsService::iid, static_cast<IProductSettingsService*>(statistics.get()));
  locator.Register(app_core::facade::ITaskStateEventsSubscription::iid, events.get());
  locator.Register(app_core::task_manager::IOnDemandTaskManager::iid, tasks.get());
}

}  // namespace refhost
