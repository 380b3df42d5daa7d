// The consent controller through the real DLL: each kind of consent request reaches the trays it
// is meant for and the verdict a tray sends from a thread of its own reaches the client that asked
// (or the agreement checker); a tray connecting through the module's tray state starts the
// start-up check.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contracts/tray_state.h"
#include "contracts/zun_agreement.h"
#include "fixtures/wait_probe.h"
#include "fixtures/zun_consent_sinks.h"
#include "host/framework/host_allocator.h"
#include "host/product/zun_agreement_service.h"
#include "host/product/zun_reputation_services.h"
#include "host/windows/rpc_simulation.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::tray;
using fixtures::ConsentInitiator;
using fixtures::ConsentTray;
using refhost::rpc::SimulatedCall;
using Choice = refhost::ZunAgreementService::Choice;
using Kind = ZunAgreementRequestKind;
using Verdict = ZunAgreementAcceptVerdict;

constexpr yzo::clsid_t kController = 0x8c57c2ee, kTrayState = 0x313a0f49;
// The two ids stand for processes of sessions 2 and 3. SetUp registers that mapping, and a
// SimulatedCall with one of them makes a call look as if it came from that process.
constexpr DWORD kPid2 = 5102, kPid3 = 5103;

// Two trays, one in each session, and one initiator share a single controller. The services and
// trays record what reaches them for the whole test, so checks either count from a baseline or
// look at the newest entry.
class ConsentRoad : public ModuleClassTest {
 protected:
  // The order matters. The controller subscribes a sink to the tray state while it is being
  // created, so the module's own tray state has to exist and be in the locator under its
  // subscription interface before the controller is made. The sessions come first because the
  // subscriptions below are made as calls from those processes.
  void SetUp() override {
    refhost::rpc::SetSession(kPid2, 2);
    refhost::rpc::SetSession(kPid3, 3);
    agreements->SetAgreement({u"ksn", u"the agreement", u"block", u"requests-9", u"statistics-9"});
    network->SetPrivate(false, u"the private terms");
    // One object serves as both provider and checker. Each cast picks the interface that belongs
    // to the id it is registered under.
    host.locator().Register(IZunAgreementProvider::iid, static_cast<IZunAgreementProvider*>(agreements.get()));
    host.locator().Register(IZunAgreementChecker::iid, static_cast<IZunAgreementChecker*>(agreements.get()));
    host.locator().Register(IZunNetworkInfoProvider::iid, network.get());
    trayState = Create<ITrayStateProvider>(kTrayState);
    ASSERT_TRUE(trayState) << std::hex << lastResult;
    host.locator().Register(ITrayStateEventSubscription::iid, trayState.get());
    controller = Create<IZunAgreementRequest>(kController);
    ASSERT_TRUE(controller) << std::hex << lastResult;
    // Each tray subscribes inside a simulated call of its own process. That ties tray2 to session
    // 2 and tray3 to session 3, which the cases meant for a single session depend on.
    for (auto [tray, pid] : {std::pair{tray2.get(), kPid2}, std::pair{tray3.get(), kPid3}}) {
      const SimulatedCall call(pid);
      ASSERT_EQ(As<IZunEventsSubscription>(controller.get())->Subscribe(tray), 0u);
    }
    ASSERT_EQ(As<IZunAgreementAcceptEventsSubscription>(controller.get())->Subscribe(initiator.get()), 0u);
  }
  // Undoes SetUp in reverse. The trays unsubscribe under the same process ids they subscribed
  // with, so the sessions are cleared last. The controller goes before the tray state, because its
  // teardown unsubscribes its sink there. The check for null covers a SetUp that stopped before
  // the controller existed.
  void Release() override {
    if (controller) {
      for (auto [tray, pid] : {std::pair{tray2.get(), kPid2}, std::pair{tray3.get(), kPid3}}) {
        const SimulatedCall call(pid);
        EXPECT_EQ(As<IZunEventsSubscription>(controller.get())->Unsubscribe(tray), 0u);
      }
      EXPECT_EQ(As<IZunAgreementAcceptEventsSubscription>(controller.get())->Unsubscribe(initiator.get()), 0u);
    }
    controller = nullptr;
    host.locator().Unregister(ITrayStateEventSubscription::iid);
    trayState = nullptr;
    refhost::rpc::ClearSessions();
  }

