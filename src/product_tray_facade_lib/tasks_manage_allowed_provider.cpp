/*
 * Keeps a map from task name to whether the user may manage the task, and announces the
 * differences. The inner object fills it while it is constructed and again on profile messages:
 * UpdateData reads the settings and the task list and decides each task, then
 * SetTasksManageAllowed replaces the map and calls OnChanged for what is new or different. Refresh
 * announces the stored map without recomputing it. Announcements work on local copies, so no
 * subscriber runs under the map lock.
 */
#include "product_tray_facade_lib/tasks_manage_allowed_provider.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "common/product_settings_records.h"
#include "platform/vn_yzo.h"
#include "product_tray_facade_lib/profile_messages.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/event_dispatcher.h"
#include "yzo/sync.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

using MsgData = varnel_helpers::varnel_msg_subscriber::MsgData;
using MsgHandlerRecord = varnel_helpers::varnel_msg_subscriber::MsgHandlerRecord;
using Name = yzo::types::basic_string_t<char16_t>;

constexpr char kSource[] = "tasks_manage_allowed_provider_impl";
// These numbers go to the checks together with kSource and tell which step failed; a call and the
// null test of its result share one.
constexpr std::uint32_t kLineTaskManager = 82;
constexpr std::uint32_t kLineInitialData = 93;
constexpr std::uint32_t kLineGetMap = 104;
constexpr std::uint32_t kLineRefreshChanged = 107;
constexpr std::uint32_t kLineSettings = 191;
constexpr std::uint32_t kLineStatistics = 195;
constexpr std::uint32_t kLineTasksList = 202;
constexpr std::uint32_t kLineSetMap = 210;
constexpr std::uint32_t kLinePayload = 232;
constexpr std::uint32_t kLineUpdate = 235;

constexpr char kConstructor[] = "product::facade::tray::TasksManageAllowedProvider::PImpl::PImpl: ";
constexpr char kRefresh[] = "product::facade::tray::TasksManageAllowedProvider::PImpl::Refresh: ";
constexpr char kOnChanged[] = "product::facade::tray::TasksManageAllowedProvider::PImpl::OnChanged: ";
constexpr char kGetMap[] = "product::facade::tray::TasksManageAllowedProvider::PImpl::GetTasksManageAllowed: ";
constexpr char kSetMap[] = "product::facade::tray::TasksManageAllowedProvider::PImpl::SetTasksManageAllowed: ";
constexpr char kUpdateData[] = "product::facade::tray::TasksManageAllowedProvider::PImpl::UpdateData: ";
constexpr char kProfileMsgReceive[] = "product::facade::tray::TasksManageAllowedProvider::PImpl::ProfileMsgReceive: ";
constexpr char kProductProfile[] = " profile = Product";
constexpr char kRemovableDriveScan[] = "Scan_Removable_Drive";

// MurmurHash2 (32 bits) of the name's code units taken as bytes.
struct NameHash {
  // Each round takes four bytes, two code units. The byte count is even, so what remains is
  // nothing or a single unit, and only a rest of 2 needs handling: a name of 5 units has 10 bytes,
  // which makes two rounds and one unit left over.
  std::size_t operator()(const Name& name) const noexcept {
    constexpr std::uint32_t kMultiplier = 0x5bd1e995;
    constexpr int kShift = 24;
    constexpr std::uint32_t kSeed = 0xc70f6907;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    std::uint32_t length = name.size() * 2;
    std::uint32_t h = kSeed ^ length;
    for (; length >= 4; bytes += 4, length -= 4) {
      std::uint32_t k;
      // Copied, since reading the characters through an integer pointer would break the aliasing
      // and perhaps the alignment rules.
      std::memcpy(&k, bytes, 4);
      k *= kMultiplier;
      k ^= k >> kShift;
      k *= kMultiplier;
      h *= kMultiplier;
      h ^= k;
    }
    if (length == 2) {
      h ^= static_cast<std::uint32_t>(bytes[1]) << 8;
      h ^= bytes[0];
      h *= kMultiplier;
    }
    h ^= h >> 13;
    h *= kMultiplier;
    h ^= h >> 15;
    return h;
  }
};

struct NameEqual {
  // Compares the text, as the hash does: the map needs names that are equal to have equal hashes.
  bool operator()(const Name& a, const Name& b) const noexcept { return a.view() == b.view(); }
};

