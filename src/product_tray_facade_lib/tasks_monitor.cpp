/*
 * Turns state changes of certain task profiles into tray events and passes on requests for the
 * progress window. The constructor creates a receiver in the legacy runtime, gives it ReceiveProc
 * and a pointer to the EventSource, then registers it; a message runs through ReceiveProc,
 * ReceiveMessage and TaskChanged to the subscribers of all sessions. The window requests meet in
 * ShowTaskProgressWindowBySession, which narrows the subscribers by session. The destructor takes
 * the pointer away under ContextLock before the EventSource is released, so a late message finds
 * null.
 */
#include "product_tray_facade_lib/tasks_monitor.h"

#include <optional>
#include <string>

#include "common/task_profile_records.h"
#include "platform/vn_yzo.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "product_tray_facade_lib/profile_messages.h"
#include "product_tray_facade_lib/session_info_utils.h"
#include "product_tray_facade_lib/session_scope_name.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/sync.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "tasks_monitor_impl";
// Labels for the checks, passed with kSource so that an error tells which step failed.
constexpr std::uint32_t kLineProvider = 39;
constexpr std::uint32_t kLineTaskManager = 41;
constexpr std::uint32_t kLineCreateReceiver = 44;
constexpr std::uint32_t kLineReceiveProc = 45;
constexpr std::uint32_t kLineContext = 46;
constexpr std::uint32_t kLineCreateDone = 47;
constexpr std::uint32_t kLineRegisterProfiles = 51;
constexpr std::uint32_t kLineRegisterRoot = 52;
constexpr std::uint32_t kLineClearContext = 62;
constexpr std::uint32_t kLineEmptyName = 79;
constexpr std::uint32_t kLineEmptyId = 80;

// Registered for and ignored: the legacy runtime's own notices.
constexpr std::uint32_t kRootMessages = 0xe7491cd3;

constexpr char kConstructor[] = "[product::facade::tray::TasksMonitor::TasksMonitor]: ";
constexpr char kDestructor[] = "[product::facade::tray::TasksMonitor::~TasksMonitor]: ";
constexpr char kGetGlobalTasksState[] = "[product::facade::tray::TasksMonitor::GetGlobalTasksState]: ";
constexpr char kReceiveMessage[] = "[product::facade::tray::TasksMonitor::ReceiveMessage]: ";
constexpr char kTaskChanged[] = "[product::facade::tray::TasksMonitor::TaskChanged]: ";
constexpr char kShow[] = "[product::facade::tray::TasksMonitor::ShowTaskProgressWindow]: ";
constexpr char kShowForConsole[] = "[product::facade::tray::TasksMonitor::ShowTaskProgressWindowForConsole]: ";
constexpr char kShowBySession[] = "[product::facade::tray::TasksMonitor::ShowTaskProgressWindowBySession]: ";

}  // namespace

