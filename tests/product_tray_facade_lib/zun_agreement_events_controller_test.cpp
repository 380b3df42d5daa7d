/*
 * Drives the consent controller with fake agreement and network services, one fake tray in session
 * 2, another in session 3, and a fake initiator. A request enters through a settings change, a
 * patch installation or a tray connection, and is shown to trays under an id. It ends when a
 * verdict for that id comes back. The tests then compare four records: what the trays were shown,
 * what they were told was completed, what the initiator received and which choices were confirmed.
 * The fixture wires the services before creating the controller, and expects no object of the
 * module to survive the teardown.
 */
#include "product_tray_facade_lib/zun_agreement_events_controller_impl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/zun_consent_sinks.h"
#include "host/product/zun_agreement_service.h"
#include "host/product/zun_reputation_services.h"
#include "product_tray_facade_lib/tray_state_impl.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using fixtures::ConsentInitiator;
using fixtures::ConsentTray;
using refhost::rpc::SimulatedCall;
using Choice = refhost::ZunAgreementService::Choice;
using Kind = ZunAgreementRequestKind;
using Verdict = ZunAgreementAcceptVerdict;
using AgreementOperation = refhost::ZunAgreementService::Operation;
using NetworkOperation = refhost::ZunNetworkInfoProvider::Operation;

// The digit in each name is the session SetUp assigns to that process id, so a call simulated from
// 4102 belongs to session 2 and one from 4103 to session 3.
constexpr DWORD kPid2 = 4102, kPid3 = 4103;
// The two texts differ so that a test can tell which one was picked: this one while the network is
// not private, kEula when it is.
constexpr char16_t kText[] = u"agreement text";
constexpr char16_t kEula[] = u"private network terms";

class Consent : public TrayTest {
 protected:
  // Order matters here. The services and the tray state have to be in the locator before the
  // controller is created, because creation fails when the tray state subscription is absent. One
  // agreements object serves as both provider and checker, so the text shown and the confirmations
  // recorded belong to the same agreement.
  void SetUp() override {
    TrayTest::SetUp();
    refhost::rpc::SetSession(kPid2, 2);
    refhost::rpc::SetSession(kPid3, 3);
    agreements->SetAgreement({u"ksn", kText, u"block", u"requests-1", u"statistics-1"});
    network->SetPrivate(false, kEula);
    host.locator().Register(IZunAgreementProvider::iid, static_cast<IZunAgreementProvider*>(agreements.get()));
    host.locator().Register(IZunAgreementChecker::iid, static_cast<IZunAgreementChecker*>(agreements.get()));
    host.locator().Register(IZunNetworkInfoProvider::iid, network.get());
    trayState = Create<TrayStateImpl, ITrayStateProvider>();
    ASSERT_TRUE(trayState);
    host.locator().Register(ITrayStateEventSubscription::iid, trayState.get());
    controller = Create<ZunAgreementEventsController, IZunAgreementRequest>();
    ASSERT_TRUE(controller) << std::hex << lastResult;
    Subscribe(tray2, kPid2);
    Subscribe(tray3, kPid3);
    // Passing an initiator with a request is not enough to get its verdict. It must also be
    // subscribed when the verdict arrives, otherwise the answer gives 0x8000004c.
    ASSERT_EQ(As<IZunAgreementAcceptEventsSubscription>(controller.get())->Subscribe(initiator.get()), 0u);
  }
  // A test that drops the controller itself must first unsubscribe the trays and the initiator,
  // since this block is skipped when the pointer is already null.
  void TearDown() override {
    if (controller) {
      // This pointer is a further reference to the controller. It ends with the block, so that the
      // reset below can release the last one.
      const auto trays = As<IZunEventsSubscription>(controller.get());
      for (auto* tray : {tray2.get(), tray3.get()}) EXPECT_EQ(trays->Unsubscribe(tray), 0u);
      As<IZunAgreementAcceptEventsSubscription>(controller.get())->Unsubscribe(initiator.get());
    }
    // The controller goes before the tray state it listens to. Only after both are released can
    // the module's lock count be expected to be zero.
    controller = nullptr;
    host.locator().Unregister(ITrayStateEventSubscription::iid);
    trayState = nullptr;
    EXPECT_EQ(::g_moduleLockCount.load(), 0u) << "objects of the module left alive";
    // The one reference left is the fixture's own. A higher count means that a subscription or a
    // stored request still holds the initiator.
    EXPECT_EQ(initiator->RefCount(), 1u);
    TrayTest::TearDown();
  }

