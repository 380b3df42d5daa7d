// The module's legacy root glue (imports, task manager holder) against the reference runtime,
// and the runtime's task manager as the module's components see it.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/product_settings_records.h"
#include "common/task_profile_records.h"
#include "host/legacy/providers.h"
#include "host/service_locator.h"
#include "legacy_fixture.h"
#include "platform/varnel_string.h"
#include "platform/varnel_task_manager.h"
#include "yzo/exception.h"

namespace {

using refhost::legacy::ProviderMode;
using refhost::legacy::Runtime;
namespace off = refhost::legacy::profile_offset;

// Copies the characters, so the result does not depend on the record the string came from.
std::u16string Text(const cWideStr& s) { return std::u16string(s.view()); }

// A raw message receiver registered for one class at the task manager; it keeps a copy of every
// profile record that arrives.
class ProfileListener {
 public:
  struct Seen {
    std::uint32_t id;
    std::uint32_t state;
    std::u16string name;
    DWORD thread;
  };

  // Creates the receiver, sets its properties, completes it and registers it last, so that no
  // message can arrive before the receive procedure and the context are in place. The receiver
  // stores this, so the listener must stay at its address until it is closed.
  ProfileListener(std::uint32_t msgClass, VarnelObject receivePoint) {
    const varnel::CommonTable& ops = varnel::CommonOps(g_root);
    EXPECT_EQ(ops.ObjectCreate(varnel::Common(g_root), &m_receiver, varnel::kReceiverIid, 0, 0), 0u);
    varnel::CommonPart* receiver = varnel::Common(m_receiver);
    ops.PropSetPtr(receiver, varnel::kPropReceiveProc, reinterpret_cast<void*>(&Receive));
    ops.PropSetPtr(receiver, varnel::kPropClientContext, this);
    EXPECT_EQ(ops.ObjectCreateDone(receiver), 0u);
    EXPECT_EQ(ops.RegisterMsgHandler(receiver, msgClass, 0, receivePoint, 0, 0, 0, 0), 0u);
  }
  // Runs before the members are destroyed, so the mutex and the list still exist while the
  // receiver is being closed.
  ~ProfileListener() { varnel::CommonOps(m_receiver).ObjectClose(varnel::Common(m_receiver)); }

  // Returns a copy made under the lock, because messages come in on threads of the runtime. Call
  // WaitIdle first if messages may still be under way.
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  // Registered as a plain function address, so it is static and has no object of its own; it finds
  // the listener again through the client context property set in the constructor.
  static varnel::result_t __cdecl Receive(VarnelObject receiver, std::uint32_t, std::uint32_t id, VarnelObject,
                                          VarnelObject, VarnelObject, void* buffer, varnel::msg_size_t size) {
    auto* self = static_cast<ProfileListener*>(
        varnel::CommonOps(receiver).PropGetPtr(varnel::Common(receiver), varnel::kPropClientContext));
    // State 0 and an empty name stay as they are when the message carries no profile record, so
    // such a message is still counted with its id and thread.
    Seen seen{id, 0, {}, ::GetCurrentThreadId()};
    // The size is compared before the buffer is treated as a serializable object; a message with
    // other contents must not be read as one.
    if (buffer && size == varnel::kSerializableSize) {
      const cSerObj<cProfileBase> profile(static_cast<const cSerializable*>(buffer));
      // Tests false when the object could not be taken as a cProfileBase; then the id and the
      // thread alone are kept.
      if (profile) {
        seen.state = profile->m_nState;
        seen.name = Text(profile->m_sName);
      }
    }
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_seen.push_back(seen);
    return 0;
  }

