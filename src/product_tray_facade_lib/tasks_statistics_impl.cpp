/*
 * Keeps the visible child tasks of the "Product" profile, with counts of the running and scheduled
 * ones among them, and announces either value when it changes. Profile messages enter through
 * ProfileMsgReceive, which leads to UpdateData directly or by way of DeleteTaskInfo. UpdateData
 * reads the profile, filters and counts its children, then hands the results to SetStates and
 * SetTasksList. Each setter stores its value under a lock of its own and raises its event after
 * releasing it. The counts are stored before the list, so a reader in between can meet new counts
 * beside the old list.
 */
#include "product_tray_facade_lib/tasks_statistics_impl.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/product_settings_records.h"
#include "common/task_profile_records.h"
#include "platform/varnel_string.h"
#include "platform/vn_yzo.h"
#include "product_tray_facade_lib/profile_messages.h"
#include "yzo/boundary.h"
#include "yzo/check.h"

namespace shared_utils {
namespace {

constexpr char kSource[] = "shareduitls";
constexpr std::uint32_t kLineProfileInfo = 12;

// A policy is applied when the configuration of "Product", read into configuration, has nested
// configurations.
bool IsPolicyApplied(VarnelObject taskManager, cCfgEx& configuration) {
  // A failed read ends the caller's recomputation instead of passing for "no policy", which would
  // show tasks that a policy hides.
  YZO_CHECK_LEGACY_MSG_AT(kSource, kLineProfileInfo,
                          product::facade::tray::ReadProfile(taskManager, "Product", &configuration),
                          "shared_utils::IsPolicyApplied failed (unable to get profile info)");
  return !configuration.m_aNested.empty();
}

}  // namespace
}  // namespace shared_utils