  // The simulated call lasts for this scope and makes the subscription appear to come from the
  // given process. That is how the tray gets its session, as the subscription itself takes no
  // session argument.
  void Subscribe(const refhost::Ref<ConsentTray>& tray, DWORD pid) {
    const SimulatedCall call(pid);
    ASSERT_EQ(As<IZunEventsSubscription>(controller.get())->Subscribe(tray.get()), 0u);
  }
  // The id starts as a non-empty text, so a controller that reports success without writing it
  // would be noticed. The 4242 comes back as the first value of the request shown to the tray.
  std::string ChangeSettings(std::uint32_t sessionId = 2, yzo::result_t expected = 0) {
    narrow_text_t id("left");
    EXPECT_EQ(controller->OnUserChangeSettings(4242, sessionId, initiator.get(), &id), expected);
    return id.c_str();
  }
  // A null initiator here stands for the fixture's own, so the refusal of a null initiator has to
  // be tested by calling OnPatchInstall directly. The 1 comes back as the last value of the shown
  // request.
  std::string PatchInstall(const char16_t* text, ConsentInitiator* by = nullptr) {
    narrow_text_t id;
    EXPECT_EQ(controller->OnPatchInstall(by ? by : initiator.get(), 1, wide_text_t(text), &id), 0u);
    return id.c_str();
  }
  // Returns the controller's code instead of checking it, because tests also call this from inside
  // callbacks and from a second thread, where a refusal can be the expected outcome.
  yzo::result_t Answer(const std::string& id, ZunAgreementAcceptVerdict verdict) {
    return As<IZunAgreementAcceptEvents>(controller.get())
        ->OnZunAgreementAcceptResult(narrow_text_t(id.c_str()), verdict);
  }
  // Setting the connected state again counts as a new connection: the tests call this repeatedly
  // without a disconnect, and the startup check runs every time.
  void Connect() {
    const ETrayState connected = eConnected;
    ASSERT_EQ(trayState->SetState(&connected), 0u);
  }
  std::vector<std::string> Ids(const ConsentTray& tray) const {
    std::vector<std::string> ids;
    for (const auto& shown : tray.ShownRequests()) ids.push_back(shown.id);
    return ids;
  }

  // The fixture keeps its own references to the fakes, so their records can still be read after
  // the controller is gone.
  refhost::Ref<refhost::ZunAgreementService> agreements = refhost::Make<refhost::ZunAgreementService>();
  refhost::Ref<refhost::ZunNetworkInfoProvider> network = refhost::Make<refhost::ZunNetworkInfoProvider>();
  yzo::intrusive_ptr<ITrayStateProvider> trayState;
  yzo::intrusive_ptr<IZunAgreementRequest> controller;
  refhost::Ref<ConsentTray> tray2 = refhost::Make<ConsentTray>();
  refhost::Ref<ConsentTray> tray3 = refhost::Make<ConsentTray>();
  refhost::Ref<ConsentInitiator> initiator = refhost::Make<ConsentInitiator>();
};