// The name rule comes first and wins: with m_bLockScanTask at 1, a task called
// Scan_Removable_Drive_E is refused even if kind 4 tasks may be managed. Past that, a task not of
// kind 4 is allowed, and one of kind 4 needs m_bManageKind4Tasks to be 1.
bool IsTaskManageAllowed(const cBLSettings& settings, const TaskInfo& task) {
  if (settings.m_removableDrivesScan.m_bLockScanTask == 1 &&
      yzo::text::NarrowTextRef(task.name.view()).view().starts_with(kRemovableDriveScan))
    return false;
  return !task.isKind4 || settings.m_bManageKind4Tasks == 1;
}

}  // namespace

using ManageAllowedMap = std::unordered_map<Name, bool, NameHash, NameEqual>;

// Implements the same event interface that it raises, so an OnChanged call coming in through the
// outer object reaches the subscribers by the same path as the object's own announcements.
class TasksManageAllowedProvider::PImpl final
    : public yzo::SimpleObjectBase<
          yzo::object::Ifaces<ITaskManageAllowedEvents>,
          yzo::EventDispatcher2<ITaskManageAllowedEventsSubscription, ITaskManageAllowedEvents>>,
      private yzo::ComponentServices {
 public:
  explicit PImpl(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {
    const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer, kConstructor);
    {
      const auto provider = yzo::GetInterface<IVarnelTaskManagerProvider>(locator);
      YZO_CHECK_RESULT_AT(kSource, kLineTaskManager, provider->GetTaskManager(&m_taskManager));
      YZO_CHECK_AT(kSource, kLineTaskManager, m_taskManager != nullptr);
    }
    // The handler captures this without holding a reference, so the subscriber must not outlive
    // this object.
    const std::vector<MsgHandlerRecord> records = {
        {[this](const MsgData& message) { return ProfileMsgReceive(message); }, kProfileMessages, 0, m_taskManager}};
    // Subscribed before the first computation, so a change arriving between the two is not missed:
    // it brings a recomputation of its own.
    m_subscriber =
        yzo::MakeSimpleObject<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber>(locator, records, nullptr);
    // A failure throws out of the constructor, so no provider exists without a first set of
    // decisions. The outer object has no inner one yet, so these announcements find no subscriber;
    // Refresh repeats them later.
    YZO_CHECK_RESULT_AT(kSource, kLineInitialData, UpdateData());
  }

  // Works on a copy of the map. An OnChanged that reports failure throws here and leaves the
  // remaining tasks unannounced.
  yzo::result_t Refresh() {
    return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kRefresh, [&] {
      ManageAllowedMap current;
      YZO_CHECK_RESULT_AT(kSource, kLineGetMap, GetTasksManageAllowed(current));
      for (const auto& [name, allowed] : current)
        YZO_CHECK_RESULT_AT(kSource, kLineRefreshChanged, OnChanged(name, allowed));
    });
  }

  // Only announces: the map stays as it is, so a value passed in from outside is not repeated by a
  // later Refresh.
  yzo::result_t OnChanged(const Name& taskName, bool manageAllowed) override {
    return yzo::CallWithBoundary(GetTracer(), kOnChanged, [&] {
      YZO_TRACE(m_tracer, yzo::eTraceInfo)
          << kOnChanged << ", task name = " << taskName << ", manage allowed = " << manageAllowed;
      ForEachSubscriber([&](ITaskManageAllowedEvents* subscriber) { subscriber->OnChanged(taskName, manageAllowed); });
    });
  }

 private:
  yzo::result_t GetTasksManageAllowed(ManageAllowedMap& out) {
    return yzo::CallWithBoundary<yzo::eTraceDebug>(GetTracer(), kGetMap, [&] {
      const yzo::CriticalSectionGuard guard(m_mapLock);
      if (&out != &m_map) out = m_map;
    });
  }

  // Stores first and announces afterwards. With A and B allowed before, and now A refused and C
  // allowed, A and C are announced; B, no longer listed, disappears without an event.
  yzo::result_t SetTasksManageAllowed(const ManageAllowedMap& decisions) {
    return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kSetMap, [&] {
      ManageAllowedMap old;
      {
        const yzo::CriticalSectionGuard guard(m_mapLock);
        // The previous map moves into a local, so the comparison below needs no lock.
        old.swap(m_map);
        m_map = decisions;
      }
      for (const auto& [name, allowed] : decisions) {
        const auto before = old.find(name);
        // The result is dropped, unlike in Refresh: one failed announcement does not hold back the
        // others, and the new map stays in place.
        if (before == old.end() || before->second != allowed) OnChanged(name, allowed);
      }
    });
  }

  // Recomputes everything from scratch. A step that fails throws before SetTasksManageAllowed is
  // reached, so the earlier decisions stay in force.
  yzo::result_t UpdateData() {
    return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kUpdateData, [&] {
      cBLSettings settings;
      YZO_CHECK_LEGACY_MSG_AT(kSource, kLineSettings, ReadProfile(m_taskManager, "Product", &settings),
                              kProductProfile);
      void* out = nullptr;
      YZO_CHECK_RESULT_AT(kSource, kLineStatistics, m_locator->GetInterface(ITasksStatisticsProvider::iid, 0, &out));
      YZO_CHECK_AT(kSource, kLineStatistics, out != nullptr);
      // Adopts the reference that GetInterface handed out instead of adding another, so it is
      // released once, at the end of the lambda.
      const auto statistics =
          yzo::intrusive_ptr<ITasksStatisticsProvider>::attach(static_cast<ITasksStatisticsProvider*>(out));
      TasksList tasks;
      YZO_CHECK_RESULT_AT(kSource, kLineTasksList, statistics->GetTasksList(tasks));
      ManageAllowedMap decisions;
      // The first task of a name decides.
      for (const TaskInfo& task : tasks) decisions.emplace(task.name, IsTaskManageAllowed(settings, task));
      YZO_CHECK_RESULT_AT(kSource, kLineSetMap, SetTasksManageAllowed(decisions));
    });
  }

  int ProfileMsgReceive(const MsgData& message) {
    const yzo::result_t r = yzo::CallWithBoundary(GetTracer(), kProfileMsgReceive, [&] {
      YZO_TRACE(m_tracer, yzo::eTraceDebug) << kProfileMsgReceive << "msgCls=0x" << yzo::trace::hex(message.msgClass)
                                            << " msgId=0x" << yzo::trace::hex(message.msgId);
      switch (message.msgId) {
        case kMsgProfileStateChanged:
        case kMsgProfileAdded:
        case kMsgProfileEnabledChanged:
        case kMsgProfileSettingsChanged: {
          const cProfileBase& profile = ProfileOf(message, kSource, kLinePayload);
          YZO_TRACE(m_tracer, yzo::eTraceDebug)
              << kProfileMsgReceive << "profile name = " << NarrowName(profile.m_sName);
          // Profiles that do not pass this test are traced and otherwise ignored, which saves
          // reading settings and task list for them.
          if (IsProductOrTaskChange(profile)) YZO_CHECK_RESULT_AT(kSource, kLineUpdate, UpdateData());
          break;
        }
        // A deletion changes nothing here: the task's entry goes with a later recomputation.
        default: break;
      }
    });
    // The sender expects a legacy error code; the boundary above has already turned exceptions
    // into a result, so none crosses into the message runtime.
    return static_cast<int>(vn_yzo::YzoResultToVarnelError(r));
  }

  // Set once in the constructor, before the subscriber and UpdateData use it, and not changed
  // later, so it is read without the lock.
  VarnelObject m_taskManager = nullptr;
  // Guards the map only; never held while raising, reading profiles or asking the statistics.
  yzo::CriticalSection m_mapLock;
  // Replaced as a whole and never edited entry by entry.
  ManageAllowedMap m_map;
  // Last, so that it goes first: message delivery ends before anything else is torn down.
  yzo::intrusive_ptr<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber> m_subscriber;
};

TasksManageAllowedProvider::TasksManageAllowedProvider(yzo::IServiceLocator* locator)
    : m_impl(yzo::MakeSimpleObject<PImpl>(locator)) {}

// Defined here because releasing m_impl needs the full PImpl type, which the header only declares.
TasksManageAllowedProvider::~TasksManageAllowedProvider() = default;

yzo::result_t TasksManageAllowedProvider::Refresh() { return m_impl->Refresh(); }

yzo::result_t TasksManageAllowedProvider::OnChanged(const Name& taskName, bool manageAllowed) {
  return m_impl->OnChanged(taskName, manageAllowed);
}

yzo::result_t TasksManageAllowedProvider::Subscribe(ITaskManageAllowedEvents* subscriber) {
  return m_impl->Subscribe(subscriber);
}

yzo::result_t TasksManageAllowedProvider::Unsubscribe(ITaskManageAllowedEvents* subscriber) {
  return m_impl->Unsubscribe(subscriber);
}

}  // namespace product::facade::tray
