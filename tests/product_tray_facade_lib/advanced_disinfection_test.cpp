/*
 * Exercises a requester that puts one question to every subscribed tray and holds the asking
 * thread until a tray answers or the last one leaves. The ask runs on a thread of its own, while
 * the test's thread plays the tray processes, each call made under a simulated process id. A test
 * that acts on a running ask first waits for the tray's event, since before that the ask may not
 * have begun. With no tray subscribed the ask returns at once, which the application history test
 * uses to look at the traces alone.
 */
#include "product_tray_facade_lib/advanced_disinfection_request_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "fixtures/wait_probe.h"
#include "host/product/app_history.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
using refhost::rpc::SimulatedCall;

// The answer of an ask that has no tray left to wait for: none was subscribed, or the last one
// unsubscribed.
constexpr yzo::result_t kCancelled = 0x80000051;
// The answer to a second ask while one is running, and to a response from a process that never
// subscribed.
constexpr yzo::result_t kFailedCheck = 0x80000072;

// A tray of one process: tells when an ask reached it and counts the finished calls.
class Tray final : public refhost::HostObject<IAskAdvancedDisinfectionEvents> {
 public:
  // The path and the count are written before the event is set, so a thread woken by the event may
  // read both. The failure code returned here does not end the ask: the tests still get their
  // result from a later response.
  yzo::result_t OnAskAdvancedDisinfection(const AdvancedDisinfectionRequest& request) override {
    path = std::u16string(request.applicationPath.data(), request.applicationPath.size());
    ++asked;
    askedEvent.Set();
    if (onAsk) onAsk();
    return 0x80000046;
  }
  yzo::result_t OnAskAdvancedDisinfectionFinished() override {
    ++finished;
    return 0;
  }
  std::atomic<int> asked{0};
  std::atomic<int> finished{0};
  // A plain string without a lock, to be read only after askedEvent has been waited for.
  std::u16string path;
  fixtures::Event askedEvent;
  // Has to be set before the ask starts, because the callback reads it without a lock. It runs
  // inside the callback, after the event is set.
  std::function<void()> onAsk;
};

struct AskResult {
  yzo::result_t result = 0;
  bool applyToAll = false;
};

// The requester and the subscription are two interfaces of the same object, so a subscription made
// through one is seen by an ask through the other.
class Disinfection : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    requester = Create<AdvancedDisinfectionRequester, IAskAdvancedDisinfection>();
    ASSERT_TRUE(requester) << std::hex << lastResult;
    subscription = As<IAskAdvancedDisinfectionEventsSubscription>(requester.get());
    request.applicationPath = u"C:\\app.exe";
    request.processId = 4242;
    request.source = u"scanner";
  }
  yzo::result_t SubscribeFrom(DWORD pid, Tray* tray) {
    // The simulated caller lasts until the function returns, so the whole call runs under this
    // process id, by which the requester tells its subscribers apart.
    const SimulatedCall call(pid);
    return subscription->Subscribe(tray);
  }
  yzo::result_t UnsubscribeFrom(DWORD pid, Tray* tray) {
    const SimulatedCall call(pid);
    return subscription->Unsubscribe(tray);
  }
  yzo::result_t RespondFrom(DWORD pid, std::int32_t answer, bool applyToAll) {
    const SimulatedCall call(pid);
    return requester->ResponseToAskAdvancedDisinfectionRequest(answer, applyToAll);
  }
  // The ask on a thread of its own; the future is ready when it returned.
  std::future<AskResult> AskAsync() {
    // The thread gets its own reference and its own copy of the request, so a test may change the
    // fixture's request meanwhile. A future from std::async waits in its destructor, so a test has
    // to bring the ask to its end.
    auto target = requester;
    const AdvancedDisinfectionRequest copy = request;
    return std::async(std::launch::async, [target, copy] {
      AskResult r;
      r.result = target->AskAdvancedDisinfection(copy, &r.applyToAll);
      return r;
    });
  }
  static bool Ready(std::future<AskResult>& ask) {
    return ask.wait_for(std::chrono::milliseconds(fixtures::kWatchdogMs)) == std::future_status::ready;
  }

  yzo::intrusive_ptr<IAskAdvancedDisinfection> requester;
  yzo::intrusive_ptr<IAskAdvancedDisinfectionEventsSubscription> subscription;
  AdvancedDisinfectionRequest request;
};

