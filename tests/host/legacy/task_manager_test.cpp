// The reference runtime's task manager as the module's components see it.
#include <windows.h>

#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "common/product_settings_records.h"
#include "common/scan_object_records.h"
#include "common/task_profile_records.h"
#include "fixtures/legacy_fixture.h"
#include "host/framework/service_locator.h"
#include "host/legacy/providers.h"
#include "platform/varnel_string.h"
#include "platform/varnel_task_manager.h"
#include "yzo/exception.h"

namespace {

using refhost::legacy::Runtime;
namespace off = refhost::legacy::profile_offset;

// Makes a string of its own, so the result stays valid after the record it was read from is gone.
std::u16string Text(const cWideStr& s) { return std::u16string(s.view()); }
// ASSERT_EQ needs a function returning void, and a failure leaves only this helper; the calling
// test goes on.
void SetText(cWideStr& s, const char16_t* text) { ASSERT_EQ(s.AssignText(text, varnel::kCodePageUtf16, 0), 0u); }

// A raw message receiver registered for one class at the task manager; it keeps a copy of every
// profile record that arrives.
class ProfileListener {
 public:
  // Plain copies of what a message carried, kept because the test looks at them after the
  // receiving call has returned.
  struct Seen {
    std::uint32_t id;
    std::uint32_t state;
    std::u16string name;
    DWORD thread;
  };

  // The order matters: the callback and its context are set before ObjectCreateDone, and the
  // handler is registered last, so no message can arrive before Receive can find this listener.
  // The receiver keeps the address of this object, which must therefore stay where it is.
  ProfileListener(std::uint32_t msgClass, VarnelObject receivePoint) {
    const varnel::CommonTable& ops = varnel::CommonOps(g_root);
    EXPECT_EQ(ops.ObjectCreate(varnel::Common(g_root), &m_receiver, varnel::kReceiverIid, 0, 0), 0u);
    varnel::CommonPart* receiver = varnel::Common(m_receiver);
    ops.PropSetPtr(receiver, varnel::kPropReceiveProc, reinterpret_cast<void*>(&Receive));
    ops.PropSetPtr(receiver, varnel::kPropClientContext, this);
    EXPECT_EQ(ops.ObjectCreateDone(receiver), 0u);
    EXPECT_EQ(ops.RegisterMsgHandler(receiver, msgClass, 0, receivePoint, 0, 0, 0, 0), 0u);
  }
  // A destructor's body runs before the members are destroyed, so the receiver is closed while the
  // mutex and the list still exist.
  ~ProfileListener() { varnel::CommonOps(m_receiver).ObjectClose(varnel::Common(m_receiver)); }

  // Returns a snapshot taken under the lock, because Receive adds entries from a runtime thread.
  // Tests call WaitIdle first, or messages still on their way would be missing from it.
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  // A static function, since the runtime calls it through a plain pointer; the listener is found
  // again through the context property set in the constructor.
  static varnel::result_t __cdecl Receive(VarnelObject receiver, std::uint32_t, std::uint32_t id, VarnelObject,
                                          VarnelObject, VarnelObject, void* buffer, varnel::msg_size_t size) {
    auto* self = static_cast<ProfileListener*>(
        varnel::CommonOps(receiver).PropGetPtr(varnel::Common(receiver), varnel::kPropClientContext));
    // The id and the thread are recorded for every message; without a readable profile the state
    // stays 0 and the name empty.
    Seen seen{id, 0, {}, ::GetCurrentThreadId()};
    // The buffer is taken for a record only when the size equals kSerializableSize. The conversion
    // to cProfileBase is tested as well before its fields are read.
    if (buffer && size == varnel::kSerializableSize) {
      const cSerObj<cProfileBase> profile(static_cast<const cSerializable*>(buffer));
      if (profile) {
        seen.state = profile->m_nState;
        seen.name = Text(profile->m_sName);
      }
    }
    // The lock covers only the list; the record has already been read into the local entry.
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_seen.push_back(seen);
    return 0;
  }