  VarnelObject m_receiver = nullptr;
  std::mutex m_mutex;
  std::vector<Seen> m_seen;
};

using RootGlueTest = LegacyTest;

TEST_F(RootGlueTest, ImportTableRowsAreResolvedOrLeftNull) {
  const varnel::ImportRow* table = varnel::ImportTable();
  for (std::uint32_t i = 0; i < varnel::kImportCount; ++i) {
    EXPECT_EQ(table[i].group, 3u);
    EXPECT_EQ(table[i].functionId, varnel::kImportIds[i]);
    // ImportedFunction counts from 1 and the table from 0, so row 0 belongs to
    // ImportedFunction(1). Comparing the two lets a row without a function pass as long as both
    // sides are null.
    EXPECT_EQ(*table[i].target, varnel::ImportedFunction(i + 1));
  }
  // The row after the last import has a null target and ends the table.
  EXPECT_EQ(table[varnel::kImportCount].target, nullptr);
  EXPECT_NE(varnel::ImportTempFileName(), nullptr);
  EXPECT_NE(varnel::ImportRemoveFile(), nullptr);
  EXPECT_NE(varnel::ImportConvertPath(), nullptr);
  EXPECT_EQ(varnel::ImportedFunction(1), nullptr);  // a function the runtime does not have
  // The fixture has already resolved the table once in SetUp; the failure is armed here so that it
  // meets the call below.
  runtime->FailNext(refhost::legacy::Operation::kResolveImportTable, 0x80000042);
  EXPECT_EQ(varnel::RootOps().ResolveImportTable(g_root, 0, table, 0), 0x80000042u);
}

TEST_F(RootGlueTest, TemporaryFileNamedAndRemovedThroughStringObjects) {
  cWideStr path;
  {
    ScopedStringObject object(&path);
    ASSERT_EQ(varnel::ImportTempFileName()(object.Get(), u"", varnel::kCodePageUtf16), 0u);
  }
  ASSERT_FALSE(path.empty());
  const std::wstring name(path.view().begin(), path.view().end());
  // The call does more than choose a name: the file must already exist on disk.
  EXPECT_NE(::GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
  {
    ScopedStringObject object(&path);
    EXPECT_EQ(varnel::ImportRemoveFile()(object.Get(), 1), 0u);
  }
  EXPECT_EQ(::GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RootGlueTest, PathConversionAsksForALargerBuffer) {
  // With "\file.txt" the expanded path has 590 + 9 = 599 characters, and the zero makes 600. That
  // is well over the 260 of the first buffer.
  const std::wstring folder(590, L'f');
  ASSERT_TRUE(::SetEnvironmentVariableW(L"OVALUNE_LEGACY_FOLDER", folder.c_str()));
  char16_t buffer[260];
  std::uint32_t size = 260;
  const varnel::ConvertPathFn convert = varnel::ImportConvertPath();
  ASSERT_EQ(convert(u"%OVALUNE_LEGACY_FOLDER%\\file.txt", buffer, &size), varnel::kBufferTooSmall);
  EXPECT_EQ(size, 600u);
  // Uses the size the failed call reported, as a caller of the module would do before trying
  // again.
  std::u16string large(size, u'\0');
  ASSERT_EQ(convert(u"%OVALUNE_LEGACY_FOLDER%\\file.txt", large.data(), &size), 1u);
  // large still contains the ending zero; going through c_str() cuts the text there, so the
  // lengths match.
  EXPECT_EQ(std::u16string(large.c_str()), std::u16string(folder.begin(), folder.end()) + u"\\file.txt");
  size = 260;
  // Nothing to expand gives 0, while the expanded path above gave 1.
  EXPECT_EQ(convert(u"C:\\plain", buffer, &size), 0u);
  ::SetEnvironmentVariableW(L"OVALUNE_LEGACY_FOLDER", nullptr);
}

TEST_F(RootGlueTest, TaskManagerHolder) {
  auto locator = refhost::Make<refhost::ServiceLocator>();
  auto provider = refhost::Make<refhost::legacy::TaskManagerProvider>(runtime);
  locator->Register(IVarnelTaskManagerProvider::iid, static_cast<IVarnelTaskManagerProvider*>(provider.get()));
  {
    const shared_utils::ScopedTmProvider holder(locator.get());
    EXPECT_EQ(holder.GetTaskManager(), taskManager());
    EXPECT_EQ(provider->RefCount(), 3u);  // ours, the locator's and the holder's
  }
  EXPECT_EQ(provider->RefCount(), 2u);
  provider->SetMode(ProviderMode::kFail, 0x80000042);
  // Caught by hand because the file, the line and the result are compared as well as the type. The
  // file text and the line number are expected exactly as they stand here.
  try {
    shared_utils::ScopedTmProvider holder(locator.get());
    ADD_FAILURE() << "a failing provider must throw";
  } catch (const yzo::CheckResultFailedException& e) {
    EXPECT_STREQ(e.GetFile(), "shareduitls");
    EXPECT_EQ(e.GetLine(), 229u);
    EXPECT_EQ(e.GetResult(), 0x80000042u);
  }
  // The provider now reports success but gives no task manager. The holder must notice the null
  // itself, and it throws another exception type than for a failed call.
  provider->SetMode(ProviderMode::kSucceedWithNull);
  EXPECT_THROW(shared_utils::ScopedTmProvider holder(locator.get()), yzo::CheckFailedException);
  // Neither of the two failed constructions may keep a reference on the provider: ours and the
  // locator's remain.
  EXPECT_EQ(provider->RefCount(), 2u);
  // With the registration gone the lookup of the provider fails already, which is the third kind
  // of exception.
  locator->Clear();
  EXPECT_THROW(shared_utils::ScopedTmProvider holder(locator.get()), yzo::GetInterfaceException);
}

using TaskManagerTest = LegacyTest;

// The name picks the profile, and the type of the record passed in decides which part of it is
// filled in: the whole profile, its configuration, its settings or its statistics.
varnel::result_t GetProfileInfo(VarnelObject tm, const char* name, cSerializable* record) {
  return varnel::TaskManagerOps(tm).GetProfileInfo(tm, name, record);
}

TEST_F(TaskManagerTest, ProfileInfoInTheFormOfTheRecordsType) {
  cProfile product(0x397);
  ASSERT_EQ(GetProfileInfo(taskManager(), "Product", &product), 0u);
  EXPECT_EQ(Text(product.m_sName), u"Product");
  EXPECT_EQ(product.m_nState, PROFILE_STATE_RUNNING);
  EXPECT_EQ(product.m_cfg.m_bEnabled, 1u);
  ASSERT_TRUE(product.m_cfg.m_pCfgData);
  EXPECT_TRUE(product.m_cfg.m_pCfgData->IsBasedOn(cBLSettings::kSerId));

  cBLSettings changed;
  // Changes one field in the record held by the runtime, so that the read below must return the
  // held data and not the defaults of a new cBLSettings.
  changed.m_n1144 = 1;
  ASSERT_TRUE(runtime->taskManager().SetHeldRecord("Product", off::kCfgData, &changed, false));
  cBLSettings settings;
  // (140 - 48) / 4 is element 23. It is cleared first, so the 1 found afterwards must have come
  // from the call.
  settings.m_a48[(140 - 48) / 4] = 0;
  ASSERT_EQ(GetProfileInfo(taskManager(), "Product", &settings), 0u);
  EXPECT_EQ(settings.m_n1144, 1u);
  EXPECT_EQ(settings.m_a48[(140 - 48) / 4], 1u);
  EXPECT_EQ(settings.m_notifySettings.m_aComponents.size(), 22u);

  cAVSStatistics statistics;
  // Set to a wrong value beforehand, so the 0 below proves that the call overwrote it.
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
  EXPECT_EQ(vn_yzo::VarnelErrorToYzoResult(r), 0x8000004cu);
  // The profile exists, but it has nothing in the form of a statistics record, so the answer
  // differs from that for an unknown name.
  EXPECT_EQ(GetProfileInfo(taskManager(), "Product", &statistics), varnel::kNoCommonPart);
}

TEST_F(TaskManagerTest, ConfigurationsCarryThoseOfTheSubProfiles) {
  refhost::legacy::TaskManager& tm = runtime->taskManager();
  tm.AddProfile({"File_Monitoring", u"fm", PROFILE_STATE_RUNNING}, "Protection");
  tm.AddProfile({"Web_Monitoring", u"wm", PROFILE_STATE_RUNNING}, "Protection");
  // Lets the task manager finish with both additions before the records are read.
  tm.WaitIdle();
  cCfgEx configuration(0x97);
  ASSERT_EQ(GetProfileInfo(taskManager(), "Protection", &configuration), 0u);
  EXPECT_EQ(configuration.m_bEnabled, 1u);
  EXPECT_EQ(configuration.m_aNested.size(), 2u);
  cProfileEx protection;
  ASSERT_EQ(GetProfileInfo(taskManager(), "Protection", &protection), 0u);
  ASSERT_EQ(protection.m_children.m_aList.size(), 2u);
  // The children come in the order they were added, so index 1 is the second one.
  EXPECT_EQ(Text(protection.m_children.m_aList[1]->m_sName), u"Web_Monitoring");
}

TEST_F(TaskManagerTest, StateRequestsSendTheProfileMessagesInOrder) {
  ProfileListener listener(refhost::legacy::kProfileMessages, taskManager());
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  // Each of the two requests passes through an intermediate state: running sends starting and
  // running, pausing sends pausing and paused. That makes the four messages checked below.
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Scan_My_Computer", TASK_REQUEST_RUN, 0, 0, 0), 0u);
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Scan_My_Computer", TASK_REQUEST_PAUSE, 0, 0, 0), 0u);
  // The requests return before their messages have necessarily arrived, so the list is read after
  // the runtime has become idle.
  runtime->taskManager().WaitIdle();
  const auto seen = listener.seen();
  ASSERT_EQ(seen.size(), 4u);
  const std::uint32_t states[] = {PROFILE_STATE_STARTING, PROFILE_STATE_RUNNING, PROFILE_STATE_PAUSING,
                                  PROFILE_STATE_PAUSED};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].id, 0x1000u);
    EXPECT_EQ(seen[i].state, states[i]);
    EXPECT_EQ(seen[i].name, u"Scan_My_Computer");
    EXPECT_NE(seen[i].thread, ::GetCurrentThreadId());  // on a thread of the runtime
  }
  EXPECT_EQ(ops.SetProfileState(taskManager(), "Scan_My_Computer", TASK_REQUEST_UNK, 0, 0, 0),
            varnel::kInvalidArgument);
  EXPECT_EQ(vn_yzo::VarnelErrorToYzoResult(ops.SetProfileState(taskManager(), "Nothing", TASK_REQUEST_RUN, 0, 0, 0)), 0x8000004cu);
}