// For a settings change, DoNotChange is still confirmed: both services receive the value 2. This
// differs from the product's own requests, where the same verdict confirms nothing.
TEST_F(Consent, ASettingsChangeIsShownInItsSessionAndConfirmsBothServicesUnchanged) {
  const std::string id = ChangeSettings(2);
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(tray2->ShownRequests(), (std::vector<ConsentTray::Shown>{{4242, id, kText, Kind::UserChangeSettings, 0}}));
  EXPECT_TRUE(tray3->ShownRequests().empty()) << "another session's tray";
  EXPECT_EQ(Answer(id, Verdict::DoNotChange), 0u);
  EXPECT_EQ(initiator->Results(), (std::vector<ConsentInitiator::Result>{{id, Verdict::DoNotChange}}));
  // The trace prints the address of the initiator's IZunAgreementAcceptEvents part, which may
  // differ from the address of the whole object, hence the inner cast. With a 32-bit unsigned
  // long, as on Windows, the text needs at most 2 + 8 characters and a terminator, 11 of the 16.
  char address[16];
  std::snprintf(address, sizeof(address), "0x%lx",
                static_cast<unsigned long>(
                    reinterpret_cast<std::uintptr_t>(static_cast<IZunAgreementAcceptEvents*>(initiator.get()))));
  EXPECT_TRUE(Traced(700, "[product::facade::tray::request::External::OnZunAgreementAcceptResult]: completing " + id +
                              " with DoNotChange for " + address));
  EXPECT_EQ(agreements->Confirmed(),
            (std::vector<std::vector<Choice>>{{{0, u"requests-1", 2}, {1, u"statistics-1", 2}}}));
  EXPECT_EQ(tray2->Completed(), std::vector<std::string>{id});
  EXPECT_EQ(tray3->Completed(), std::vector<std::string>{id}) << "every session is told";
  // Another request has to be pending while the old id is answered again. With an empty queue the
  // code would be the same, but the trace would report the empty queue instead of the id that was
  // not found.
  const std::string pending = ChangeSettings(2);
  EXPECT_NE(pending, id) << "a new request every time";
  EXPECT_EQ(Answer(id, Verdict::Accepted), 0x80000072u) << "a second verdict finds nothing";
  EXPECT_TRUE(host.tracer().Contains(
      "[product::facade::tray::ZunAgreementEventsController::ExtractRequest]: request not found: " + id));
  EXPECT_EQ(tray2->Completed().size(), 1u) << "and tells no tray";
  EXPECT_EQ(initiator->Results().size(), 1u);
}

// Accepting the private network's licence reaches the initiator like any other verdict, but no
// service choice follows from it, so the checker's record stays empty.
TEST_F(Consent, OnThePrivateNetworkTheLicenceIsShownAndNothingConfirmed) {
  network->SetPrivate(true, kEula);
  const std::string id = ChangeSettings(3);
  EXPECT_EQ(tray3->ShownRequests(), (std::vector<ConsentTray::Shown>{{4242, id, kEula, Kind::UserChangeSettings, 1}}));
  EXPECT_EQ(Answer(id, Verdict::Accepted), 0u);
  EXPECT_EQ(initiator->Results(), (std::vector<ConsentInitiator::Result>{{id, Verdict::Accepted}}));
  EXPECT_TRUE(agreements->Confirmed().empty());
}