namespace product::facade::tray {
namespace {

using MsgData = varnel_helpers::varnel_msg_subscriber::MsgData;
using MsgHandlerRecord = varnel_helpers::varnel_msg_subscriber::MsgHandlerRecord;
using Name = yzo::types::basic_string_t<char16_t>;

constexpr char kSource[] = "tasks_statistics_impl";
// The numbers from here on are position labels handed to the check macros with kSource. They are
// not tied to where the checks stand in this file, so moving code does not call for changing them.
constexpr std::uint32_t kLineSettings = 69;
constexpr std::uint32_t kLineTaskManager = 83;
constexpr std::uint32_t kLineInitialData = 94;
constexpr std::uint32_t kLineGetStates = 103;
constexpr std::uint32_t kLineRefreshStates = 104;
constexpr std::uint32_t kLineGetTasksList = 119;
constexpr std::uint32_t kLineRefreshTasksList = 120;
constexpr std::uint32_t kLineDeleteGetList = 246;
constexpr std::uint32_t kLineDeleteSetList = 253;
constexpr std::uint32_t kLineProduct = 306;
constexpr std::uint32_t kLineSetStates = 319;
constexpr std::uint32_t kLineSetTasksList = 320;
constexpr std::uint32_t kLineChangedPayload = 343;
constexpr std::uint32_t kLineChangedUpdate = 346;
constexpr std::uint32_t kLineDeletedPayload = 351;
constexpr std::uint32_t kLineDeletedUpdate = 354;

constexpr char kConstructor[] = "product::facade::tray::TasksStatisticsImpl::TasksStatisticsImpl: ";
constexpr char kUpdateData[] = "product::facade::tray::TasksStatisticsImpl::UpdateData: ";
constexpr char kGetStates[] = "product::facade::tray::TasksStatisticsImpl::GetStates: ";
constexpr char kSetStates[] = "product::facade::tray::TasksStatisticsImpl::SetStates: ";
constexpr char kGetTasksList[] = "product::facade::tray::TasksStatisticsImpl::GetTasksList: ";
constexpr char kSetTasksList[] = "product::facade::tray::TasksStatisticsImpl::SetTasksList: ";
constexpr char kDeleteTaskInfo[] = "product::facade::tray::TasksStatisticsImpl::DeleteTaskInfo: ";
constexpr char kGetTaskState[] = "product::facade::tray::TasksStatisticsImpl::GetTaskState: ";
constexpr char kGetTaskInfo[] = "product::facade::tray::TasksStatisticsImpl::GetTaskInfo: ";
constexpr char kOnStatesChanged[] = "product::facade::tray::TasksStatisticsImpl::OnStatesChanged: ";
constexpr char kOnTasksListChanged[] = "product::facade::tray::TasksStatisticsImpl::OnTasksListChanged: ";
constexpr char kRefreshStates[] = "product::facade::tray::TasksStatisticsImpl::RefreshStates: ";
constexpr char kRefreshTasksList[] = "product::facade::tray::TasksStatisticsImpl::RefreshTasksList: ";
constexpr char kProfileMsgReceive[] = "product::facade::tray::TasksStatisticsImpl::ProfileMsgReceive: ";
constexpr char kProductProfile[] = " profile = Product";

constexpr std::uint32_t kKind4 = 4;
constexpr std::uint32_t kKind5 = 5;
constexpr char kRemovableDriveScan[] = "Scan_Removable_Drive";
// Leaves out the terminating zero (21 bytes give 20 characters), so that strncmp tests a prefix: a
// name such as "Scan_Removable_Drive_1" matches as well.
constexpr std::size_t kRemovableDriveScanLength = sizeof(kRemovableDriveScan) - 1;

bool EqualsAny(const cWideStr& text, std::initializer_list<const char*> candidates) noexcept {
  for (const char* candidate : candidates)
    if (text.Equals(candidate)) return true;
  return false;
}

// The records the visibility rules read "Product" into, made once for a recomputation: every rule
// still reads "Product" afresh, and each read overwrites the whole record, but the defaults of
// a settings record (its long notification list) are built once rather than once per task.
struct ProductRecords {
  static constexpr std::uint32_t kCfgFlags = 9;
  cCfgEx configuration{kCfgFlags};
  cBLSettings settings;
};

// The rules run in order and the first that decides wins. The first two can only accept, so the
// removable drive rule touches just the tasks they left over. Visibility depends on the task's
// state through the last rule, which is why a state change has to recompute the list and not the
// counts alone.
bool IsTaskVisible(const cProfileEx& profile, VarnelObject taskManager, ProductRecords& product) {
  const bool policy = shared_utils::IsPolicyApplied(taskManager, product.configuration);
  cBLSettings& settings = product.settings;
  YZO_CHECK_LEGACY_MSG_AT(kSource, kLineSettings, ReadProfile(taskManager, "Product", &settings), kProductProfile);
  // Without a policy the setting is not consulted; with one it must be nonzero. A kind 4 "ods"
  // task is thus visible with no policy applied, even while stopped.
  if ((!policy || settings.m_bShowKind4Tasks != 0) && profile.m_nKind == kKind4 &&
      EqualsAny(profile.m_sType, {"updater", "rollback", "ods", "integrity_check"}))
    return true;
  // Goes by name alone, whatever the type and kind.
  if ((!policy || settings.m_bShowNamedTasks != 0) &&
      EqualsAny(profile.m_sName,
                {"Updater", "Rollback", "Scan_My_Computer", "Scan_Startup", "Scan_Objects", "IntegrityCheck"}))
    return true;
  if (settings.m_removableDrivesScan.m_bShowScanTask == 0) {
    // The name is converted to narrow text for the prefix test. When that yields no text, the task
    // is not refused here and goes on to the last rule.
    const cCharBuff<256> name(profile.m_sName, varnel::kCodePageNarrow);
    const char* text = name.c_str();
    if (text && std::strncmp(text, kRemovableDriveScan, kRemovableDriveScanLength) == 0) return false;
  }
  // A kind 5 "ods" task shows only while it is neither stopped nor completed: it enters the list
  // when started and drops out at the recomputation after it ends.
  return profile.m_sType.Equals("ods") && profile.m_nKind == kKind5 && profile.m_nState != PROFILE_STATE_STOPPED &&
         profile.m_nState != PROFILE_STATE_COMPLETED;
}

// Adds one task to the totals. The two counts are independent: from { running: 0, scheduled: 0 },
// a task with schedule mode 1 in the running state gives { running: 1, scheduled: 1 }.
void GetTaskState(yzo::ITracer* tracer, const cProfileEx& profile, TasksStates& states) {
  YZO_TRACE(tracer, yzo::eTraceDebug) << kGetTaskState << "get state for task = " << NarrowName(profile.m_sName);
  const std::uint32_t mode = profile.m_cfg.m_schedule.m_nMode;
  if (mode == 1 || mode == 2) {
    YZO_TRACE(tracer, yzo::eTraceDebug) << kGetTaskState << "scheduled task = " << NarrowName(profile.m_sName);
    ++states.scheduled;
  }
  const std::uint32_t state = profile.m_nState;
  // Starting and resuming count as running, so the count does not dip while a task passes through
  // them. Any other state adds nothing.
  if (state == PROFILE_STATE_STARTING || state == PROFILE_STATE_RUNNING || state == PROFILE_STATE_RESUMING) {
    YZO_TRACE(tracer, yzo::eTraceDebug) << kGetTaskState << "running task = " << NarrowName(profile.m_sName);
    ++states.running;
  }
}

TaskInfo GetTaskInfo(yzo::ITracer* tracer, const cProfileEx& profile) {
  YZO_TRACE(tracer, yzo::eTraceDebug) << kGetTaskInfo << "get info for task = " << NarrowName(profile.m_sName);
  TaskInfo info;
  vn_yzo::VarnelStringToYzoString(info.name, profile.m_sName);
  vn_yzo::VarnelStringToYzoString(info.type, profile.m_sType);
  // Tasks of other kinds keep the title a new TaskInfo starts with; isKind4 tells a reader whether
  // one was copied.
  if (profile.m_nKind == kKind4) vn_yzo::VarnelStringToYzoString(info.title, profile.m_sTitle);
  info.isKind5 = profile.m_nKind == kKind5;
  info.isKind4 = profile.m_nKind == kKind4;
  return info;
}

}  // namespace

yzo::TraceStream& operator<<(yzo::TraceStream& s, const TasksStates& states) noexcept {
  return s << "{ "
           << "running: " << states.running << ", "
           << "scheduled: " << states.scheduled << " }";
}

TasksStatisticsImpl::TasksStatisticsImpl(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer, kConstructor);
  {
    // The provider is needed only to obtain the handle and is released at the end of this block.
    const auto provider = yzo::GetInterface<IVarnelTaskManagerProvider>(locator);
    YZO_CHECK_RESULT_AT(kSource, kLineTaskManager, provider->GetTaskManager(&m_taskManager));
    // A provider that answers success without a task manager gives nothing to read profiles from.
    YZO_CHECK_AT(kSource, kLineTaskManager, m_taskManager != nullptr);
  }
  // The handler captures this without holding a reference, so it relies on the subscriber being
  // destroyed before the members the handler uses. The record also carries the task manager, which
  // must therefore be obtained first.
  const std::vector<MsgHandlerRecord> records = {
      {[this](const MsgData& message) { return ProfileMsgReceive(message); }, kProfileMessages, 0, m_taskManager}};
  // Subscribing comes before the first read, so that a change made in between still brings a
  // message; the other way round it would be lost. A message handled during that first read finds
  // the locks and the task manager ready.
  m_subscriber =
      yzo::MakeSimpleObject<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber>(locator, records, nullptr);
  YZO_CHECK_RESULT_AT(kSource, kLineInitialData, UpdateData());
}

