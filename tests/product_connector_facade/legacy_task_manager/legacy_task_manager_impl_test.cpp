// The connector's legacy task manager over the reference runtime's task manager and profiles.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/task_profile_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "contracts/legacy_task_manager.h"
#include "fixtures/legacy_host_fixture.h"
#include "fixtures/legacy_receiver.h"
#include "product_connector_facade/connector_factory.h"
#include "product_connector_facade/legacy_task_manager/legacy_task_manager_impl.h"

namespace {

using product::facade::ILegacyTaskManager;
using refhost::legacy::TaskManager;
using name_t = yzo::types::basic_string_t<char>;
using bytes_t = yzo::types::vector_t<std::uint8_t>;

// Has to equal the message id that SetState sends to for a forced stop of the modification,
// because the receiver below is registered under this number.
constexpr std::uint32_t kModifyTaskGoingToStop = 0x7f8b7894;

// SetUp makes a manager through the connector's class factory, and the tests then judge each call
// from up to three sides: the returned code, what the reference task manager or a receiver
// recorded, and the trace lines. TearDown checks that no object of the module outlived the test.
class LegacyTaskManagerTest : public LegacyHostTest {
 protected:
  void SetUp() override {
    LegacyHostTest::SetUp();
    refhost::Ref<yzo::IObjectFactory> factory;
    // A fatal failure inside SetUp keeps the test body from running, so no test goes through an
    // empty manager.
    ASSERT_EQ(product_connector_facade::GetObjectFactory(&host->locator(),
                                                         product_connector_facade::kLegacyTaskManagerImplClsid,
                                                         factory.put()),
              0u);
    ASSERT_EQ(factory->CreateInstance(&host->locator(), ILegacyTaskManager::iid, manager.put_void()), 0u);
  }
  void TearDown() override {
    // The manager must go before the count is read, since it is itself an object of the module,
    // and before the base takes down the host whose locator it was made with.
    manager.reset();
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
    LegacyHostTest::TearDown();
  }
  bool Traced(const std::string& part) const { return host->tracer().Contains(part); }