  // A tray's verdict, sent from a thread of its own as a tray's inter-process call would come;
  // false when it did not return within the watchdog's time.
  bool AnswerFromTray(const std::string& id, Verdict verdict, yzo::result_t* result) {
    // Shared with the thread, since after a timeout this function returns while the call may still
    // be running and may yet write its result. The starting value is not 0, so a call that never
    // came back cannot pass for a success.
    auto answer = std::make_shared<yzo::result_t>(0x80000040);
    // The lambda copies this reference, which keeps the controller alive for as long as the call
    // runs.
    const refhost::Ref<IZunAgreementAcceptEvents> input = As<IZunAgreementAcceptEvents>(controller.get());
    const bool returned = fixtures::FinishesInTime([input, answer, id, verdict] {
      // The verdict comes as a call from session 2 whichever tray was shown the request; a request
      // shown in session 3 alone is ended by it too.
      const SimulatedCall call(kPid2);
      *answer = input->OnZunAgreementAcceptResult(narrow_text_t(id.c_str()), verdict);
    });
    *result = *answer;
    return returned;
  }

  refhost::Ref<refhost::ZunAgreementService> agreements = refhost::Make<refhost::ZunAgreementService>();
  refhost::Ref<refhost::ZunNetworkInfoProvider> network = refhost::Make<refhost::ZunNetworkInfoProvider>();
  refhost::Ref<ITrayStateProvider> trayState;
  refhost::Ref<IZunAgreementRequest> controller;
  // The number in each name is the session the tray subscribes from.
  refhost::Ref<ConsentTray> tray2 = refhost::Make<ConsentTray>();
  refhost::Ref<ConsentTray> tray3 = refhost::Make<ConsentTray>();
  refhost::Ref<ConsentInitiator> initiator = refhost::Make<ConsentInitiator>();
};