yzo::result_t TasksStatisticsImpl::UpdateData(const Name* deleted) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kUpdateData, [&] {
    cProfileEx product;
    // Read into a local record, and the results are stored only after the loop. A read that fails
    // on the way leaves the stored counts and list as they were.
    YZO_CHECK_LEGACY_MSG_AT(kSource, kLineProduct, ReadProfile(m_taskManager, "Product", &product), kProductProfile);
    TasksStates states;
    TasksList tasks;
    ProductRecords records;
    // The children are this read's own records: they are read in place rather than copied.
    for (const cSerObj<cProfileEx>& child : product.m_children.m_aList) {
      if (!child) continue;
      const cProfileEx& task = *child.get();
      // Tested before visibility, which saves the reads for a task that is leaving anyway.
      if (deleted && task.m_sName.view() == deleted->view()) continue;
      // Each call reads "Product" twice, once for the configuration and once for the settings. Ten
      // children that get this far cost 20 reads on top of the one above.
      if (!IsTaskVisible(task, m_taskManager, records)) continue;
      GetTaskState(GetTracer(), task, states);
      tasks.push_back(GetTaskInfo(GetTracer(), task));
    }
    // When storing the counts fails, the list is not touched.
    YZO_CHECK_RESULT_AT(kSource, kLineSetStates, SetStates(states));
    YZO_CHECK_RESULT_AT(kSource, kLineSetTasksList, SetTasksList(tasks));
  });
}