  refhost::Ref<ILegacyTaskManager> manager;
};

TEST_F(LegacyTaskManagerTest, TraceTextsOfTheStates) {
  using product_connector_facade::ProfileStateTraceText;
  using product_connector_facade::TaskRequestTraceText;
  // A trace text is a name followed by the value in eight hexadecimal digits, so 4 becomes
  // 0x00000004. A value without a name keeps its number behind an "INVALID" text, as 3 does below.
  EXPECT_EQ(TaskRequestTraceText(4), "TASK_REQUEST_STOP 0x00000004");
  EXPECT_EQ(TaskRequestTraceText(0x800004), "TASK_REQUEST_STOP_FORCE_QZ 0x00800004");
  EXPECT_EQ(TaskRequestTraceText(3), "INVALID REQUESTED STATE 0x00000003");
  EXPECT_EQ(ProfileStateTraceText(0x300031), "PROFILE_STATE_RUNNING 0x00300031");
  EXPECT_EQ(ProfileStateTraceText(5), "INVALID PROFILE STATE 0x00000005");
}

TEST_F(LegacyTaskManagerTest, ProfilesComeInTheFormOfTheRecordAsked) {
  // The buffer is input and output at once: it goes in as the stream form of a default record and
  // comes back holding the profile's data in the same form.
  bytes_t structure = SerializeVarnelStruct(cProfileBase());
  ASSERT_EQ(manager->GetProfile(name_t("Updater"), cProfileBase::kSerId, structure), 0u);
  const auto profile = DeserializeVarnelStruct(cProfileBase::kSerId, structure);
  EXPECT_EQ(static_cast<const cProfileBase&>(*profile).m_sName.view(), u"Updater");
  EXPECT_TRUE(
      Traced("product_connector_facade::LegacyTaskManagerImpl::GetProfile begin. profile Updater, "
             "serId=0x00160c00"));

  // An untouched copy to compare with: a profile that is not found must leave the caller's bytes
  // exactly as they were.
  const bytes_t empty = SerializeVarnelStruct(cProfileBase());
  structure = empty;
  EXPECT_EQ(manager->GetProfile(name_t("Nothing"), cProfileBase::kSerId, structure), yzo::eNotFound);
  EXPECT_TRUE(std::equal(structure.begin(), structure.end(), empty.begin(), empty.end()));
  EXPECT_TRUE(
      Traced("(result != yzo::eNotFound),(bool) failed: result = false "
             "product_connector_facade::LegacyTaskManagerImpl::GetProfile profile Nothing was not found. "
             "serId=0x00160c00"));
  // An empty name is passed as none, which the task manager refuses.
  EXPECT_EQ(manager->GetProfile(name_t(), cProfileBase::kSerId, structure), yzo::eInvalidArgument);
  EXPECT_TRUE(Traced("GetProfile somethings gone wrong. profile=, serId=0x00160c00"));
  bytes_t garbage;
  garbage.resize(3);
  // The profile exists, so the failure comes from the buffer: three bytes do not make up the
  // record asked for. Only failure is required, not a certain code, and the buffer must keep its
  // size.
  EXPECT_NE(manager->GetProfile(name_t("Updater"), cProfileBase::kSerId, garbage), 0u);
  EXPECT_EQ(garbage.size(), 3u);
}

TEST_F(LegacyTaskManagerTest, MessagesCarryBytesOrRecordsThatTheReceiversMayChange) {
  const VarnelObject tm = refhost::legacy::Runtime::TaskManagerObject();
  // The receiver listens under class id 0x5151, so the first argument of the sends below has to be
  // the same number.
  LegacyReceiver receiver(0x5151, tm);
  bytes_t data;
  data.resize(3);
  data[0] = 'a';
  data[1] = 'b';
  data[2] = 'c';
  // A record id of 0 sends the vector as plain bytes. With an id other than 0, as in the third
  // send, the bytes are first turned into that record, and the receiver gets the object.
  ASSERT_EQ(manager->SysSendMessage(0x5151, 7, 0, data), 0u);
  bytes_t none;
  ASSERT_EQ(manager->SysSendMessage(0x5151, 8, 0, none), 0u);
  // Only a size equal to the kSerializableSize marker tells that the buffer is a record object and
  // not bytes. Without this test the cast would write a state into plain data.
  receiver.SetHook([](void* buffer, varnel::msg_size_t size) {
    if (size == varnel::kSerializableSize) static_cast<cProfileBase*>(buffer)->m_nState = PROFILE_STATE_PAUSED;
  });
  bytes_t record = SerializeVarnelStruct(cProfileBase());
  ASSERT_EQ(manager->SysSendMessage(0x5151, 9, cProfileBase::kSerId, record), 0u);
  const auto messages = receiver.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].bytes, "abc");
  EXPECT_EQ(messages[1].bytes, "");
  EXPECT_EQ(messages[2].serId, cProfileBase::kSerId);
  // The hook changed the object, not the vector. The new state is found here only if
  // SysSendMessage wrote the object back to stream form in the caller's vector after the receiver
  // returned.
  EXPECT_EQ(static_cast<const cProfileBase&>(*DeserializeVarnelStruct(cProfileBase::kSerId, record)).m_nState,
            PROFILE_STATE_PAUSED);
  EXPECT_TRUE(Traced("SysSendMessage begin. classId=0x00005151 msgId=0x00000009 serId=0x00160c00"));

  // From here on the receiver refuses, and its code must reach the caller unchanged.
  receiver.Answer(0x80000045);
  EXPECT_EQ(manager->SysSendMessage(0x5151, 10, 0, data), 0x80000045u);
  EXPECT_TRUE(Traced("product_connector_facade::LegacyTaskManagerImpl::SysSendMessage failed on sysSendMsg"));
}

