// The product state synchroniser through the real DLL: a product component's state change
// reaching the trays, and its failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "contracts/product_state.h"
#include "host/legacy/task_manager.h"
#include "host/product/tray_warnings.h"
#include "module_fixture.h"

namespace {

using namespace product::facade;

constexpr yzo::clsid_t kSynchronizer = 0x9554d876;
constexpr std::uint64_t kDate = 0x01da000011112222;

// A tray: records what it hears; it can be told to fail every event.
class Tray final : public refhost::HostObject<IProductStateEvents, IThreatsStateEvent> {
 public:
  // The given answer is returned from each of the three events; 0 makes a tray that accepts them.
  explicit Tray(yzo::result_t answer = 0) : m_answer(answer) {}
  // The event is logged before the answer is returned, so a failing tray still shows what it was
  // told.
  yzo::result_t OnStateChanged(const product::state::Enum* state) override {
    log.push_back("state " + std::to_string(*state));
    return m_answer;
  }
  yzo::result_t OnBasesDateChanged(const std::uint64_t* date) override {
    log.push_back("date " + std::to_string(*date));
    return m_answer;
  }
  yzo::result_t OnThreatsStateChanged(const enThreatsState& state) override {
    log.push_back("threats " + std::to_string(state));
    return m_answer;
  }
  std::vector<std::string> log;

 private:
  yzo::result_t m_answer;
};

// Three trays listen to one dispatcher. The failing one subscribes first, so a dispatcher that
// gave up at the first error would leave the logs of the other two empty.
class ProductStateRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    // The host has to know the bases date before the change of state, since that date is what the
    // trays are later told.
    host.basesInfo().SetBases(kDate, antimalware::kBasesLoaded);
    dispatcher = Create<IProductStateDispatcher>(kSynchronizer);
    ASSERT_TRUE(dispatcher) << std::hex << lastResult;
    for (Tray* tray : {failing.get(), first.get(), second.get()}) {
      // State events and threat events are separate subscriptions on the same object, so each tray
      // is subscribed twice.
      ASSERT_EQ(As<IProductStateEventsSubscription>(dispatcher.get())->Subscribe(tray), 0u);
      ASSERT_EQ(As<IThreatsStateEventSubscription>(dispatcher.get())->Subscribe(tray), 0u);
    }
  }
  void Release() override {
    dispatcher.reset();
    // With the dispatcher gone, the fixture's own reference must be the last one; a subscription
    // that was not released would leave the count above 1.
    for (Tray* tray : {failing.get(), first.get(), second.get()}) EXPECT_EQ(tray->RefCount(), 1u);
  }

  refhost::Ref<Tray> failing = refhost::Make<Tray>(0x80000046);
  refhost::Ref<Tray> first = refhost::Make<Tray>();
  refhost::Ref<Tray> second = refhost::Make<Tray>();
  refhost::Ref<refhost::TrayWarnings> warnings = refhost::Make<refhost::TrayWarnings>();
  refhost::Ref<IProductStateDispatcher> dispatcher;
};

TEST_F(ProductStateRoad, AStateChangeReachesTwoTraysWithStateIconAndBasesDate) {
  ASSERT_TRUE(
      host.legacy().taskManager().SetStatisticsWord("AVService", refhost::legacy::statistics_offset::kBasesState, 1));
  warnings->Answer(68, 2);  // the chosen code's warning is neither on nor off: the date is due
  // The result is 0 although the failing tray answers 0x80000046 to each event: a subscriber's
  // error does not become the caller's.
  ASSERT_EQ(dispatcher->ChangeState(0x2, 0x8, 0x1, 0x1, warnings.get()), 0u);
  // Whole logs are compared, so the order counts as well: threats first, then the state, then the
  // bases date, each told once.
  const std::vector<std::string> expected = {"threats 1", "state 68", "date " + std::to_string(kDate)};
  EXPECT_EQ(failing->log, expected);
  EXPECT_EQ(first->log, expected);
  EXPECT_EQ(second->log, expected);

  // Another interface of the same object, so it reads what the change above has left behind.
  auto provider = As<IProductStateProvider>(dispatcher.get());
  product::state::Enum state{};
  // Starts at 9, a value the test does not expect, so the 1 checked below must have been written
  // by GetIcon.
  std::uint32_t icon = 9;
  ASSERT_EQ(provider->GetState(&state), 0u);
  ASSERT_EQ(provider->GetIcon(&icon), 0u);
  EXPECT_EQ(state, 68u);
  EXPECT_EQ(icon, 1u);
  EXPECT_TRUE(Traced(700, "[product::facade::ProductStateSynchronizerImpl::GetIcon]: Icon type: 1"));
  EXPECT_TRUE(Traced(700, "[`anonymous-namespace'::GetMostImportantState]: state = 68"));
}