// Counted apart from the monitor: a delivery still running while the monitor is destroyed keeps
// the tracer and the subscribers it works with.
class TasksMonitor::EventSource final
    : public yzo::SimpleObjectBase<EventSessionDispatcher<ITasksEventsSubscription, ITasksEvents>> {
 public:
  explicit EventSource(yzo::intrusive_ptr<yzo::ITracer> tracer) noexcept : m_tracer(std::move(tracer)) {}

  // The receiver's receive procedure.
  static varnel::result_t __cdecl ReceiveProc(VarnelObject receiver, std::uint32_t msgClass, std::uint32_t msgId,
                                              VarnelObject, VarnelObject, VarnelObject, void* buffer,
                                              varnel::msg_size_t size) {
    if (!receiver) return 0;
    yzo::intrusive_ptr<EventSource> source;
    {
      // Read and referenced in one hold of the lock under which the monitor clears the context
      // before it lets go of this object: the delivery holds what it touches, whether or not
      // closing the receiver waits for it.
      const yzo::CriticalSectionGuard guard(ContextLock());
      // The property holds a bare pointer, stored by the constructor as an EventSource; storing a
      // pointer of another type there would break this cast. The assignment adds the reference.
      source = static_cast<EventSource*>(
          varnel::CommonOps(receiver).PropGetPtr(varnel::Common(receiver), varnel::kPropClientContext));
    }
    // The state after the destructor has cleared the context: the message is turned away without
    // touching the monitor.
    if (!source) return varnel::kNoContext;
    // Runs with the lock released, because subscribers are called from here and the one lock
    // serves the receivers of all monitors.
    return source->ReceiveMessage(msgClass, msgId, buffer, size);
  }

  // Orders the receivers' context reads before the clearing of their contexts.
  static yzo::CriticalSection& ContextLock() {
    // Static, since ReceiveProc needs the lock before it has an object to ask for it; built on
    // first use.
    static yzo::CriticalSection lock;
    return lock;
  }

 private:
  // Filters from the cheapest test to the dearest. A message that is not wanted leaves the lambda
  // without throwing, so the runtime does not get an error for it.
  yzo::result_t ReceiveMessage(std::uint32_t msgClass, std::uint32_t msgId, void* buffer, varnel::msg_size_t size) {
    const yzo::result_t r = yzo::CallWithBoundary(m_tracer.get(), kReceiveMessage, [&] {
      // Only a state change of a profile record is passed on; a buffer that is no profile is ignored.
      if (msgClass != kProfileMessages || msgId != kMsgProfileStateChanged) return;
      // Has to precede the cast: the buffer is untyped, and this size value is the only sign that
      // it holds a serializable object.
      if (size != varnel::kSerializableSize || !buffer) return;
      cSerObj<cProfileBase> profile;
      // Both the answer of assign and the holder itself are tested, so that the reference below is
      // never bound to null.
      if (!profile.assign(static_cast<const cSerializable*>(buffer)) || !profile) return;
      const cProfileBase& task = *profile.get();
      // Profiles of other types stop here. The result of TaskChanged is dropped, so a failed
      // announcement does not become the answer to the message.
      if (task.m_sType.Equals("ods") || task.m_sType.Equals("updater") || task.m_sType.Equals("integrity_check"))
        TaskChanged(NarrowName(task.m_sName), static_cast<std::uint16_t>(task.m_nId), task.m_nState);
    });
    // Written outside the boundary, so the line also appears for ignored messages and for
    // failures.
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kReceiveMessage << " leave ";
    return r;
  }

  // Has a boundary of its own: the exceptions for an empty name or a zero id end here as a result
  // code and do not unwind into ReceiveMessage.
  yzo::result_t TaskChanged(const yzo::types::basic_string_t<char>& name, std::uint16_t id, std::uint32_t state) {
    const yzo::result_t r = yzo::CallWithBoundary(m_tracer.get(), kTaskChanged, [&] {
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kTaskChanged << " called ";
      // Name and id are tested before the enumerator is made, so no subscriber is told of a task
      // it could not identify.
      if (name.empty())
        throw yzo::CheckFailedException(kSource, kLineEmptyName) << kTaskChanged << " Task name is empty";
      if (id == 0) throw yzo::CheckFailedException(kSource, kLineEmptyId) << kTaskChanged << " Task id is empty";
      // A profile change belongs to no particular client, so it goes to all sessions, unlike the
      // window requests.
      Enumerator subscribers = CreateEnumeratorForAllSessions();
      while (subscribers.MoveNext()) subscribers.Current()->OnTaskChanged(name, id, state);
    });
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kTaskChanged << " leave ";
    return r;
  }

  // A reference of its own, because a delivery can outlast the monitor.
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
};

// The services base is built before the members, so m_tracer can already be handed to the
// EventSource here.
TasksMonitor::TasksMonitor(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator), m_events(yzo::MakeSimpleObject<EventSource>(m_tracer)) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << " called ";
  {
    void* out = nullptr;
    const yzo::result_t r = locator->GetInterface(IVarnelTaskManagerProvider::iid, 0, &out);
    // Success with a null pointer counts as failure too and is reported as eNoInterface; a failed
    // call keeps its own code. The task manager below is treated alike, with eNotFound.
    if (yzo::Failed(r) || !out)
      yzo::ThrowCheckResultFailed(kSource, kLineProvider, yzo::Failed(r) ? r : yzo::eNoInterface,
                                  "[product::facade::tray::TasksMonitor::TasksMonitor]: GetInterface "
                                  "IVarnelTaskManagerProvider failed");
    const auto provider =
        yzo::intrusive_ptr<IVarnelTaskManagerProvider>::attach(static_cast<IVarnelTaskManagerProvider*>(out));
    const yzo::result_t got = provider->GetTaskManager(&m_taskManager);
    if (yzo::Failed(got) || !m_taskManager)
      yzo::ThrowCheckResultFailed(kSource, kLineTaskManager, yzo::Failed(got) ? got : yzo::eNotFound,
                                  "[product::facade::tray::TasksMonitor::TasksMonitor]: GetTaskManager failed.");
  }
  const varnel::CommonTable& ops = varnel::CommonOps(m_taskManager);
  YZO_CHECK_LEGACY_AT(kSource, kLineCreateReceiver,
                      ops.ObjectCreate(varnel::Common(m_taskManager), m_receiver.put(), varnel::kReceiverIid, 0, 0));
  varnel::CommonPart* receiver = varnel::Common(m_receiver.get());
  // Procedure and context are both set before ObjectCreateDone and before the registrations, so
  // the first message already finds them.
  YZO_CHECK_LEGACY_AT(
      kSource, kLineReceiveProc,
      ops.PropSetPtr(receiver, varnel::kPropReceiveProc, reinterpret_cast<void*>(&EventSource::ReceiveProc)));
  // The runtime gets a bare pointer and holds no reference, which is why the destructor must clear
  // it before m_events goes.
  YZO_CHECK_LEGACY_AT(kSource, kLineContext, ops.PropSetPtr(receiver, varnel::kPropClientContext, m_events.get()));
  YZO_CHECK_LEGACY_AT(kSource, kLineCreateDone, ops.ObjectCreateDone(receiver));
  const varnel::MsgHandlerEntry profiles{m_receiver.get(), 0, kProfileMessages, {}};
  YZO_CHECK_LEGACY_AT(kSource, kLineRegisterProfiles,
                      ops.RegisterMsgHandlerList(varnel::Common(m_taskManager), &profiles, 1));
  // Tested before the next call reads the function table through it.
  YZO_CHECK_AT(kSource, kLineRegisterRoot, g_root != nullptr);
  // The same receiver takes these notices; ReceiveMessage drops them because their class is not
  // kProfileMessages.
  const varnel::MsgHandlerEntry notices{m_receiver.get(), 0, kRootMessages, {}};
  YZO_CHECK_LEGACY_AT(kSource, kLineRegisterRoot,
                      varnel::CommonOps(g_root).RegisterMsgHandlerList(varnel::Common(g_root), &notices, 1));
}