  VarnelObject m_receiver = nullptr;
  std::mutex m_mutex;
  std::vector<Seen> m_seen;
};

using TaskManagerTest = LegacyTest;

// tm is needed twice, once to find the operation table and once as the handle the operation works
// on.
varnel::result_t GetProfileInfo(VarnelObject tm, const char* name, cSerializable* record) {
  return varnel::TaskManagerOps(tm).GetProfileInfo(tm, name, record);
}

// The type of the record passed in decides what is delivered: a cProfile receives the whole
// profile, a cBLSettings only its settings and a cAVSStatistics the statistics.
TEST_F(TaskManagerTest, ProfileInfoInTheFormOfTheRecordsType) {
  cProfile product(0x397);
  ASSERT_EQ(GetProfileInfo(taskManager(), "Product", &product), 0u);
  EXPECT_EQ(Text(product.m_sName), u"Product");
  EXPECT_EQ(product.m_nState, PROFILE_STATE_RUNNING);
  EXPECT_EQ(product.m_cfg.m_bEnabled, 1u);
  ASSERT_TRUE(product.m_cfg.m_pCfgData);
  EXPECT_TRUE(product.m_cfg.m_pCfgData->IsBasedOn(cBLSettings::kSerId));

  cBLSettings changed;
  changed.m_n1144 = 1;
  // Changes the settings the task manager holds, so the 1 read back below must come from there and
  // not from a default of the record.
  ASSERT_TRUE(runtime->taskManager().SetHeldRecord("Product", off::kCfgData, &changed, false));
  cBLSettings settings;
  // The index is worked out from a byte offset: the array starts at 48 and has four-byte elements,
  // so offset 140 is element (140 - 48) / 4 = 23. It is set to 0 so that the expected 1 can come
  // only from the call.
  settings.m_a48[(140 - 48) / 4] = 0;
  ASSERT_EQ(GetProfileInfo(taskManager(), "Product", &settings), 0u);
  EXPECT_EQ(settings.m_n1144, 1u);
  EXPECT_EQ(settings.m_a48[(140 - 48) / 4], 1u);
  EXPECT_EQ(settings.m_notifySettings.m_aComponents.size(), 22u);

  cAVSStatistics statistics;
  // A value the call must overwrite; if the 5 survived, the record would not have been filled.
  statistics.m_nBasesState = 5;
  ASSERT_EQ(GetProfileInfo(taskManager(), "AVService", &statistics), 0u);
  EXPECT_EQ(statistics.m_nBasesState, 0u);
  EXPECT_EQ(statistics.m_aCounters[1], 0xFFFFFFFFu);

  cProfile updater(0x397);
  ASSERT_EQ(GetProfileInfo(taskManager(), "Updater", &updater), 0u);
  EXPECT_EQ(updater.m_cfg.m_schedule.m_nMode, 2u);
  EXPECT_EQ(Text(updater.m_sType), u"updater");

  cProfile missing(0x397);
  const varnel::result_t r = GetProfileInfo(taskManager(), "NoSuchProfile", &missing);
  // An unknown name is compared after conversion to the yzo form of the code, not as the raw
  // result.
  EXPECT_EQ(vn_yzo::VarnelErrorToYzoResult(r), 0x8000004cu);
  // The statistics record that "AVService" could fill is refused for "Product": the form asked for
  // must exist for that profile.
  EXPECT_EQ(GetProfileInfo(taskManager(), "Product", &statistics), varnel::kNoCommonPart);
}

TEST_F(TaskManagerTest, ConfigurationsCarryThoseOfTheSubProfiles) {
  refhost::legacy::TaskManager& tm = runtime->taskManager();
  // The last argument names the parent, which makes both profiles parts of "Protection".
  tm.AddProfile({"File_Monitoring", u"fm", PROFILE_STATE_RUNNING}, "Protection");
  tm.AddProfile({"Web_Monitoring", u"wm", PROFILE_STATE_RUNNING}, "Protection");
  tm.WaitIdle();
  cCfgEx configuration(0x97);
  ASSERT_EQ(GetProfileInfo(taskManager(), "Protection", &configuration), 0u);
  EXPECT_EQ(configuration.m_bEnabled, 1u);
  // The same two sub-profiles appear in both forms, as nested configurations here and as child
  // profiles below. The children keep the order in which they were added, so index 1 is
  // "Web_Monitoring".
  EXPECT_EQ(configuration.m_aNested.size(), 2u);
  cProfileEx protection;
  ASSERT_EQ(GetProfileInfo(taskManager(), "Protection", &protection), 0u);
  ASSERT_EQ(protection.m_children.m_aList.size(), 2u);
  EXPECT_EQ(Text(protection.m_children.m_aList[1]->m_sName), u"Web_Monitoring");
}

TEST_F(TaskManagerTest, TheTasksOfProductAreItsChildrenAsTheyAreNow) {
  refhost::legacy::TaskManager& tm = runtime->taskManager();
  // Asks anew with a fresh record on each call, so the lists taken before and after the changes do
  // not depend on each other.
  const auto children = [&] {
    cProfileEx product;
    EXPECT_EQ(GetProfileInfo(taskManager(), "Product", &product), 0u);
    std::vector<std::pair<std::u16string, std::uint32_t>> out;
    for (const auto& child : product.m_children.m_aList) out.emplace_back(Text(child->m_sName), child->m_nState);
    return out;
  };
  auto before = children();
  // The loop below indexes the default names with the size of this list, so the sizes must agree
  // first.
  ASSERT_EQ(before.size(), std::size(refhost::legacy::kDefaultProductTasks));
  for (std::size_t i = 0; i < before.size(); ++i) {
    const char* name = refhost::legacy::kDefaultProductTasks[i];
    // Widens the narrow name character by character, which is enough for ASCII names.
    EXPECT_EQ(before[i].first, std::u16string(name, name + std::strlen(name)));
  }
  // No WaitIdle follows before the children are read again, so the running state must already be
  // visible when this call returns.
  ASSERT_EQ(tm.SetProfileState("Scan_Objects", TASK_REQUEST_RUN, 0), 0u);
  ASSERT_TRUE(tm.RemoveProfile("Rollback"));
  const auto after = children();
  ASSERT_EQ(after.size(), before.size() - 1);
  // Removing "Rollback" shortens the list without disturbing the order of these entries, and the
  // state shown is the one after the request.
  EXPECT_EQ(after[2], (std::pair<std::u16string, std::uint32_t>{u"Scan_Objects", PROFILE_STATE_RUNNING}));
  EXPECT_EQ(after[3].first, u"Scan_Startup");

  // Tasks are no parts: only a policy gives "Product" a nested configuration.
  cCfgEx configuration(9);
  ASSERT_EQ(GetProfileInfo(taskManager(), "Product", &configuration), 0u);
  EXPECT_TRUE(configuration.m_aNested.empty());
  // Lets the messages of the changes above run out before the listener is registered; otherwise
  // they could be counted with the single one expected below.
  tm.WaitIdle();
  ProfileListener listener(refhost::legacy::kProfileMessages, taskManager());
  ASSERT_TRUE(tm.SetPolicy("Product", true));
  // Setting the same policy again must change nothing: still one nested configuration and one
  // message.
  ASSERT_TRUE(tm.SetPolicy("Product", true));
  ASSERT_EQ(GetProfileInfo(taskManager(), "Product", &configuration), 0u);
  EXPECT_EQ(configuration.m_aNested.size(), 1u);
  tm.WaitIdle();
  const auto seen = listener.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, refhost::legacy::kMsgSettingsChanged);
  EXPECT_EQ(seen[0].name, u"Product");
}