TEST_F(LegacyTaskManagerTest, StatesAreRequestedAndRead) {
  ASSERT_EQ(manager->SetState(name_t("Protection"), TASK_REQUEST_RUN), 0u);
  // Calling back() on an empty list is undefined, so the test stops here if no request arrived.
  ASSERT_FALSE(taskManagerOf().Requests().empty());
  EXPECT_EQ(taskManagerOf().Requests().back().request, TASK_REQUEST_RUN);
  EXPECT_TRUE(Traced("SetState begin. profileName=Protection state=TASK_REQUEST_RUN 0x00000001"));
  std::uint32_t state = 0;
  ASSERT_EQ(manager->GetState(name_t("Protection"), &state), 0u);
  EXPECT_EQ(state, PROFILE_STATE_RUNNING);
  EXPECT_TRUE(Traced("GetState end. state=PROFILE_STATE_RUNNING 0x00300031"));

  // A recognisable value that is no answer of the call: if GetState wrote to its output on
  // failure, the 0x1234 would be gone.
  state = 0x1234;
  EXPECT_EQ(manager->GetState(name_t("Nothing"), &state), yzo::eNotFound);
  EXPECT_EQ(state, 0x1234u);
  EXPECT_TRUE(Traced("GetState profile Nothing was not found."));
  EXPECT_EQ(manager->SetState(name_t("Nothing"), TASK_REQUEST_RUN), yzo::eNotFound);
  EXPECT_FALSE(Traced("SetState profile Nothing was not found."));  // the set-state call's own answer
  // A forced stop looks the profile up before anything else, so here SetState itself reports the
  // missing profile. The plain run request above reached the task manager's own call, which gave
  // the same code without that line.
  EXPECT_EQ(manager->SetState(name_t("Nothing"), TASK_REQUEST_STOP_FORCE_QZ), yzo::eNotFound);
  EXPECT_TRUE(
      Traced("(resultGetProfileInfo != yzo::eNotFound),(bool) failed: result = false "
             "product_connector_facade::LegacyTaskManagerImpl::SetState profile Nothing was not found."));
  // The result is left unchecked because only the wording of an unknown request matters here.
  manager->SetState(name_t("Protection"), 3);
  EXPECT_TRUE(Traced("state=INVALID REQUESTED STATE 0x00000003"));
}

// A forced stop of the installation's modification asks the product to stop it instead.
TEST_F(LegacyTaskManagerTest, ForcedStopOfTheModificationIsAMessage) {
  refhost::legacy::ProfileDefinition modification;
  modification.name = "Modify";
  modification.type = u"modifyinst";
  modification.state = PROFILE_STATE_RUNNING;
  taskManagerOf().AddProfile(modification);
  const VarnelObject tm = refhost::legacy::Runtime::TaskManagerObject();
  LegacyReceiver receiver(kModifyTaskGoingToStop, tm);
  // Counted after the profile was added and before the stop, so an equal count later proves that
  // SetState passed no request to the task manager.
  const std::size_t requests = taskManagerOf().Requests().size();
  ASSERT_EQ(manager->SetState(name_t("Modify"), TASK_REQUEST_STOP_FORCE_QZ), 0u);
  ASSERT_EQ(receiver.Messages().size(), 1u);
  EXPECT_EQ(receiver.Messages()[0].serId, cProfile::kSerId);
  EXPECT_EQ(taskManagerOf().Requests().size(), requests);
  EXPECT_TRUE(Traced("product_connector_facade::LegacyTaskManagerImpl::SetState send vmc_MODIFY_TASK_GOING_TO_STOP."));
  // The message path returns before the closing trace line. This has to be checked before the next
  // SetState, whose ordinary path could write it.
  EXPECT_FALSE(Traced("SetState end."));

  // The same request for another profile takes the ordinary way: the receiver still has one
  // message, and the task manager records the stop. The profile therefore decides the path, not
  // the request alone.
  ASSERT_EQ(manager->SetState(name_t("Protection"), TASK_REQUEST_STOP_FORCE_QZ), 0u);
  EXPECT_EQ(receiver.Messages().size(), 1u);
  EXPECT_EQ(taskManagerOf().Requests().back().request, TASK_REQUEST_STOP_FORCE_QZ);

  receiver.Answer(0x80000045);
  EXPECT_EQ(manager->SetState(name_t("Modify"), TASK_REQUEST_STOP_FORCE_QZ), 0x80000045u);
  EXPECT_TRUE(Traced("SetState failed on sysSendMsg(vmc_MODIFY_TASK_GOING_TO_STOP)"));
}

TEST_F(LegacyTaskManagerTest, ExitPassesTheCode) {
  ASSERT_EQ(manager->Exit(4), 0u);
  EXPECT_EQ(taskManagerOf().ExitCodes(), std::vector<std::uint32_t>{4});
  EXPECT_TRUE(Traced("product_connector_facade::LegacyTaskManagerImpl::Exit begin. code=4"));
  // Makes the task manager's own exit fail, to show that Exit hands its code on instead of
  // replacing it.
  taskManagerOf().failures()[TaskManager::Operation::kExit].FailAll(0x80000045);
  EXPECT_EQ(manager->Exit(5), 0x80000045u);
  std::uint32_t* none = nullptr;
  EXPECT_EQ(manager->GetState(name_t("Protection"), none), yzo::eInvalidArgument);
}

}  // namespace