TEST_F(Consent, ThePatchRequestIsSharedUntilItsVerdict) {
  const auto second = refhost::Make<ConsentInitiator>();
  ASSERT_EQ(As<IZunAgreementAcceptEventsSubscription>(controller.get())->Subscribe(second.get()), 0u);
  const std::string id = PatchInstall(u"patch terms");
  // While a patch request is pending, a second call joins it. It gets the same id back, and
  // neither its text nor its initiator replaces the stored one.
  EXPECT_EQ(PatchInstall(u"other terms", second.get()), id);
  // Shown in every session, twice, with the first call's text.
  const ConsentTray::Shown shown{0, id, u"patch terms", Kind::PatchInstallation, 1};
  EXPECT_EQ(tray2->ShownRequests(), (std::vector<ConsentTray::Shown>{shown, shown}));
  EXPECT_EQ(tray3->ShownRequests(), (std::vector<ConsentTray::Shown>{shown, shown}));
  // By session: the pending one again, in that session only.
  narrow_text_t bySession;
  ASSERT_EQ(controller->OnUserInstallPatchBySession(3, second.get(), 0, wide_text_t(u"x"), &bySession), 0u);
  EXPECT_EQ(bySession.c_str(), id);
  // Two showings from the patch calls plus this one make three in session 3, while session 2 stays
  // at two.
  EXPECT_EQ(tray3->ShownRequests().size(), 3u);
  EXPECT_EQ(tray2->ShownRequests().size(), 2u);

  EXPECT_EQ(Answer(id, Verdict::Discarded), 0u);
  EXPECT_EQ(initiator->Results(), (std::vector<ConsentInitiator::Result>{{id, Verdict::Discarded}}));
  EXPECT_TRUE(second->Results().empty()) << "only the first initiator";
  EXPECT_TRUE(agreements->Confirmed().empty());
  // The next patch call makes a new request, shown in the calling client's session.
  {
    // OnUserInstallPatch takes no session argument, so the session comes from the calling process.
    // Here that is session 2, and tray3 therefore keeps its count of three.
    const SimulatedCall call(kPid2);
    narrow_text_t next;
    ASSERT_EQ(controller->OnUserInstallPatch(second.get(), 0, wide_text_t(u"patch 2"), &next), 0u);
    EXPECT_NE(next.c_str(), id);
    EXPECT_EQ(tray2->ShownRequests().back(),
              (ConsentTray::Shown{0, next.c_str(), u"patch 2", Kind::PatchInstallation, 0}));
    EXPECT_EQ(tray3->ShownRequests().size(), 3u);
    EXPECT_EQ(Answer(next.c_str(), Verdict::Accepted), 0u);
  }
  // The second initiator started this request itself, so this time the verdict is its own. It is
  // also its only result, as the shared request told it nothing.
  EXPECT_EQ(second->Results(),
            (std::vector<ConsentInitiator::Result>{{tray2->ShownRequests().back().id, Verdict::Accepted}}));
  // TearDown unsubscribes only the fixture's initiator, so this one has to be taken out here.
  As<IZunAgreementAcceptEventsSubscription>(controller.get())->Unsubscribe(second.get());
}

// Walks through the states the checker can report at a connection: no choice kept yet, a request
// still pending, the agreement accepted, and a new agreement put in its place.
TEST_F(Consent, ATrayConnectingAsksEverySessionUntilTheStartupRequestIsAnswered) {
  Connect();
  ASSERT_EQ(tray2->ShownRequests().size(), 1u);
  const std::string id = tray2->ShownRequests()[0].id;
  EXPECT_EQ(tray3->ShownRequests(), (std::vector<ConsentTray::Shown>{{0, id, kText, Kind::CleanSetup, 0}}));
  EXPECT_TRUE(Traced(600,
                     "[product::facade::tray::ZunAgreementEventsController::CheckZunAgreementAtStartup]: - First run "
                     "after clean install. Show ZUN agreement approval dialog"));
  // A choice kept for another agreement makes the checker report a change; the pending clean-setup
  // request is asked again all the same.
  ASSERT_EQ(agreements->ConfirmZunServices({ZunServiceChoice{0, u"old", 1}}), 0u);
  Connect();
  // The same id twice means the second connection repeated the pending request rather than storing
  // another one.
  EXPECT_EQ(tray3->ShownRequests(), (std::vector<ConsentTray::Shown>{{0, id, kText, Kind::CleanSetup, 0},
                                                                     {0, id, kText, Kind::CleanSetup, 0}}));
  EXPECT_EQ(Answer(id, Verdict::Accepted), 0u);
  EXPECT_EQ(tray2->Completed(), std::vector<std::string>{id});
  // The last entry is compared because the first is the choice for the agreement "old", which the
  // test confirmed directly.
  EXPECT_EQ(agreements->Confirmed().back(), (std::vector<Choice>{{0, u"requests-1", 1}, {1, u"statistics-1", 1}}));
  EXPECT_TRUE(initiator->Results().empty()) << "the product's own request has no initiator";
  // Accepted now: a connection asks nothing.
  Connect();
  EXPECT_EQ(tray3->ShownRequests().size(), 2u);
  // A new agreement: an agreement-changed request; DoNotChange ends it and confirms nothing.
  agreements->SetAgreement({u"ksn", u"new text", u"block", u"requests-2", u"statistics-2"});
  Connect();
  ASSERT_EQ(tray3->ShownRequests().size(), 3u);
  const auto changed = tray3->ShownRequests().back();
  EXPECT_EQ(changed.kind, Kind::AgreementChanged);
  EXPECT_EQ(changed.text, u"new text");
  // Earlier confirmations stay in the record, so the count is taken just before the verdict and
  // must be the same after it.
  const auto confirmed = agreements->Confirmed().size();
  EXPECT_EQ(Answer(changed.id, Verdict::DoNotChange), 0u);
  EXPECT_EQ(agreements->Confirmed().size(), confirmed);
  EXPECT_EQ(tray2->Completed().back(), changed.id);
}

