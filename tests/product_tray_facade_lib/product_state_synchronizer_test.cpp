/*
 * Reports packed status words to ProductStateSynchronizerImpl and checks what two subscribers hear
 * and in which order. ChangeState first announces a changed threats value, then drops the bits
 * whose warnings are off or hidden, chooses one code, stores and announces it, and last reads the
 * anti-malware statistics to see whether a bases date is due. The object remembers the threats
 * value, the code and the date, and ChangeState stays silent about what has not changed; the
 * refresh calls announce regardless. A failure ends the run but keeps what the earlier steps
 * stored, so the order of the steps is part of the tested behaviour.
 */
#include "product_tray_facade_lib/product_state_synchronizer_impl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/product_settings_records.h"
#include "host/product/tray_warnings.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade;
using product::state::Enum;
namespace off = refhost::legacy::profile_offset;

constexpr char kChangeState[] = "[product::facade::ProductStateSynchronizerImpl::ChangeState]: ";
constexpr std::uint64_t kDate = 0x01d9f00012345678;

// Records every event it gets, in order.
class Tray : public yzo::SimpleObjectBase<IProductStateEvents, IThreatsStateEvent> {
 public:
  yzo::result_t OnStateChanged(const Enum* state) override {
    log.push_back("state " + std::to_string(*state));
    return yzo::eUnexpected;  // a failing subscriber changes nothing
  }
  yzo::result_t OnBasesDateChanged(const std::uint64_t* date) override {
    log.push_back("date " + std::to_string(*date));
    return 0;
  }
  yzo::result_t OnThreatsStateChanged(const enThreatsState& state) override {
    log.push_back("threats " + std::to_string(state));
    return 0;
  }
  // Hands the log out and empties it, so each check sees just the events since the last Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
};

// Keeps one synchroniser, held through two of its interfaces, and two subscribers that are each
// registered for product state events and for threats events.
class Synchronizer : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    host.basesInfo().SetBases(kDate, antimalware::kBasesLoaded);
    dispatcher = Create<ProductStateSynchronizerImpl, IProductStateDispatcher>();
    ASSERT_TRUE(dispatcher) << std::hex << lastResult;
    provider = As<IProductStateProvider>(dispatcher.get());
    for (Tray* tray : {first, second}) {
      ASSERT_EQ(As<IProductStateEventsSubscription>(dispatcher.get())->Subscribe(tray), 0u);
      ASSERT_EQ(As<IThreatsStateEventSubscription>(dispatcher.get())->Subscribe(tray), 0u);
    }
  }
  void TearDown() override {
    // Both pointers hold the same object, so both must go before the counts are checked: the
    // synchroniser gives its subscribers back when it is destroyed. Release then drops the
    // fixture's own reference, and 0 means that no other was left.
    dispatcher.reset();
    provider.reset();
    EXPECT_EQ(first->Release(), 0u) << "the synchroniser still holds a subscriber";
    EXPECT_EQ(second->Release(), 0u);
    TrayTest::TearDown();
  }

  // Takes plain numbers for the packed words and passes the fixture's warnings, whose answers
  // decide which codes are switched off.
  yzo::result_t Change(std::uint32_t product, std::uint32_t protection, std::uint32_t threats, std::uint32_t updates) {
    return dispatcher->ChangeState(product, protection, threats, updates, warnings.get());
  }
  std::uint32_t State() {
    Enum state{};
    EXPECT_EQ(provider->GetState(&state), 0u);
    return state;
  }
  // The anti-malware statistics' bases state.
  void SetBasesState(std::uint32_t basesState) {
    cAVSStatistics statistics;
    statistics.m_nBasesState = basesState;
    ASSERT_TRUE(taskManager().SetStatistics("AVService", &statistics));
  }
  // The word at 144 of the Product configuration's record, and the word at 64 of the record the
  // Product profile holds (none: no record).
  void SetProductWords(std::optional<std::uint32_t> cfg144, std::optional<std::uint32_t> data64) {
    cBLSettings settings;
    // m_a48 begins at byte 48 and has four-byte elements, so the word at 144 is element (144 - 48)
    // / 4 = 24.
    settings.m_a48[(144 - 48) / 4] = cfg144.value_or(0);
    // A null pointer stands for no record, which is a different case from a record whose word is
    // 0.
    ASSERT_TRUE(taskManager().SetHeldRecord("Product", off::kCfgData, cfg144 ? &settings : nullptr, false));
    // Byte 64 is element (64 - 48) / 4 = 4 of the same array.
    settings.m_a48[(64 - 48) / 4] = data64.value_or(0);
    ASSERT_TRUE(taskManager().SetHeldRecord("Product", off::kProfileData, data64 ? &settings : nullptr, false));
  }

  // Held raw so that the test can see that the synchroniser gives its references back.
  Tray* first = NewTray();
  Tray* second = NewTray();
  refhost::Ref<refhost::TrayWarnings> warnings = refhost::Make<refhost::TrayWarnings>();
  yzo::intrusive_ptr<IProductStateDispatcher> dispatcher;
  yzo::intrusive_ptr<IProductStateProvider> provider;

 private:
  static Tray* NewTray() {
    auto* tray = new Tray();
    // This reference belongs to the fixture and is given back in TearDown; those of the
    // subscriptions come on top of it.
    tray->AddRef();
    return tray;
  }
};