yzo::result_t TasksStatisticsImpl::GetStates(TasksStates& states) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kGetStates, [&] {
    const yzo::CriticalSectionGuard guard(m_statesLock);
    states = m_states;
  });
}

yzo::result_t TasksStatisticsImpl::SetStates(const TasksStates& states) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kSetStates, [&] {
    bool changed = false;
    {
      const yzo::CriticalSectionGuard guard(m_statesLock);
      // Compared and replaced under one hold of the lock, so that with concurrent setters each
      // compares against the value it really replaces.
      changed = !(m_states == states);
      m_states = states;
    }
    // Raised with the lock released, as subscribers run foreign code that may call back. The
    // result is dropped: the counts are already stored, and a failed announcement must not keep
    // UpdateData from storing the list.
    if (changed) OnStatesChanged(states);
  });
}

yzo::result_t TasksStatisticsImpl::GetTasksList(TasksList& tasks) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kGetTasksList, [&] {
    // Copying into a local first leaves the caller's list intact if the copy fails, and the
    // caller's old entries are freed outside the lock.
    TasksList copy;
    {
      const yzo::CriticalSectionGuard guard(m_listLock);
      copy = m_tasks;
    }
    tasks.swap(copy);
  });
}

yzo::result_t TasksStatisticsImpl::SetTasksList(const TasksList& tasks) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kSetTasksList, [&] {
    // Copied before the lock: only the swap happens under it.
    TasksList copy = tasks;
    bool changed = false;
    {
      const yzo::CriticalSectionGuard guard(m_listLock);
      // The sizes must be compared first: std::equal takes the second range to be as long as the
      // first, so 3 stored tasks against 2 new ones would read past the end. Order counts too: the
      // same tasks in another order are a change.
      changed = m_tasks.size() != copy.size() || !std::equal(m_tasks.begin(), m_tasks.end(), copy.begin());
      // The old list moves into copy, which outlives the guard, so its entries are freed after the
      // lock is released.
      m_tasks.swap(copy);
    }
    // Passes the argument, because copy holds the previous list by now.
    if (changed) OnTasksListChanged(tasks);
  });
}

// Removes the task in two steps. With A and B listed and B deleted, SetTasksList stores and
// announces {A}; UpdateData then recounts without B and finds the same list, so it announces the
// list again only if something else changed meanwhile.
yzo::result_t TasksStatisticsImpl::DeleteTaskInfo(const Name& name) {
  return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kDeleteTaskInfo, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDeleteTaskInfo << "profile name = " << name;
    TasksList tasks;
    YZO_CHECK_RESULT_AT(kSource, kLineDeleteGetList, GetTasksList(tasks));
    TasksList kept(tasks.get_allocator());
    for (const TaskInfo& task : tasks)
      if (task.name.view() != name.view()) kept.push_back(task);
    // A name the list does not hold changes nothing.
    if (kept.size() == tasks.size()) return;
    YZO_CHECK_RESULT_AT(kSource, kLineDeleteSetList, SetTasksList(kept));
    // The counts without the task; a recount that fails (traced by UpdateData) keeps the removal.
    static_cast<void>(UpdateData(&name));
  });
}