TEST_F(TaskManagerTest, StateRequestsSendTheProfileMessagesInOrder) {
  ProfileListener listener(refhost::legacy::kProfileMessages, taskManager());
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Scan_My_Computer", TASK_REQUEST_RUN, 0, 0, 0), 0u);
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Scan_My_Computer", TASK_REQUEST_PAUSE, 0, 0, 0), 0u);
  // Messages are delivered on a runtime thread, so the list is complete only after the task
  // manager has become idle.
  runtime->taskManager().WaitIdle();
  const auto seen = listener.seen();
  ASSERT_EQ(seen.size(), 4u);
  // Each request passes through a state on the way and a final one: run gives STARTING and
  // RUNNING, pause gives PAUSING and PAUSED, four messages in all.
  const std::uint32_t states[] = {PROFILE_STATE_STARTING, PROFILE_STATE_RUNNING, PROFILE_STATE_PAUSING,
                                  PROFILE_STATE_PAUSED};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].id, 0x1000u);
    EXPECT_EQ(seen[i].state, states[i]);
    EXPECT_EQ(seen[i].name, u"Scan_My_Computer");
    EXPECT_NE(seen[i].thread, ::GetCurrentThreadId());  // on a thread of the runtime
  }
  // The profile exists here and only the request is wrong; the next call has a valid request for a
  // profile that does not exist.
  EXPECT_EQ(ops.SetProfileState(taskManager(), "Scan_My_Computer", TASK_REQUEST_UNK, 0, 0, 0),
            varnel::kInvalidArgument);
  EXPECT_EQ(vn_yzo::VarnelErrorToYzoResult(ops.SetProfileState(taskManager(), "Nothing", TASK_REQUEST_RUN, 0, 0, 0)),
            0x8000004cu);
}