TEST_F(Synchronizer, NewObjectAnswersCodeZeroAndRefreshAnnouncesIt) {
  EXPECT_EQ(State(), 0u);
  // Starts at 7 so that the 0 expected below must have been written by GetIcon.
  std::uint32_t icon = 7;
  EXPECT_EQ(provider->GetIcon(&icon), 0u);
  EXPECT_EQ(icon, 0u);
  // Subscribing alone announces nothing; a tray that wants the current state has to ask for a
  // refresh.
  EXPECT_TRUE(first->log.empty());
  EXPECT_EQ(provider->RefreshProductState(), 0u);
  EXPECT_EQ(first->Take(), std::vector<std::string>{"state 0"});
  EXPECT_EQ(second->Take(), std::vector<std::string>{"state 0"});
  for (yzo::iid_t iid :
       {0u, 0x3c987daeu, 0xac829c2cu, 0xd7ad05bbu, 0xa92ed58fu, 0x5e2e4737u, 0x03f797b0u, 0xe84fb875u}) {
    void* out = nullptr;
    ASSERT_EQ(dispatcher->QueryInterface(iid, &out), 0u) << std::hex << iid;
    // A reference kept here would keep the synchroniser alive, and TearDown would find its
    // subscribers still held.
    static_cast<yzo::IObject*>(out)->Release();
  }
  void* out = nullptr;
  EXPECT_EQ(dispatcher->QueryInterface(0x12345678, &out), yzo::eNoInterface);
}

TEST_F(Synchronizer, ChangeReachesEveryTrayOnceInItsOrder) {
  // A bases state with bit 0x1 set and bit 0x2 clear is one of the conditions for announcing the
  // bases date.
  SetBasesState(1);
  warnings->Answer(72, 2);  // neither enabled nor switched off: kept, and the bases date is due
  // Protection bit 0x80 gives code 72, which wins over the threats bit 0x4; the threats value is
  // still announced, and before the code.
  EXPECT_EQ(Change(0, 0x80, 0x4, 0), 0u);
  const std::vector<std::string> expected = {"threats 4", "state 72", "date " + std::to_string(kDate)};
  EXPECT_EQ(first->Take(), expected);
  EXPECT_EQ(second->Take(), expected);
  EXPECT_EQ(State(), 72u);
  std::uint32_t icon = 0;
  EXPECT_EQ(provider->GetIcon(&icon), 0u);
  EXPECT_EQ(icon, 2u);

  // The same report again announces nothing; a refresh repeats the threats state.
  EXPECT_EQ(Change(0, 0x80, 0x4, 0), 0u);
  EXPECT_TRUE(first->Take().empty());
  EXPECT_EQ(As<IThreatsStateProvider>(dispatcher.get())->RefreshThreatsState(), 0u);
  EXPECT_EQ(first->Take(), std::vector<std::string>{"threats 4"});
  // The threats state kept is the raw value, whatever warning is switched off.
  warnings->SwitchOff(130);
  EXPECT_EQ(Change(0, 0, 0x2, 0), 0u);
  // With code 130 switched off the reboot bit 0x2 no longer counts and the code falls to 0, yet
  // the trays hear the full threats value.
  EXPECT_EQ(first->Take(), (std::vector<std::string>{"threats 2", "state 0"}));
}