// The order matters: clear the context, unregister, close the receiver. A message that arrives
// during the unregistering then gets kNoContext, while a delivery that read the context earlier
// holds its own reference.
TasksMonitor::~TasksMonitor() {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDestructor << " enter ";
  if (m_receiver) {
    varnel::CommonPart* receiver = varnel::Common(m_receiver.get());
    const varnel::CommonTable& ops = *receiver->table;
    // An exception leaving a destructor would end the process, so a failed clearing stops at this
    // boundary and the unregistering goes on.
    static_cast<void>(yzo::CallWithBoundary(m_tracer.get(), kDestructor, [&] {
      const yzo::CriticalSectionGuard guard(EventSource::ContextLock());
      YZO_CHECK_LEGACY_AT(kSource, kLineClearContext, ops.PropSetPtr(receiver, varnel::kPropClientContext, nullptr));
    }));
    // A class never registered has nothing to undo: those answers are not looked at.
    ops.UnregisterMsgHandler(receiver, kProfileMessages, m_taskManager);
    if (g_root) ops.UnregisterMsgHandler(receiver, kRootMessages, g_root);
    // Closed in the body, before the members are destroyed, so the monitor still holds its
    // EventSource while the receiver goes away.
    m_receiver.reset();
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDestructor << " leave ";
}

yzo::result_t TasksMonitor::GetGlobalTasksState() {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetGlobalTasksState << " called ";
  return yzo::eOk;
}

// The constructor refuses a null task manager, so none is tested for here. Nothing is announced
// from this method: subscribers hear of a change only once a profile message reports it.
yzo::result_t TasksMonitor::SetTaskState(const yzo::types::basic_string_t<char>& taskName,
                                         const std::uint32_t& request) {
  return vn_yzo::VarnelErrorToYzoResult(
      varnel::TaskManagerOps(m_taskManager).SetProfileState(m_taskManager, taskName.c_str(), request, 0, 0, 0));
}

yzo::result_t TasksMonitor::ShowTaskProgressWindow(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) {
  return yzo::CallWithBoundary(GetTracer(), kShow, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kShow << " called ";
    // The session is looked up here, on the thread serving the call; outside a call it is the
    // session of this process.
    return ShowTaskProgressWindowBySession(SessionInfoUtils::GetClientSessionId(), a1, a2, a3);
  });
}

yzo::result_t TasksMonitor::ShowTaskProgressWindowForConsole(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3) {
  return yzo::CallWithBoundary(GetTracer(), kShowForConsole, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kShowForConsole << " called ";
    const std::optional<std::uint32_t> session = SessionInfoUtils::GetFirstSessionId(GetLocator());
    // Uses the first session that is listed, whoever is calling; with none listed nothing is
    // shown, and that counts as success.
    return session ? ShowTaskProgressWindowBySession(*session, a1, a2, a3) : yzo::eOk;
  });
}

yzo::result_t TasksMonitor::ShowTaskProgressWindowBySession(std::uint32_t session, std::uint32_t a1, std::uint32_t a2,
                                                            std::uint32_t a3) {
  return yzo::CallWithBoundary(GetTracer(), kShowBySession, [&] {
    const yzo::TraceScope<yzo::eTraceInfo> scope(GetTracer(), SessionScopeName(kShowBySession, session));
    // The enumerator comes from the EventSource, where Subscribe puts the subscribers, so task
    // events and window requests draw on the same list.
    auto subscribers = m_events->CreateEnumerator(session);
    while (subscribers.MoveNext()) subscribers.Current()->OnShowTaskProgressWindow(a1, a2, a3);
    return yzo::eOk;
  });
}

yzo::result_t TasksMonitor::Subscribe(ITasksEvents* subscriber) { return m_events->Subscribe(subscriber); }

yzo::result_t TasksMonitor::Unsubscribe(ITasksEvents* subscriber) { return m_events->Unsubscribe(subscriber); }

}  // namespace product::facade::tray