TEST_F(TaskManagerTest, DelayedRequestsAreCarriedOutByTheTaskManager) {
  ProfileListener listener(refhost::legacy::kProfileMessages, taskManager());
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  // The 600 is the delay. The call succeeds at once, although nothing is carried out yet.
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Protection", TASK_REQUEST_STOP_FORCE_QZ, 0, 600, 0), 0u);
  // WaitIdle returns with the delayed request still open, so the empty list and the unchanged
  // state show that it was really held back.
  runtime->taskManager().WaitIdle();
  EXPECT_TRUE(listener.seen().empty());
  EXPECT_EQ(runtime->taskManager().Word("Protection", off::kState), PROFILE_STATE_RUNNING);
  // Carries out the waiting requests on demand, so the test need not wait for the delay to pass.
  runtime->taskManager().RunDelayedRequests();
  runtime->taskManager().WaitIdle();
  EXPECT_EQ(runtime->taskManager().Word("Protection", off::kState), PROFILE_STATE_STOPPED);
  EXPECT_EQ(listener.seen().size(), 2u);
  // The request is recorded once, with its delay, and not a second time when it is carried out.
  const auto requests = runtime->taskManager().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].delay, 600u);
}

TEST_F(TaskManagerTest, EnablingAndExit) {
  // Two listeners on different message classes, so that profile messages and the exit message can
  // be told apart.
  ProfileListener profiles(refhost::legacy::kProfileMessages, taskManager());
  ProfileListener product(refhost::legacy::kProductMessages, taskManager());
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  ASSERT_EQ(ops.EnableProfile(taskManager(), "Protection", 0, 0, 0), 0u);
  // A disabled profile refuses to run. The same request succeeds once the profile has been enabled
  // again.
  EXPECT_EQ(ops.SetProfileState(taskManager(), "Protection", TASK_REQUEST_RUN, 0, 0, 0), 0x8000006au);
  ASSERT_EQ(ops.EnableProfile(taskManager(), "Protection", 1, 1, 0), 0u);
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Protection", TASK_REQUEST_RUN, 0, 0, 0), 0u);
  ASSERT_EQ(ops.Exit(taskManager(), 4), 0u);
  runtime->taskManager().WaitIdle();
  std::vector<std::uint32_t> ids;
  for (const auto& seen : profiles.seen()) ids.push_back(seen.id);
  // Checks the order as well as the number. The exit message is not among these, as it belongs to
  // the product class; the last entry's RUNNING shows that the accepted run request was carried
  // through.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x1004, 0x1000, 0x1004, 0x1000, 0x1000, 0x1000}));
  EXPECT_EQ(profiles.seen().back().state, PROFILE_STATE_RUNNING);
  ASSERT_EQ(product.seen().size(), 1u);
  EXPECT_EQ(product.seen()[0].id, 0xcde441e7u);
  EXPECT_EQ(runtime->taskManager().ExitCodes(), std::vector<std::uint32_t>{4});
  const auto enables = runtime->taskManager().EnableCalls();
  ASSERT_EQ(enables.size(), 2u);
  // The second call passed 1, 1, 0 after the name, and its second number is the one checked.
  EXPECT_EQ(enables[1].words[1], 1u);
}