TEST_F(Synchronizer, BasesDateOnlyWhenNothingMoreImportantAndItChanged) {
  const struct {
    std::uint32_t basesState;
    bool codeWarningOff;
    bool announced;
  } cases[] = {
      {1, true, true},
      {0, true, false},    // no bases state
      {0x3, true, false},  // bit 0x2 set
      {1, false, false},   // the code's warning is enabled: severity 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.basesState);
    // Each row gets a date of its own, kDate plus 11, 10, 13 and 21, so a silent row cannot be
    // explained by an unchanged date.
    host.basesInfo().SetBases(kDate + c.basesState + (c.codeWarningOff ? 10 : 20), antimalware::kBasesLoaded);
    SetBasesState(c.basesState);
    warnings->SwitchOff(0, c.codeWarningOff);
    EXPECT_EQ(Change(0, 0, 0, 0), 0u);
    // The code stays 0 in each row and is not announced again, so a single event can only be the
    // date.
    EXPECT_EQ(first->Take().size(), c.announced ? 1u : 0u);
  }
  // The last row's date, kDate + 21, was held back by the enabled warning alone; with the warning
  // off it goes out now and is stored.
  warnings->SwitchOff(0);
  SetBasesState(1);
  EXPECT_EQ(Change(0, 0, 0, 0), 0u);
  EXPECT_EQ(first->Take().size(), 1u);
  EXPECT_EQ(Change(0, 0, 0, 0), 0u);  // the same date again
  EXPECT_TRUE(first->Take().empty());
  // A refresh announces what the provider reports without storing it: the stored date is still
  // the one announced last.
  const std::uint64_t stored = kDate + 1 + 20;
  host.basesInfo().SetBases(77, antimalware::kBasesLoaded);
  EXPECT_EQ(As<IBasesDateProvider>(dispatcher.get())->RefreshBasesDate(), 0u);
  EXPECT_EQ(first->Take(), std::vector<std::string>{"date 77"});
  host.basesInfo().SetBases(stored, antimalware::kBasesLoaded);
  // Had the refresh stored 77, kDate + 21 would count as a change here and be announced.
  EXPECT_EQ(Change(0, 0, 0, 0), 0u);
  EXPECT_TRUE(first->Take().empty());
}