// Runs the same round trip for every row of the table: ask, compare what the trays were shown,
// answer from another thread, then check the initiator, both trays and the agreement service.
TEST_F(ConsentRoad, EachClientRequestKindReachesItsTraysAndTheVerdictItsInitiator) {
  struct Case {
    const char* name;
    bool privateNetwork;
    // Makes the request on the controller, with the initiator as the asking client, and receives
    // the new request's id through the last argument.
    std::function<yzo::result_t(IZunAgreementRequest*, IZunAgreementAcceptEvents*, narrow_text_t*)> ask;
    ConsentTray::Shown shown;  // without the id
    bool inSession2, inSession3;
    // The batches this case's verdict adds to what the agreement service has had confirmed; empty
    // when the verdict must add nothing.
    std::vector<std::vector<Choice>> confirmed;
  };
  // One batch naming both ids given to SetAgreement in SetUp, each with 2 as its last value. A
  // discarded verdict in the start-up test below gives 0 in the same place.
  const std::vector<std::vector<Choice>> unchanged = {{{0, u"requests-9", 2}, {1, u"statistics-9", 2}}};
  // In the settings cases the first argument comes back as the first field shown and the second
  // picks the session: (31, 3) shows 31 to tray3 alone. The last field shown is 1 on the private
  // network, and for patches it repeats the number passed with the request. Just the settings
  // change outside the private network leads to a confirmation; accepting private terms or a patch
  // adds none.
  const Case cases[] = {
      {"settings change",
       false,
       [](auto* c, auto* i, auto* id) { return c->OnUserChangeSettings(31, 3, i, id); },
       {31, "", u"the agreement", Kind::UserChangeSettings, 0},
       false,
       true,
       unchanged},
      {"settings change on the private network",
       true,
       [](auto* c, auto* i, auto* id) { return c->OnUserChangeSettings(32, 2, i, id); },
       {32, "", u"the private terms", Kind::UserChangeSettings, 1},
       true,
       false,
       {}},
      {"patch for every session",
       false,
       [](auto* c, auto* i, auto* id) { return c->OnPatchInstall(i, 1, wide_text_t(u"patch terms"), id); },
       {0, "", u"patch terms", Kind::PatchInstallation, 1},
       true,
       true,
       {}},
      {"patch for a session",
       false,
       [](auto* c, auto* i, auto* id) { return c->OnUserInstallPatchBySession(2, i, 0, wide_text_t(u"p2"), id); },
       {0, "", u"p2", Kind::PatchInstallation, 0},
       true,
       false,
       {}},
      {"patch for the calling client's session",
       false,
       [](auto* c, auto* i, auto* id) {
         // No session is passed here, so it has to come from the caller: kPid3 belongs to session
         // 3. The simulated call must stay in scope until the request has returned.
         const SimulatedCall call(kPid3);
         return c->OnUserInstallPatch(i, 0, wide_text_t(u"p3"), id);
       },
       {0, "", u"p3", Kind::PatchInstallation, 0},
       false,
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for every case, as the network service is shared and would otherwise keep the
    // previous case's answer.
    network->SetPrivate(c.privateNetwork, u"the private terms");
    // The trays and the service keep their records across cases, so the growth is measured from
    // here.
    const auto confirmedBefore = agreements->Confirmed();
    const auto shown2 = tray2->ShownRequests().size(), shown3 = tray3->ShownRequests().size();
    narrow_text_t requestId;
    ASSERT_EQ(c.ask(controller.get(), initiator.get(), &requestId), 0u);
    const std::string id = requestId.c_str();
    ASSERT_EQ(id.size(), 36u);
    // The id is made at run time, so the table leaves it empty and it is filled in before the
    // comparison.
    ConsentTray::Shown expected = c.shown;
    expected.id = id;
    ASSERT_EQ(tray2->ShownRequests().size(), shown2 + (c.inSession2 ? 1 : 0));
    ASSERT_EQ(tray3->ShownRequests().size(), shown3 + (c.inSession3 ? 1 : 0));
    // For a request meant for both sessions the content is compared at tray2, while tray3 is
    // checked by its count above.
    EXPECT_EQ((c.inSession2 ? tray2 : tray3)->ShownRequests().back(), expected);

    // Reset before the verdict is sent; otherwise the signal left by the previous case would
    // satisfy the wait below at once.
    initiator->resultEvent.Reset();
    yzo::result_t result = 0;
    ASSERT_TRUE(AnswerFromTray(id, Verdict::Accepted, &result)) << "the verdict hung";
    EXPECT_EQ(result, 0u);
    ASSERT_TRUE(initiator->resultEvent.Wait());
    EXPECT_EQ(initiator->Results().back(), (ConsentInitiator::Result{id, Verdict::Accepted}));
    // Both trays learn that the request is over, including one that was never shown it.
    EXPECT_EQ(tray2->Completed().back(), id);
    EXPECT_EQ(tray3->Completed().back(), id);
    auto confirmed = confirmedBefore;
    confirmed.insert(confirmed.end(), c.confirmed.begin(), c.confirmed.end());
    EXPECT_EQ(agreements->Confirmed(), confirmed);
  }
}

TEST_F(ConsentRoad, ATrayConnectingStartsTheStartupCheckAndItsVerdictIsConfirmed) {
  // The tray sets its state on a thread of its own.
  const refhost::Ref<ITrayStateProvider> state = trayState;
  // Connects as a process of session 3 and gives false if SetState does not return in time. The
  // copied reference keeps the tray state alive for a thread that is late.
  const auto connect = [state] {
    return fixtures::FinishesInTime([state] {
      const SimulatedCall call(kPid3);
      const ETrayState connected = eConnected;
      state->SetState(&connected);
    });
  };
  ASSERT_TRUE(connect());
  ASSERT_EQ(tray2->ShownRequests().size(), 1u);
  const ConsentTray::Shown shown = tray2->ShownRequests()[0];
  // The id cannot be known beforehand, so it is taken from the request itself and the other fields
  // are what this compares. The same value then checks tray3, which must have received the same
  // id.
  EXPECT_EQ(shown, (ConsentTray::Shown{0, shown.id, u"the agreement", Kind::CleanSetup, 0}));
  EXPECT_EQ(tray3->ShownRequests(), std::vector<ConsentTray::Shown>{shown}) << "every session";
  ASSERT_TRUE(connect());
  EXPECT_EQ(tray3->ShownRequests(), (std::vector<ConsentTray::Shown>{shown, shown})) << "the same request again";

  yzo::result_t result = 0;
  // Discarding is a choice as well: it is confirmed with 0 for both ids. No client asked for this
  // check, so the initiator must hear nothing.
  ASSERT_TRUE(AnswerFromTray(shown.id, Verdict::Discarded, &result));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(agreements->Confirmed(),
            (std::vector<std::vector<Choice>>{{{0, u"requests-9", 0}, {1, u"statistics-9", 0}}}));
  EXPECT_EQ(tray2->Completed(), std::vector<std::string>{shown.id});
  EXPECT_TRUE(initiator->Results().empty());
  ASSERT_TRUE(AnswerFromTray(shown.id, Verdict::Accepted, &result));
  EXPECT_EQ(result, 0x80000072u) << "the first verdict ended it";

  // The user has chosen for this agreement: nothing more to ask.
  ASSERT_TRUE(connect());
  // Still the two showings from the first two connections; the third added none.
  EXPECT_EQ(tray3->ShownRequests().size(), 2u);
  // A new agreement is asked for as changed.
  agreements->SetAgreement({u"ksn", u"the new agreement", u"block", u"requests-10", u"statistics-10"});
  ASSERT_TRUE(connect());
  ASSERT_EQ(tray3->ShownRequests().size(), 3u);
  EXPECT_EQ(tray3->ShownRequests().back().kind, Kind::AgreementChanged);
  EXPECT_TRUE(Traced(600, "- ZUN agreement has changed. Show ZUN agreement approval dialog"));
}

TEST_F(ConsentRoad, ATrayAnsweringInsideTheRequestOnItsThreadGetsACodeNotADeadlock) {
  // Starts as 0, so the check for the refusal code below also fails if the callback never ran.
  auto inside = std::make_shared<yzo::result_t>(0);
  const refhost::Ref<IZunAgreementAcceptEvents> input = As<IZunAgreementAcceptEvents>(controller.get());
  // Runs while the controller is still delivering the request to tray2, on the same thread that
  // made the request.
  tray2->onRequest = [input, inside](const std::string& id) {
    *inside = input->OnZunAgreementAcceptResult(narrow_text_t(id.c_str()), Verdict::Accepted);
  };
  // Shared for the same reason as the answer in AnswerFromTray: a thread that hangs may outlive
  // this test's locals.
  auto id = std::make_shared<narrow_text_t>();
  const refhost::Ref<IZunAgreementRequest> requests = controller;
  const refhost::Ref<IZunAgreementAcceptEvents> by = initiator;
  ASSERT_TRUE(fixtures::FinishesInTime([requests, by, id] {
    requests->OnUserChangeSettings(1, 2, by.get(), id.get());
  })) << "the controller waited for itself";
  // The callback holds a reference to the controller. Left in place, it would let tray2 keep the
  // controller alive past Release.
  tray2->onRequest = nullptr;
  EXPECT_EQ(*inside, 0x8000006au);
  EXPECT_TRUE(initiator->Results().empty());
  yzo::result_t result = 0;
  // The refused verdict did not use up the request: the same id is still accepted from another
  // thread, and the initiator then gets its single result.
  ASSERT_TRUE(AnswerFromTray(id->c_str(), Verdict::Accepted, &result));
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(initiator->Results().size(), 1u);
}

// A request that this call stored and could not ask is not left pending without an id: the next
// patch call makes a request of its own.
TEST_F(ConsentRoad, ARequestThatCannotBeAskedIsNotLeftPending) {
  const auto allocator = refhost::Make<refhost::Allocator>();
  {
    // The request's copy of the text is the allocator's first block, the copy shown to the trays its second.
    const wide_text_t text(u"the terms of a patch that needs blocks", yzo::abi_v1_allocator(allocator.get()));
    // Armed once the text has its own block, so the count covers the copies made during the
    // request: the first succeeds and the second fails, after the request was stored.
    allocator->failures().FailNth(2);
    narrow_text_t id;
    EXPECT_EQ(controller->OnPatchInstall(initiator.get(), 1, text, &id), 0x80000041u);
    allocator->failures().Stop();
  }
  EXPECT_TRUE(tray2->ShownRequests().empty());
  // The text itself went at the end of the scope above, so a block still alive here would belong
  // to a request that was kept.
  EXPECT_EQ(allocator->LiveBlocks(), 0u) << "the request went with its text";
  narrow_text_t second;
  // Different terms tell a fresh request from a leftover one: the tray must show these, under the
  // id returned here.
  ASSERT_EQ(controller->OnPatchInstall(initiator.get(), 0, wide_text_t(u"other terms"), &second), 0u);
  const auto shown = tray2->ShownRequests();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"other terms");
  EXPECT_EQ(shown[0].id, std::string(second.view()));
}