TEST_F(TaskManagerTest, EveryOperationOfTheTableIsThere) {
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  // The operations are only compared with null, not called. They are listed by hand, so an
  // operation added to the table has to be added here too.
  const void* const operations[] = {
      reinterpret_cast<const void*>(ops.GetService),         reinterpret_cast<const void*>(ops.Exit),
      reinterpret_cast<const void*>(ops.GetProfileInfo),     reinterpret_cast<const void*>(ops.CreateProfile),
      reinterpret_cast<const void*>(ops.EnableProfile),      reinterpret_cast<const void*>(ops.GetDefaultSettings),
      reinterpret_cast<const void*>(ops.SetProfileSettings), reinterpret_cast<const void*>(ops.SetProfileState),
      reinterpret_cast<const void*>(ops.SendRequest),        reinterpret_cast<const void*>(ops.ReleaseService),
      reinterpret_cast<const void*>(ops.ExchangeTaskParams)};
  for (const void* operation : operations) EXPECT_NE(operation, nullptr);
}

TEST_F(TaskManagerTest, ServicesAreHandedOutByNameAndGivenBack) {
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  // Four null words serve as the service's table, since the test compares only its address and
  // calls nothing in it. Being static, the table outlives the service that points to it.
  static const void* const serviceTable[4] = {};
  const VarnelObject added = runtime->taskManager().AddService("ProductServices", serviceTable);
  VarnelObject service = nullptr;
  ASSERT_EQ(ops.GetService(taskManager(), 0, 0, "ProductServices", &service, 0), 0u);
  EXPECT_EQ(service, added);
  EXPECT_EQ(service->ownTable, serviceTable);
  // A client may not close a service it was handed: the call is refused, the service still counts
  // as in use, and only ReleaseService gives it back.
  EXPECT_EQ(varnel::CommonOps(service).ObjectClose(varnel::Common(service)), 0x80000045u);
  EXPECT_EQ(runtime->taskManager().ServicesInUse(), 1u);
  EXPECT_EQ(ops.ReleaseService(taskManager(), 0, service), 0u);
  // A second release of the same service is refused, and the count stays at 0.
  EXPECT_EQ(ops.ReleaseService(taskManager(), 0, service), varnel::kInvalidArgument);
  EXPECT_EQ(runtime->taskManager().ServicesInUse(), 0u);
  // Starts as a valid handle, so the null expected below proves that a failed GetService clears
  // the result.
  VarnelObject none = added;
  EXPECT_EQ(ops.GetService(taskManager(), 0, 0, "DeviceControlService", &none, 0), 0x800000c5u);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(ops.GetService(taskManager(), 0, 0, nullptr, &none, 0), varnel::kInvalidArgument);
}