// Relays the given counts and stores nothing. The same call serves SetStates, RefreshStates and
// outside callers of the events interface.
yzo::result_t TasksStatisticsImpl::OnStatesChanged(const TasksStates& states) {
  return yzo::CallWithBoundary(GetTracer(), kOnStatesChanged, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnStatesChanged << ", states = " << states;
    ForEachSubscriber([&](ITasksStatisticsEvents* subscriber) { subscriber->OnStatesChanged(states); });
  });
}

yzo::result_t TasksStatisticsImpl::OnTasksListChanged(const TasksList& tasks) {
  return yzo::CallWithBoundary(GetTracer(), kOnTasksListChanged, [&] {
    // Joins the names for the trace line: tasks A and B appear as {A, B}.
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnTasksListChanged << "tasks = {" << [&] {
      std::u16string names;
      for (const TaskInfo& task : tasks) {
        if (!names.empty()) names += u", ";
        names += task.name.view();
      }
      return names;
    }() << "}";
    ForEachSubscriber([&](ITasksStatisticsEvents* subscriber) { subscriber->OnTasksListChanged(tasks); });
  });
}

// Announces the stored counts to all subscribers without a comparison or a new read, so one that
// joined late can be brought up to date although nothing changed.
yzo::result_t TasksStatisticsImpl::RefreshStates() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kRefreshStates, [&] {
    TasksStates states;
    YZO_CHECK_RESULT_AT(kSource, kLineGetStates, GetStates(states));
    YZO_CHECK_RESULT_AT(kSource, kLineRefreshStates, OnStatesChanged(states));
  });
}

yzo::result_t TasksStatisticsImpl::RefreshTasksList() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kRefreshTasksList, [&] {
    TasksList tasks;
    YZO_CHECK_RESULT_AT(kSource, kLineGetTasksList, GetTasksList(tasks));
    YZO_CHECK_RESULT_AT(kSource, kLineRefreshTasksList, OnTasksListChanged(tasks));
  });
}

// Entry point for the profile messages. The boundary turns a failure into a result, so no
// exception reaches the message's sender.
int TasksStatisticsImpl::ProfileMsgReceive(const MsgData& message) {
  const yzo::result_t r = yzo::CallWithBoundary(GetTracer(), kProfileMsgReceive, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceDebug) << kProfileMsgReceive << "msgCls=0x" << yzo::trace::hex(message.msgClass)
                                          << " msgId=0x" << yzo::trace::hex(message.msgId);
    switch (message.msgId) {
      case kMsgProfileStateChanged:
      case kMsgProfileAdded:
      case kMsgProfileEnabledChanged:
      case kMsgProfileSettingsChanged: {
        const cProfileBase& profile = ProfileOf(message, kSource, kLineChangedPayload);
        YZO_TRACE(m_tracer, yzo::eTraceDebug) << kProfileMsgReceive << "profile name = " << NarrowName(profile.m_sName);
        // The whole snapshot is recomputed, as a change to "Product" can alter the visibility of
        // tasks the message does not name.
        if (IsProductOrTaskChange(profile)) YZO_CHECK_RESULT_AT(kSource, kLineChangedUpdate, UpdateData());
        break;
      }
      // Needs no filter: for a name that is not listed, DeleteTaskInfo returns before storing or
      // recounting anything.
      case kMsgProfileDeleted: {
        const cProfileBase& profile = ProfileOf(message, kSource, kLineDeletedPayload);
        Name name;
        vn_yzo::VarnelStringToYzoString(name, profile.m_sName);
        YZO_TRACE(m_tracer, yzo::eTraceDebug) << kProfileMsgReceive << "profile name = " << name;
        YZO_CHECK_RESULT_AT(kSource, kLineDeletedUpdate, DeleteTaskInfo(name));
        break;
      }
      default: break;
    }
  });
  // The sender expects a legacy error code. Messages that are ignored answer success.
  return static_cast<int>(vn_yzo::YzoResultToVarnelError(r));
}

}  // namespace product::facade::tray