TEST_F(Consent, VerdictsOfTheProductsRequestsBecomeTheChoices) {
  // The verdict is a plain number so that 7, which the enumeration does not have, can be sent
  // through the cast. Accepted (1) confirms both services with 1, Discarded (2) confirms both with
  // 0, and DoNotChange (0) confirms nothing but still succeeds.
  struct Case {
    std::uint32_t verdict;
    yzo::result_t result;
    std::vector<std::vector<Choice>> confirmed;
  };
  const Case cases[] = {
      {1, 0, {{{0, u"requests-1", 1}, {1, u"statistics-1", 1}}}},
      {2, 0, {{{0, u"requests-1", 0}, {1, u"statistics-1", 0}}}},
      {0, 0, {}},
      {7, 0x80000072, {}},  // outside the table: nothing confirmed, the request dropped all the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    // Each case gets a service with no choice kept. The connection therefore asks again, and the
    // record holds the result of this case alone.
    const auto checker = refhost::Make<refhost::ZunAgreementService>();
    checker->SetAgreement({u"ksn", kText, u"block", u"requests-1", u"statistics-1"});
    host.locator().Register(IZunAgreementProvider::iid, static_cast<IZunAgreementProvider*>(checker.get()));
    host.locator().Register(IZunAgreementChecker::iid, static_cast<IZunAgreementChecker*>(checker.get()));
    Connect();
    // The tray keeps the requests of the earlier cases as well, so the current one is the last.
    const std::string id = tray2->ShownRequests().back().id;
    EXPECT_EQ(Answer(id, static_cast<ZunAgreementAcceptVerdict>(c.verdict)), c.result);
    EXPECT_EQ(checker->Confirmed(), c.confirmed);
    EXPECT_EQ(tray2->Completed().back(), id);
  }
  EXPECT_TRUE(Traced(300,
                     "[product::facade::tray::request::SimpleServicesConfirmer::OnZunAgreementAcceptResult]: invalid "
                     "map<K, T> key"));
}