// The on-demand scan of chosen objects, as the product's clients ask for it.
TEST_F(TaskManagerTest, ProfilesFromATemplateWithTheirSettings) {
  ProfileListener listener(refhost::legacy::kProfileMessages, taskManager());
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  // The record serves both ways: the title goes in with the call, while the new name and the
  // settings come back in it.
  cProfile profile(0x397);
  ASSERT_EQ(profile.m_sTitle.AssignText("Scan_ContextScan", varnel::kCodePageNarrow, 0), 0u);
  ASSERT_EQ(ops.CreateProfile(taskManager(), "Scan_Objects", &profile, 1, 0), 0u);
  const std::u16string name = Text(profile.m_sName);
  // rfind with position 0 tests for a prefix only: the new profile is named after its template,
  // with an ending added by the task manager.
  EXPECT_EQ(name.rfind(u"Scan_Objects_", 0), 0u);
  EXPECT_EQ(Text(profile.m_sTitle), u"Scan_ContextScan");
  ASSERT_TRUE(profile.m_cfg.m_pCfgData);
  ASSERT_TRUE(profile.m_cfg.m_pCfgData->IsBasedOn(cODSSettings::kSerId));
  runtime->taskManager().WaitIdle();
  ASSERT_EQ(listener.seen().size(), 1u);
  EXPECT_EQ(listener.seen()[0].id, refhost::legacy::kMsgProfileAdded);
  EXPECT_EQ(listener.seen()[0].name, name);
  EXPECT_EQ(ops.CreateProfile(taskManager(), "NoTemplate", &profile, 1, 0), 0x8000d002u);
  // A valid record, but of a type that is no profile; the template's name is right, so the type
  // alone causes the refusal.
  cTaskSchedule notAProfile;
  EXPECT_EQ(ops.CreateProfile(taskManager(), "Scan_Objects", &notAProfile, 1, 0), varnel::kTypeMismatch);

  // The record holds the name in UTF-16 while the operations take narrow text. Copying character
  // by character is enough as long as the name is ASCII.
  const std::string narrowName(name.begin(), name.end());
  cODSSettings settings;
  SetText(settings.m_aScanObjects.Append()->m_sPath, u"C:\\chosen");
  settings.m_n292 = 5;
  ASSERT_EQ(ops.SetProfileSettings(taskManager(), narrowName.c_str(), &settings, 0, 0), 0u);
  // A second record is filled, so the values compared are those the task manager holds and not the
  // ones just set here.
  cODSSettings stored;
  ASSERT_EQ(GetProfileInfo(taskManager(), narrowName.c_str(), &stored), 0u);
  EXPECT_EQ(stored.m_n292, 5u);
  ASSERT_EQ(stored.m_aScanObjects.size(), 1u);
  EXPECT_EQ(Text(stored.m_aScanObjects[0].m_sPath), u"C:\\chosen");
  runtime->taskManager().WaitIdle();
  EXPECT_EQ(listener.seen().back().id, refhost::legacy::kMsgSettingsChanged);

  // Reuses the filled record on purpose: the 5 and the chosen path must give way to the default
  // 1000 and an empty list. The generated name works here as well as a template's.
  ASSERT_EQ(ops.GetDefaultSettings(taskManager(), narrowName.c_str(), 0xFFFFFFFE, 0, &stored), 0u);
  EXPECT_EQ(stored.m_n292, 1000u);
  EXPECT_TRUE(stored.m_aScanObjects.empty());
  EXPECT_EQ(ops.GetDefaultSettings(taskManager(), "NoSuchProfile", 0xFFFFFFFE, 0, &stored), 0x8000d002u);
  EXPECT_EQ(ops.SetProfileSettings(taskManager(), "NoSuchProfile", &settings, 0, 0), 0x8000d002u);
}

TEST_F(TaskManagerTest, TemplateSettingsAndRequestOperationsFailOnDemand) {
  using Operation = refhost::legacy::TaskManager::Operation;
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  refhost::legacy::TaskManager& tm = runtime->taskManager();
  cProfile profile(0x397);
  cODSSettings settings;
  cProfileAction action;
  // FailNth(1, code) makes the next call of that operation return the given code; every operation
  // has its own point.
  tm.failures()[Operation::kCreateProfile].FailNth(1, 0x800000c5);
  EXPECT_EQ(ops.CreateProfile(taskManager(), "Scan_Objects", &profile, 1, 0), 0x800000c5u);
  // A failed creation must leave the caller's record without a name.
  EXPECT_TRUE(profile.m_sName.empty());
  tm.failures()[Operation::kGetDefaultSettings].FailNth(1, 0x80000041);
  EXPECT_EQ(ops.GetDefaultSettings(taskManager(), "Scan_Objects", 0xFFFFFFFE, 0, &settings), 0x80000041u);
  tm.failures()[Operation::kSetProfileSettings].FailNth(1, 0x8000d002);
  EXPECT_EQ(ops.SetProfileSettings(taskManager(), "Scan_Objects", &settings, 0, 0), 0x8000d002u);
  tm.failures()[Operation::kSendRequest].FailNth(1, 0x800000d1);
  EXPECT_EQ(ops.SendRequest(taskManager(), nullptr, 0x130200, &action), 0x800000d1u);
  // A request that failed is not recorded either.
  EXPECT_TRUE(tm.ProductRequests().empty());
  // Each point failed its one call only.
  EXPECT_EQ(ops.SendRequest(taskManager(), nullptr, 0x130200, &action), 0u);
  EXPECT_EQ(ops.CreateProfile(taskManager(), "Scan_Objects", &profile, 1, 0), 0u);
  tm.WaitIdle();
}