TEST_F(TaskManagerTest, DelayedRequestsAreCarriedOutByTheTaskManager) {
  ProfileListener listener(refhost::legacy::kProfileMessages, taskManager());
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  // The 600 is the delay. The request is accepted and recorded at once but changes no state yet.
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Protection", TASK_REQUEST_STOP_FORCE_QZ, 0, 600, 0), 0u);
  runtime->taskManager().WaitIdle();
  // Being idle does not include delayed requests, so no message has been sent and the profile
  // still runs.
  EXPECT_TRUE(listener.seen().empty());
  EXPECT_EQ(runtime->taskManager().Word("Protection", off::kState), PROFILE_STATE_RUNNING);
  // Carries out the waiting request right away, so the test does not have to wait for the delay to
  // pass.
  runtime->taskManager().RunDelayedRequests();
  runtime->taskManager().WaitIdle();
  EXPECT_EQ(runtime->taskManager().Word("Protection", off::kState), PROFILE_STATE_STOPPED);
  EXPECT_EQ(listener.seen().size(), 2u);
  const auto requests = runtime->taskManager().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].delay, 600u);
}

TEST_F(TaskManagerTest, EnablingAndExit) {
  // A listener is registered for one message class, so two are needed to see both the profile
  // messages and the product message that follows Exit.
  ProfileListener profiles(refhost::legacy::kProfileMessages, taskManager());
  ProfileListener product(refhost::legacy::kProductMessages, taskManager());
  const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(taskManager());
  ASSERT_EQ(ops.EnableProfile(taskManager(), "Protection", 0, 0, 0), 0u);
  // A disabled profile refuses to run. The same request succeeds once the profile has been enabled
  // again, so the refusal comes from the disabled state.
  EXPECT_EQ(ops.SetProfileState(taskManager(), "Protection", TASK_REQUEST_RUN, 0, 0, 0), 0x8000006au);
  ASSERT_EQ(ops.EnableProfile(taskManager(), "Protection", 1, 1, 0), 0u);
  ASSERT_EQ(ops.SetProfileState(taskManager(), "Protection", TASK_REQUEST_RUN, 0, 0, 0), 0u);
  ASSERT_EQ(ops.Exit(taskManager(), 4), 0u);
  runtime->taskManager().WaitIdle();
  std::vector<std::uint32_t> ids;
  for (const auto& seen : profiles.seen()) ids.push_back(seen.id);
  // The order is part of the check. The list is compared as a whole, so an additional, missing or
  // swapped message fails the test.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x1004, 0x1000, 0x1004, 0x1000, 0x1000, 0x1000}));
  EXPECT_EQ(profiles.seen().back().state, PROFILE_STATE_RUNNING);
  ASSERT_EQ(product.seen().size(), 1u);
  EXPECT_EQ(product.seen()[0].id, 0xcde441e7u);
  EXPECT_EQ(runtime->taskManager().ExitCodes(), std::vector<std::uint32_t>{4});
  // Both calls are recorded in order, so index 1 is the one that enabled the profile again.
  const auto enables = runtime->taskManager().EnableCalls();
  ASSERT_EQ(enables.size(), 2u);
  EXPECT_EQ(enables[1].words[1], 1u);
}

}  // namespace