// Every call here fails for a different reason, and the final checks cover them together: no tray
// was shown anything and the queue is still empty.
TEST_F(Consent, BadRequestsAndFailingProvidersStoreAndAskNothing) {
  narrow_text_t id("left");
  // The id is cleared even when the call is refused, so a caller cannot mistake an old value for a
  // new request.
  EXPECT_EQ(controller->OnUserChangeSettings(1, 2, nullptr, &id), 0x80000046u);
  EXPECT_TRUE(id.empty());
  EXPECT_TRUE(Traced(300,
                     "zun_agreement_events_controller_impl:138(initiator),(bool) failed: result = "
                     "false[product::facade::tray::ZunAgreementEventsController::OnUserChangeSettings]: null request "
                     "initiator is not allowed"));
  EXPECT_EQ(controller->OnPatchInstall(nullptr, 0, wide_text_t(u"t"), &id), 0x80000046u);
  EXPECT_EQ(controller->OnUserChangeSettings(1, 2, initiator.get(), nullptr), 0x80000046u);

  // An injected code comes back to the caller unchanged, whereas a text that was read but is empty
  // gives 0x80000072.
  agreements->failures()[AgreementOperation::kGetAgreement].FailNth(1, 0x80000045);
  ChangeSettings(2, 0x80000045);
  agreements->SetAgreement({u"ksn", u"", u"block", u"requests-1", u"statistics-1"});
  ChangeSettings(2, 0x80000072);  // an empty agreement text
  network->SetPrivate(true, u"");
  ChangeSettings(2, 0x80000072);  // an empty licence
  // The agreement text is still empty at this point. Getting 0x8000004b rather than 0x80000072
  // shows that on the private network the licence is read and the empty agreement text does not
  // decide the result.
  network->failures()[NetworkOperation::kEula].FailNth(1, 0x8000004b);
  ChangeSettings(2, 0x8000004b);
  network->failures()[NetworkOperation::kStatus].FailNth(1, 0x80000046);
  ChangeSettings(2, 0x80000046);
  narrow_text_t patch;
  EXPECT_EQ(controller->OnPatchInstall(initiator.get(), 0, wide_text_t(u""), &patch), 0x80000072u);
  {
    // The text and the initiator are valid, so the session lookup for this process is the one
    // thing that can fail. The test asks for a failure without fixing its code.
    refhost::rpc::FailSession(4711, ERROR_ACCESS_DENIED);
    const SimulatedCall call(4711);
    EXPECT_TRUE(yzo::Failed(controller->OnUserInstallPatch(initiator.get(), 0, wide_text_t(u"t"), &patch)));
  }
  // The checker failing at a connection asks nothing.
  agreements->failures()[AgreementOperation::kCheck].FailNth(1, 0x80010105);
  Connect();
  EXPECT_TRUE(tray2->ShownRequests().empty());
  EXPECT_TRUE(tray3->ShownRequests().empty());
  EXPECT_TRUE(host.tracer().Contains(
      "[product::facade::tray::ZunAgreementEventsController::CheckZunAgreementAtStartup::ZunAgreementChecker::"
      "ZunAgreementChecker]: failed get IZunAgreementChecker"));
  // Nothing was stored: a verdict for any id finds an empty queue.
  EXPECT_EQ(Answer("any", Verdict::Accepted), 0x80000072u);
  // An empty queue and an unknown id give the same code, 0x80000072, so the trace is what tells
  // the two cases apart.
  EXPECT_TRUE(host.tracer().Contains(
      "[product::facade::tray::ZunAgreementEventsController::ExtractRequest]: unexpected empty request queue"));
}

// Carrying out a verdict has an order: the choices are confirmed first, then the initiator is
// called. Each part of this test breaks one of these steps and checks that the trays are told or
// the request is dropped regardless.
TEST_F(Consent, AVerdictThatCannotBeCarriedOutStillEndsTheRequest) {
  // The initiator left: the trays are told, the tray's verdict gives 0x8000004c; the settings
  // change was confirmed before.
  std::string id = ChangeSettings(2);
  As<IZunAgreementAcceptEventsSubscription>(controller.get())->Unsubscribe(initiator.get());
  EXPECT_EQ(Answer(id, Verdict::Accepted), 0x8000004cu);
  EXPECT_EQ(tray3->Completed(), std::vector<std::string>{id});
  EXPECT_EQ(agreements->Confirmed().size(), 1u);
  EXPECT_TRUE(host.tracer().Contains(" is not found, is it dead?"));
  // The code changes from 0x8000004c to 0x80000072 for the same id, which shows that the failed
  // delivery did remove the request.
  EXPECT_EQ(Answer(id, Verdict::Accepted), 0x80000072u) << "dropped all the same";

  // The initiator's callback fails.
  ASSERT_EQ(As<IZunAgreementAcceptEventsSubscription>(controller.get())->Subscribe(initiator.get()), 0u);
  // This is the value the fake returns from its callback. The controller hands it on to the tray
  // that gave the verdict.
  initiator->answer = 0x80000045;
  id = ChangeSettings(2);
  EXPECT_EQ(Answer(id, Verdict::Accepted), 0x80000045u);
  EXPECT_TRUE(host.tracer().Contains(" callback failed"));
  EXPECT_TRUE(host.tracer().Contains("dropping " + id));

  // The checker refuses the confirmation: the initiator is not reached.
  initiator->answer = 0;
  agreements->failures()[AgreementOperation::kConfirm].FailNth(1, 0x80000046);
  id = ChangeSettings(2);
  // The initiator has already been called for the previous request, so its record is compared with
  // a count taken here and not with zero.
  const auto before = initiator->Results().size();
  EXPECT_EQ(Answer(id, Verdict::Accepted), 0x80000046u);
  EXPECT_EQ(initiator->Results().size(), before);
  EXPECT_EQ(tray2->Completed().back(), id);
}