TEST_F(ProductStateRoad, AFailingLegacyReadGivesItsCodeAndKeepsTheState) {
  // Makes reading the "Product" profile fail. ChangeState needs that profile and hands the code
  // back unchanged.
  host.legacy().taskManager().profileInfoFailures()["Product"].FailAll(0x80000045);
  EXPECT_EQ(dispatcher->ChangeState(0, 0x80, 0, 0, warnings.get()), 0x80000045u);
  product::state::Enum state{};
  ASSERT_EQ(As<IProductStateProvider>(dispatcher.get())->GetState(&state), 0u);
  // Still 0, the value without a successful change: a failed read stores no half-finished state,
  // and the empty log below shows that the first tray heard nothing.
  EXPECT_EQ(state, 0u);
  EXPECT_TRUE(first->log.empty());
  EXPECT_TRUE(Traced(300, "[product::facade::ProductStateSynchronizerImpl::ChangeState]: CheckResultFailedException"));
  host.legacy().taskManager().profileInfoFailures().Stop();
}

using ProductStateCreation = ModuleClassTest;

TEST_F(ProductStateCreation, WithoutTheBasesInfoProviderNothingIsMade) {
  // An absent service is refused by the lookup itself, so the trace names the interface id and not
  // a check of the constructor.
  host.locator().Absent(antimalware::IAVBasesInfoProvider::iid);
  EXPECT_FALSE(Create<IProductStateDispatcher>(kSynchronizer));
  EXPECT_EQ(lastResult, 0x8000004cu);
  EXPECT_TRUE(Traced(300, "Object2FactoryGetInterfaceException - 0x8000004c (Not found): iid:b44e3135"));
}

// A service answered as null: the task manager provider reaches the construction's own check,
// inside its scope, after all three services were asked; the others are refused as not handed out.
TEST_F(ProductStateCreation, ServicesAnsweredAsNull) {
  // The constructor traces "begin" and "end" under this prefix. Finding them, or not, shows
  // whether the creation got as far as the constructor's own scope.
  constexpr char kScope[] = "[product::facade::ProductStateSynchronizerImpl::ProductStateSynchronizerImpl]: ";
  const struct {
    yzo::iid_t iid;
    yzo::result_t result;
    const char* line;
    bool scope;
  } rows[] = {
      {IVarnelTaskManagerProvider::iid, 0x80000072, "Object2FactoryCheckFailedException - ", true},
      {antimalware::IAVBasesInfoProvider::iid, 0x80000001, "Object2FactoryGetInterfaceException - ", false},
  };
  // The first row passes the lookup and fails the constructor's check with 0x80000072. The second
  // is refused by the lookup with 0x80000001, so no scope lines are expected.
  for (const auto& row : rows) {
    // Traces are cleared for each row, or the count of exactly one error line would include the
    // row before.
    host.tracer().Clear();
    host.locator().ClearCalls();
    host.locator().SucceedWithNull(row.iid);
    EXPECT_FALSE(Create<IProductStateDispatcher>(kSynchronizer)) << std::hex << row.iid;
    // The null answer is taken back before the next row, which must meet one null service and not
    // two.
    host.locator().Normal(row.iid);
    EXPECT_EQ(lastResult, row.result) << std::hex << row.iid;
    std::vector<std::string> errors;
    for (const auto& line : host.tracer().Lines())
      if (line.level == 300) errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 1u) << std::hex << row.iid;
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests a prefix.
    EXPECT_EQ(errors[0].rfind(row.line, 0), 0u) << errors[0];
    EXPECT_EQ(Traced(700, std::string(kScope) + " begin"), row.scope) << std::hex << row.iid;
    EXPECT_EQ(Traced(700, std::string(kScope) + " end"), row.scope) << std::hex << row.iid;
  }
  // The null provider was asked first, and the two services after it still were.
  host.tracer().Clear();
  host.locator().ClearCalls();
  host.locator().SucceedWithNull(IVarnelTaskManagerProvider::iid);
  EXPECT_FALSE(Create<IProductStateDispatcher>(kSynchronizer));
  host.locator().Normal(IVarnelTaskManagerProvider::iid);
  const std::vector<yzo::iid_t> calls = host.locator().Calls();
  // Other services may have been looked up earlier, so the sequence is compared from the first
  // request for the task manager provider.
  const auto provider = std::find(calls.begin(), calls.end(), IVarnelTaskManagerProvider::iid);
  // Stops the test when fewer than three calls remain, because provider + 3 would then point past
  // the end of the list.
  ASSERT_GE(std::distance(provider, calls.end()), 3);
  EXPECT_EQ(std::vector<yzo::iid_t>(provider, provider + 3),
            (std::vector<yzo::iid_t>{IVarnelTaskManagerProvider::iid, antimalware::IAVBasesInfoProvider::iid,
                                     yzo::ITracer::iid}));
}

}  // namespace