TEST_F(Synchronizer, OldBasesWarningsHiddenByTheUpdateSchedule) {
  // Both warnings are hidden if the configuration's word is 0, the profile's word is below 2, and
  // the Updater profile exists with mode 2 and a code of 0 or 0x5dc000a. Each row that expects 100
  // breaks one of these conditions.
  const struct {
    std::optional<std::uint32_t> cfg144, data64;
    std::uint32_t updaterMode, updaterCode;
    bool updaterExists;
    std::uint32_t code;
  } cases[] = {
      {0, 1, 2, 0, true, 0},               // both hidden
      {0, 1, 2, 0x5dc000a, true, 0},       // that code counts as none
      {0, std::nullopt, 2, 0, true, 100},  // no profile record: very old stays
      {0, 2, 2, 0, true, 100},             // its word not below 2
      {1, 1, 2, 0, true, 100},             // the configuration's word not 0: both stay, very old wins
      {std::nullopt, 1, 2, 0, true, 100},  // no configuration record
      {0, 1, 1, 0, true, 100},             // not scheduled
      {0, 1, 2, 5, true, 100},             // another updater code
      {0, 1, 2, 0, false, 100},            // no Updater profile
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.updaterMode << " " << c.updaterCode << " "
                                    << c.updaterExists);
    SetProductWords(c.cfg144, c.data64);
    if (c.updaterExists) {
      taskManager().AddProfile({"Updater", u"updater", 0x94, true, 0xFFFFFFFF, c.updaterMode});
      taskManager().SetWord("Updater", off::kCode, c.updaterCode);
    } else {
      taskManager().RemoveProfile("Updater");
    }
    // 0x28 joins the old bases bit 0x20 and the very old bit 0x8. Very old gives code 100 and wins
    // if it stays; 0 means that both were removed.
    EXPECT_EQ(Change(0, 0, 0, 0x28), 0u);
    EXPECT_EQ(State(), c.code);
  }
  // Only the old-bases condition holds: eBasesVeryOld stays and decides.
  SetProductWords(0, 5);
  // The last row of the table removed the Updater profile, so it is added again.
  taskManager().AddProfile({"Updater", u"updater", 0x94, true, 0xFFFFFFFF, 2});
  // 0x20 is hidden although the profile's word is 5, so that word matters for the very old bit
  // alone: with 0x8 added, the code is 100.
  EXPECT_EQ(Change(0, 0, 0, 0x20), 0u);
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(Change(0, 0, 0, 0x28), 0u);
  EXPECT_EQ(State(), 100u);
}

TEST_F(Synchronizer, OnlyTheAnswerOneSwitchesAWarningOff) {
  warnings->Answer(72, 1);
  // 0x90 is malfunction (0x10, code 69) with safe mode (0x80, code 72). Safe mode normally wins;
  // switched off, it leaves 69.
  EXPECT_EQ(Change(0, 0x90, 0, 0), 0u);
  EXPECT_EQ(State(), 69u);
  warnings->Answer(72, 2);  // neither enabled nor switched off
  EXPECT_EQ(Change(0, 0x90, 0, 0), 0u);
  EXPECT_EQ(State(), 72u);
}

TEST_F(Synchronizer, NullWarningsChangeNothing) {
  EXPECT_EQ(dispatcher->ChangeState(0, 0x80, 0x4, 0, nullptr), 0x80000046u);
  // The null check comes before the first announcement, so not even the threats value 0x4 goes
  // out.
  EXPECT_TRUE(first->log.empty());
  EXPECT_EQ(State(), 0u);
  EXPECT_TRUE(
      Traced(yzo::eTraceError, std::string("product_state_sync_impl:94(trayWarnings),(bool) failed: result = false") +
                                   kChangeState + "null trayWarnings not allowed"));
}

TEST_F(Synchronizer, LegacyReadFailuresGiveTheirMappedCodes) {
  // The legacy code 0x8000d002 is translated to 0x8000004c, while the codes used further down come
  // back as they are.
  taskManager().profileInfoFailures()["Product"].FailAll(0x8000d002);
  EXPECT_EQ(Change(0, 0x80, 0x4, 0), 0x8000004cu);
  EXPECT_EQ(first->Take(), std::vector<std::string>{"threats 4"});  // the threats value went out first
  EXPECT_EQ(State(), 0u);
  taskManager().profileInfoFailures().Stop();

  taskManager().profileInfoFailures()["Updater"].FailAll(0x80000046);
  EXPECT_EQ(Change(0, 0x80, 0x4, 0), 0x80000046u);
  EXPECT_EQ(State(), 0u);
  taskManager().profileInfoFailures().Stop();

  // The new code is stored and announced before the statistics are read.
  host.tracer().Clear();
  taskManager().profileInfoFailures()["AVService"].FailAll(0x80000041);
  EXPECT_EQ(Change(0, 0x80, 0x4, 0), 0x80000041u);
  EXPECT_EQ(State(), 72u);
  // No threats event this time: the value 4 was stored by the first call, although that call
  // failed.
  EXPECT_EQ(first->Take(), std::vector<std::string>{"state 72"});
  const std::vector<std::string> errors = TracesAt(yzo::eTraceError);
  // Stops on any other count, since both elements are indexed below. The inner operation catches
  // first, so its line comes before that of ChangeState.
  ASSERT_EQ(errors.size(), 2u);  // one line for each operation that caught
  EXPECT_EQ(errors[0].rfind("[product::facade::ProductStateSynchronizerImpl::ProcessChangingState]: ", 0), 0u);
  EXPECT_EQ(errors[1].rfind(kChangeState, 0), 0u);
}