TEST_F(Consent, ACallIntoTheControllerFromInsideItsOwnCallFailsInsteadOfWaiting) {
  // A tray answering on the thread that shows it the request.
  yzo::result_t inside = 0;
  // The tray is called on the requesting thread while the controller still holds its lock. Waiting
  // for that lock here would never end, so the inner answer must return 0x8000006a at once and
  // leave the request stored.
  tray2->onRequest = [&](const std::string& id) { inside = Answer(id, Verdict::Accepted); };
  const std::string id = ChangeSettings(2);
  EXPECT_EQ(inside, 0x8000006au);
  // The callback refers to local variables and would run again for the next request, so it is
  // removed as soon as it has served.
  tray2->onRequest = nullptr;
  EXPECT_TRUE(initiator->Results().empty()) << "the request is still pending";

  // An initiator asking again from inside its verdict.
  yzo::result_t again = 0;
  // The lock is also held while a verdict is delivered. The new request is refused with
  // 0x8000006a, but the verdict being delivered still succeeds.
  initiator->onResult = [&] {
    narrow_text_t next;
    again = controller->OnUserChangeSettings(1, 2, initiator.get(), &next);
  };
  EXPECT_EQ(Answer(id, Verdict::Accepted), 0u);
  EXPECT_EQ(again, 0x8000006au);
  initiator->onResult = nullptr;

  // An answer from another thread waits for the lock and is taken once the request call returned.
  std::thread answering;
  // The verdict above has already reached the initiator. A signal left over from it could let the
  // wait below return before the new verdict arrives.
  initiator->resultEvent.Reset();
  tray2->onRequest = [&](const std::string& shown) {
    // The thread takes its own copy of the id, because the reference is only good during the
    // callback. Its answer blocks until ChangeSettings has released the lock.
    answering = std::thread([this, shown] { Answer(shown, Verdict::Discarded); });
  };
  const std::string later = ChangeSettings(2);
  tray2->onRequest = nullptr;
  ASSERT_TRUE(initiator->resultEvent.Wait());
  answering.join();
  EXPECT_EQ(initiator->Results().back(), (ConsentInitiator::Result{later, Verdict::Discarded}));
}

// Viewing stores no request and yields no id. The text goes to the given session with a flag that
// tells whether it is the private network's licence.
TEST_F(Consent, TheAgreementViewGoesToOneSessionWithoutARequest) {
  ASSERT_EQ(controller->ViewZunEula(77, 3), 0u);
  EXPECT_EQ(tray3->Views(), (std::vector<ConsentTray::View>{{77, false, kText}}));
  EXPECT_TRUE(tray2->Views().empty());
  network->SetPrivate(true, kEula);
  ASSERT_EQ(controller->ViewZunEula(78, 2), 0u);
  EXPECT_EQ(tray2->Views(), (std::vector<ConsentTray::View>{{78, true, kEula}}));
  // Both texts are read, whichever is shown.
  agreements->failures()[AgreementOperation::kGetAgreement].FailNth(1, 0x80000045);
  // The network is private by now, so the text that fails is not the one that would have been
  // shown, and the view fails nevertheless.
  EXPECT_EQ(controller->ViewZunEula(1, 2), 0x80000045u);
  network->failures()[NetworkOperation::kStatus].FailNth(1, 0x80000046);
  EXPECT_EQ(controller->ViewZunEula(1, 2), 0x80000046u);
  EXPECT_EQ(tray2->Views().size(), 1u);
  EXPECT_TRUE(tray2->ShownRequests().empty());
}