TEST_F(TaskManagerTest, TheFileEncryptionComponentHoldsItsSettings) {
  refhost::legacy::TaskManager& tm = runtime->taskManager();
  cProfileEx profile;
  EXPECT_EQ(GetProfileInfo(taskManager(), "FileEncryption", &profile), 0x8000d002u) << "not in a new runtime";
  // A new runtime has no such profile, so each test that needs it has to add it.
  tm.AddFileEncryptionProfile();
  ASSERT_EQ(GetProfileInfo(taskManager(), "FileEncryption", &profile), 0u);
  const cSerializable* settings = profile.m_cfg.m_pCfgData.get();
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->IsBasedOn(0x94232afc));
  EXPECT_EQ(settings->GetSize(), 192u);
  std::uint32_t words[5];
  // The settings are reached only as a cSerializable, so the words are copied out by offset. Five
  // words from byte 172 end at 172 + 5 * 4 = 192, exactly the size checked above.
  std::memcpy(words, reinterpret_cast<const char*>(settings) + 172, sizeof(words));
  EXPECT_EQ(std::vector<std::uint32_t>(std::begin(words), std::end(words)),
            (std::vector<std::uint32_t>{3, 1, 1, 0, 1}));
  ASSERT_TRUE(tm.SetSettingsWord("FileEncryption", refhost::legacy::file_encryption_offset::kFlags[1], 7, false));
  cProfileEx again;
  ASSERT_EQ(GetProfileInfo(taskManager(), "FileEncryption", &again), 0u);
  std::memcpy(words, reinterpret_cast<const char*>(again.m_cfg.m_pCfgData.get()) + 172, sizeof(words));
  // Word 3 of the copy lies at byte 172 + 3 * 4 = 184; this is where the 7 written through
  // kFlags[1] must show up.
  EXPECT_EQ(words[3], 7u);
  tm.WaitIdle();
}

TEST_F(TaskManagerTest, RequestsAndTaskParameters) {
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  cProfileAction action;
  action.m_aIds[0] = 42;
  SetText(action.m_s40, u"Scan_Objects_7");
  ASSERT_EQ(ops.SendRequest(taskManager(), nullptr, 0x130200, &action), 0u);
  // The second argument must be null here and the record must not be; both refused calls leave no
  // trace in the recorded requests, which hold one entry.
  EXPECT_EQ(ops.SendRequest(taskManager(), taskManager(), 0x130200, &action), varnel::kInvalidArgument);
  EXPECT_EQ(ops.SendRequest(taskManager(), nullptr, 0x130200, nullptr), varnel::kInvalidArgument);
  const auto requests = runtime->taskManager().ProductRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestId, 0x130200u);
  cProfileAction seen;
  // The recorded request keeps its record in general form; assigning it to a cProfileAction makes
  // the fields readable by name.
  ASSERT_EQ(seen.Assign(requests[0].record, true), 0u);
  EXPECT_EQ(seen.m_aIds[0], 42u);
  EXPECT_EQ(Text(seen.m_s40), u"Scan_Objects_7");

  // Task parameters are addressed by the profile's number and not by its name, so the number is
  // read from the held record first.
  const std::uint32_t task = runtime->taskManager().Word("Scan_My_Computer", off::kId);
  cScanObject params;
  params.m_nKind = 9;
  // The third argument gives the direction: 0 hands the parameters over, 0xFFFFFFFF fetches them,
  // and another value such as 5 is refused.
  ASSERT_EQ(ops.ExchangeTaskParams(taskManager(), task, 0, &params), 0u);
  cScanObject filled;
  ASSERT_EQ(ops.ExchangeTaskParams(taskManager(), task, 0xFFFFFFFF, &filled), 0u);
  EXPECT_EQ(filled.m_nKind, 9u);
  const std::uint32_t other = runtime->taskManager().Word("Updater", off::kId);
  cScanObject untouched;
  // Nothing was handed over for this task: the call still succeeds, and the 9 stored for the other
  // task must not appear here.
  ASSERT_EQ(ops.ExchangeTaskParams(taskManager(), other, 0xFFFFFFFF, &untouched), 0u);
  EXPECT_EQ(untouched.m_nKind, 0u);
  EXPECT_EQ(ops.ExchangeTaskParams(taskManager(), 0xDEAD, 0, &params), 0x8000d002u);
  EXPECT_EQ(ops.ExchangeTaskParams(taskManager(), task, 5, &params), varnel::kInvalidArgument);
}

}  // namespace