TEST_F(ConsentRoad, TheAgreementIsViewedInOneSession) {
  // The 9 arrives as the first field of the view and the 2 picks the session, so tray3 gets
  // nothing.
  ASSERT_EQ(controller->ViewZunEula(9, 2), 0u);
  EXPECT_EQ(tray2->Views(), (std::vector<ConsentTray::View>{{9, false, u"the agreement"}}));
  EXPECT_TRUE(tray3->Views().empty());
}

// A tray state that refuses every unsubscription and keeps its subscriber.
class RefusingTrayState final : public refhost::HostObject<ITrayStateEventSubscription> {
 public:
  // While this failure is set, Check gives a code and Unsubscribe returns before it clears the
  // subscriber.
  RefusingTrayState() { unsubscribe.FailAll(0x80000045); }
  yzo::result_t Subscribe(ITrayStateEvent* s) override {
    subscriber = s;
    return 0;
  }
  yzo::result_t Unsubscribe(ITrayStateEvent*) override {
    if (const yzo::result_t code = unsubscribe.Check()) return code;
    subscriber = nullptr;
    return 0;
  }
  refhost::FailurePoint unsubscribe;
  // Holds a reference, so the controller's sink outlives the controller.
  refhost::Ref<ITrayStateEvent> subscriber;
};