// Destroying the controller with requests pending leaves a trace, but neither initiator nor trays
// hear of it. The unsubscribing is done by hand because TearDown skips it for a null controller.
TEST_F(Consent, PendingRequestsGoWithTheControllerUntold) {
  ChangeSettings(2);
  PatchInstall(u"patch");
  As<IZunAgreementAcceptEventsSubscription>(controller.get())->Unsubscribe(initiator.get());
  {
    const auto trays = As<IZunEventsSubscription>(controller.get());
    for (auto* tray : {tray2.get(), tray3.get()}) EXPECT_EQ(trays->Unsubscribe(tray), 0u);
  }
  controller = nullptr;
  EXPECT_TRUE(Traced(500,
                     "[product::facade::tray::ZunAgreementEventsController::~ZunAgreementEventsController]: found "
                     "unprocessed requests"));
  EXPECT_TRUE(initiator->Results().empty());
  EXPECT_TRUE(tray2->Completed().empty());
  Connect();  // the controller's sink is gone from the tray state
  // This test makes no other connection, so a count of zero proves that the one above did not
  // reach the checker.
  EXPECT_EQ(agreements->failures()[AgreementOperation::kCheck].Calls(), 0u);
}

TEST_F(Consent, WithoutTheTrayStateTheControllerIsNotMade) {
  host.locator().Absent(ITrayStateEventSubscription::iid);
  // The second pair of parentheses keeps the comma between the template arguments from being read
  // as a separator of macro arguments.
  EXPECT_FALSE((Create<ZunAgreementEventsController, IZunAgreementRequest>()));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  host.locator().Normal(ITrayStateEventSubscription::iid);
}

TEST(ZunConsentRecords, VerdictTextsAndTheChoiceVectorsGrowth) {
  EXPECT_EQ(ToString(ZunAgreementAcceptVerdict::DoNotChange), "DoNotChange");
  EXPECT_EQ(ToString(ZunAgreementAcceptVerdict::Accepted), "Accepted");
  EXPECT_EQ(ToString(ZunAgreementAcceptVerdict::Discarded), "Discarded");
  // A value with a name of its own gives just that name. Any other value lists the names whose
  // bits it contains: 3 is 1 | 2 and also contains 0, so all three appear, while 4 contains only
  // the zero value DoNotChange.
  EXPECT_EQ(ToString(static_cast<ZunAgreementAcceptVerdict>(3)), "DoNotChange|Accepted|Discarded");
  EXPECT_EQ(ToString(static_cast<ZunAgreementAcceptVerdict>(4)), "DoNotChange");

  yzo::types::vector_t<ZunServiceChoice> choices;
  std::vector<std::uint32_t> capacities;
  // The capacity is noted after each insertion. It starts at 4 and doubles when full, so the fifth
  // element raises it to 8 and the ninth to 16.
  for (std::uint32_t i = 0; i < 9; ++i) {
    ZunServiceChoice choice{i, u"a long agreement id that is not inline", i % 3};
    choices.push_back(std::move(choice));
    EXPECT_TRUE(choice.agreementId.empty()) << "moved with its allocator";
    capacities.push_back(choices.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<std::uint32_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
  // The elements have been moved to new storage at the fifth and ninth insertion, so their
  // contents are checked afterwards. Element 5 must still hold 5 % 3 = 2.
  EXPECT_EQ(choices[8].agreementId, u"a long agreement id that is not inline");
  EXPECT_EQ(choices[5].accepted, 2u);
}

}  // namespace