TEST_F(Synchronizer, BasesProviderFailuresKeepTheNewCode) {
  SetBasesState(1);
  // The answer 2 keeps code 72 and still lets the bases date fall due, which is what leads
  // ChangeState to the failing provider.
  warnings->Answer(72, 2);
  host.basesInfo().failures().FailAll(0x80000045);
  // The provider is asked after the code has been stored and announced, so the caller gets an
  // error while the trays already show 72.
  EXPECT_EQ(Change(0, 0x80, 0, 0), 0x80000045u);
  EXPECT_EQ(State(), 72u);
  EXPECT_EQ(first->Take(), std::vector<std::string>{"state 72"});
  EXPECT_EQ(As<IBasesDateProvider>(dispatcher.get())->RefreshBasesDate(), 0x80000045u);
  EXPECT_TRUE(host.tracer().Contains("Cannot GetBasesInfo from antimalware::IAVBasesInfoProvider"));
  host.basesInfo().failures().Stop();

  // The call succeeds here but its content is refused, first for the state 3 and then for the zero
  // date.
  host.basesInfo().SetBases(kDate, 3);
  EXPECT_EQ(As<IBasesDateProvider>(dispatcher.get())->RefreshBasesDate(), yzo::eUnknownException);
  EXPECT_TRUE(host.tracer().Contains("]:  Bases not loaded"));
  host.basesInfo().SetBases(0, antimalware::kBasesLoaded);
  EXPECT_EQ(As<IBasesDateProvider>(dispatcher.get())->RefreshBasesDate(), yzo::eUnknownException);
  // None of the three failed refreshes announced a date.
  EXPECT_TRUE(first->Take().empty());
}

// Uses the plain TrayTest fixture, because the SetUp of Synchronizer would already need a
// successful creation.
TEST_F(TrayTest, SynchronizerNeedsItsServices) {
  host.locator().failures()[antimalware::IAVBasesInfoProvider::iid].FailAll(0x80000001);
  EXPECT_FALSE((Create<ProductStateSynchronizerImpl, IProductStateDispatcher>()));
  EXPECT_EQ(lastResult, 0x80000001u);
  EXPECT_TRUE(host.tracer().Contains("Object2FactoryGetInterfaceException"));
  // The bases provider must answer again, or the next creation would end there and not at the task
  // manager.
  host.locator().Normal(antimalware::IAVBasesInfoProvider::iid);

  host.taskManagerProvider().failures().FailAll(0x8000006b);
  EXPECT_FALSE((Create<ProductStateSynchronizerImpl, IProductStateDispatcher>()));
  EXPECT_EQ(lastResult, 0x8000006bu);
  host.taskManagerProvider().failures().Stop();
  // Success with a null pointer counts as a failure too. The armed code is taken back first,
  // otherwise it would be returned instead of eUnknownException.
  host.taskManagerProvider().SucceedWithNull(true);
  EXPECT_FALSE((Create<ProductStateSynchronizerImpl, IProductStateDispatcher>()));
  EXPECT_EQ(lastResult, yzo::eUnknownException);
}

}  // namespace