class ConsentTeardown : public ModuleClassTest {
 protected:
  // Unsubscribe never cleared the subscriber, so the sink's reference is dropped by hand here.
  void Release() override {
    trayState->subscriber = nullptr;
    host.locator().Unregister(ITrayStateEventSubscription::iid);
  }
  refhost::Ref<RefusingTrayState> trayState = refhost::Make<RefusingTrayState>();
};

// The controller goes although the tray state refused to let its sink go: the sink's next
// connection gets a code instead of reaching the destroyed controller.
TEST_F(ConsentTeardown, ASinkThatTheTrayStateKeptReachesNoDestroyedController) {
  const auto agreements = refhost::Make<refhost::ZunAgreementService>();
  host.locator().Register(IZunAgreementChecker::iid, static_cast<IZunAgreementChecker*>(agreements.get()));
  host.locator().Register(ITrayStateEventSubscription::iid, trayState.get());
  auto controller = Create<IZunAgreementRequest>(kController);
  ASSERT_TRUE(controller) << std::hex << lastResult;
  ASSERT_TRUE(trayState->subscriber);
  // Drops the last reference. The controller's attempt to unsubscribe is refused, which the trace
  // below shows, and its destruction goes on regardless.
  controller = nullptr;
  EXPECT_TRUE(Traced(300, "m_trayState->Unsubscribe(m_traySink)"));
  ASSERT_TRUE(trayState->subscriber) << "the refusing tray state let the sink go";
  EXPECT_EQ(trayState->subscriber->OnConnected(), 0x80000063u);
  // The count covers creation too: neither that nor the late connection asked the checker for
  // anything.
  EXPECT_EQ(agreements->failures()[refhost::ZunAgreementService::Operation::kCheck].Calls(), 0u);
  host.locator().Unregister(IZunAgreementChecker::iid);
}

}  // namespace