TEST_F(Disinfection, WithoutTraysTheAskIsCancelledAtOnceAndAResponseHasNothingToEnd) {
  // Starts as true so that the requester's reset to false can be seen.
  bool applyToAll = true;
  EXPECT_EQ(requester->AskAdvancedDisinfection(request, &applyToAll), kCancelled);
  EXPECT_FALSE(applyToAll);
  // A subscribed process may respond only once an ask has found a subscriber.
  const auto tray = refhost::Make<Tray>();
  ASSERT_EQ(SubscribeFrom(101, tray.get()), 0u);
  // Being subscribed is not enough: with no ask running there is nothing to answer, and the
  // response fails with a trace.
  EXPECT_TRUE(yzo::Failed(RespondFrom(101, 3, true)));
  bool traced = false;
  for (const auto& line : TracesAt(300))
    traced |= line.find("CheckSubscriberResponse: Cant set AdAsket event") != std::string::npos;
  EXPECT_TRUE(traced);
  EXPECT_EQ(tray->asked, 0);
  EXPECT_EQ(UnsubscribeFrom(101, tray.get()), 0u);
  EXPECT_EQ(UnsubscribeFrom(101, tray.get()), 0x8000004cu);
}

TEST_F(Disinfection, TheFirstProcessToRespondDecidesForAllTrays) {
  const auto first = refhost::Make<Tray>();
  const auto second = refhost::Make<Tray>();
  ASSERT_EQ(SubscribeFrom(101, first.get()), 0u);
  ASSERT_EQ(SubscribeFrom(202, second.get()), 0u);
  auto ask = AskAsync();
  ASSERT_TRUE(first->askedEvent.Wait());
  ASSERT_TRUE(second->askedEvent.Wait());
  EXPECT_EQ(first->path, u"C:\\app.exe");

  // Meanwhile a second ask is refused at once, and a process that never subscribed is not heard.
  bool applyToAll = false;
  // Refused without reaching the trays, which is why the first tray's count is still 1 at the end.
  EXPECT_EQ(requester->AskAdvancedDisinfection(request, &applyToAll), kFailedCheck);
  EXPECT_EQ(RespondFrom(303, 9, false), kFailedCheck);
  // A wait of zero only looks at the state: the answer of process 303 has not ended the ask.
  EXPECT_EQ(ask.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  // The answer 5 becomes the result of the ask as it is, and applyToAll goes along with it. Both
  // trays hear that the ask has finished, not just the one that answered.
  EXPECT_EQ(RespondFrom(202, 5, true), 0u);
  ASSERT_TRUE(Ready(ask));
  const AskResult result = ask.get();
  EXPECT_EQ(result.result, 5u);
  EXPECT_TRUE(result.applyToAll);
  EXPECT_EQ(first->finished, 1);
  EXPECT_EQ(second->finished, 1);
  EXPECT_EQ(first->asked, 1);
  EXPECT_EQ(UnsubscribeFrom(101, first.get()), 0u);
  EXPECT_EQ(UnsubscribeFrom(202, second.get()), 0u);
  // Only the test's own reference is left, so unsubscribing made the requester drop its own.
  EXPECT_EQ(first->RefCount(), 1u);
}

TEST_F(Disinfection, ATrayThatSubscribesDuringTheAskGetsItAndMayAnswer) {
  const auto early = refhost::Make<Tray>();
  ASSERT_EQ(SubscribeFrom(101, early.get()), 0u);
  auto ask = AskAsync();
  ASSERT_TRUE(early->askedEvent.Wait());
  const auto late = refhost::Make<Tray>();
  ASSERT_EQ(SubscribeFrom(202, late.get()), 0u);
  EXPECT_EQ(late->asked, 1);  // delivered inside Subscribe
  // Zero is an answer like the others and comes back as the result, distinct from a cancelled ask.
  EXPECT_EQ(RespondFrom(202, 0, false), 0u);
  ASSERT_TRUE(Ready(ask));
  EXPECT_EQ(ask.get().result, 0u);
  EXPECT_EQ(UnsubscribeFrom(101, early.get()), 0u);
  EXPECT_EQ(UnsubscribeFrom(202, late.get()), 0u);
}

TEST_F(Disinfection, TheLastTrayLeavingCancelsTheAsk) {
  const auto tray = refhost::Make<Tray>();
  ASSERT_EQ(SubscribeFrom(101, tray.get()), 0u);
  auto ask = AskAsync();
  ASSERT_TRUE(tray->askedEvent.Wait());
  // Nobody responds here, so leaving is what wakes the asking thread.
  EXPECT_EQ(UnsubscribeFrom(101, tray.get()), 0u);
  ASSERT_TRUE(Ready(ask));
  const AskResult result = ask.get();
  EXPECT_EQ(result.result, kCancelled);
  EXPECT_FALSE(result.applyToAll);
  EXPECT_EQ(tray->finished, 0);  // it had left
  // The next ask starts afresh.
  EXPECT_EQ(requester->AskAdvancedDisinfection(request, nullptr), kCancelled);
}

TEST_F(Disinfection, ATrayMayAnswerFromInsideTheAsk) {
  const auto tray = refhost::Make<Tray>();
  ASSERT_EQ(SubscribeFrom(101, tray.get()), 0u);
  // The response arrives before the callback has returned. The requester therefore has to accept
  // answers from the moment it calls its trays, and must not hold anything a response would wait
  // for.
  tray->onAsk = [&] { RespondFrom(101, 7, false); };
  auto ask = AskAsync();
  ASSERT_TRUE(Ready(ask));
  EXPECT_EQ(ask.get().result, 7u);
  EXPECT_EQ(tray->finished, 1);
  EXPECT_EQ(UnsubscribeFrom(101, tray.get()), 0u);
}

TEST_F(Disinfection, BehaviourDetectionAsksTraceTheApplicationHistory) {
  const auto services = refhost::Make<refhost::AppHistoryServices>();
  services->RegisterAt(host.locator());
  // With an empty first text the other two are shown, joined by an arrow if both are there:
  // a.exe->b.exe. With a first text, as in reg, the others are left out. The item "lost" gives no
  // line, and the last one has only its number and a space.
  services->SetItems({{4, 1, {u"", u"a.exe", u"b.exe"}},
                      {6, 2, {u"reg", u"x", u"y"}},
                      {1, 3, {u"", u"file", u""}},
                      {2, 4, {u"", u"lost", u""}, true},
                      {3, 5, {u"", u"", u""}, false, true}});
  request.source = u"behavior_detection";
  EXPECT_EQ(requester->AskAdvancedDisinfection(request, nullptr), kCancelled);
  ASSERT_EQ(services->Queries().size(), 1u);
  const auto query = services->Queries()[0];
  EXPECT_EQ(query.processId, 4242u);
  EXPECT_EQ(query.path, u"C:\\app.exe");
  EXPECT_EQ(query.kinds, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(query.flags, 1u);
  // The process id is added to a fixed base: 4242 is 0x1092, which gives 0x5000001092.
  EXPECT_EQ(query.historyKey, 0x5000000000ull + 4242);
  const std::vector<std::string> expected = {
      "Application History Begin", "4 a.exe->b.exe", "6 reg", "1 file", "3 ", "App History End"};
  std::vector<std::string> lines;
  for (const auto& line : TracesAt(800)) lines.push_back(line);
  EXPECT_EQ(lines, expected);

  // A failing service only shortens the trace; another source asks nothing.
  host.tracer().Clear();
  services->failures()[refhost::AppHistoryServices::Step::kCount].FailAll(0x80000046);
  EXPECT_EQ(requester->AskAdvancedDisinfection(request, nullptr), kCancelled);
  EXPECT_EQ(TracesAt(800), (std::vector<std::string>{"Application History Begin", "App History End"}));
  // Only the capital letter differs, so the source is compared by case. The two queries counted
  // below are those of the first ask and of the failing one.
  request.source = u"Behavior_detection";
  EXPECT_EQ(requester->AskAdvancedDisinfection(request, nullptr), kCancelled);
  EXPECT_EQ(services->Queries().size(), 2u);
}

}  // namespace
