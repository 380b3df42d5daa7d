// The keyboard authorization state provider through the real DLL: a request warms the user
// interface up through the module's own UI warmer, which the host offers as its warmer service, and
// reaches the trays of the first listed session and of the provider's own session; a cancellation
// reaches every tray.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/bad_usb_state.h"
#include "contracts/ui_warmer.h"
#include "host/windows/rpc_simulation.h"
#include "module_fixture.h"

namespace {

using namespace product::facade;
namespace rpc = refhost::rpc;

// Three recording trays subscribe to one provider as if from sessions 5, 7 and the test's own. A
// test sets the host's session list, sends a request or a cancellation, and reads from the tray
// logs who was reached. SetUp registers the warmer in the host's locator, where the provider looks
// for it on a request. The logs grow until Take empties them, so each check must take what its
// step produced before the next step starts.
constexpr yzo::clsid_t kProvider = 0xd1400207;
constexpr yzo::clsid_t kUiWarmer = 0x82fd21f7;

class Tray final : public refhost::HostObject<IBadUsbStateEvents> {
 public:
  // The answer is what both events return, so a tray can play a failing subscriber and still
  // record the call.
  explicit Tray(yzo::result_t answer = 0) : m_answer(answer) {}
  yzo::result_t OnKeyboardAuthorizationRequest(std::uint32_t id, const yzo::types::basic_string_t<char16_t>& instance,
                                               const yzo::types::basic_string_t<char16_t>& description,
                                               const yzo::types::basic_string_t<char16_t>& manufacturer) override {
    // The id is written as one character, so it must lie between 0 and 9: id 3 gives '0' + 3,
    // which is "3".
    std::u16string text = u"request " + std::u16string(1, char16_t(u'0' + id)) + u" ";
    text.append(instance.view()).append(u"|").append(description.view()).append(u"|").append(manufacturer.view());
    log.push_back(text);
    return m_answer;
  }
  yzo::result_t OnKeyboardAuthorizationCancel(std::uint32_t id) override {
    log.push_back(u"cancel " + std::u16string(1, char16_t(u'0' + id)));
    return m_answer;
  }
  // The exchange hands out the log and leaves an empty one behind, so a later Take shows only
  // newer events.
  std::vector<std::u16string> Take() { return std::exchange(log, {}); }
  std::vector<std::u16string> log;

 private:
  yzo::result_t m_answer;
};

class BadUsbRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    DWORD session = 0;
    ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &session));
    ownSession = session;
    warmer = Create<IUiWarmer>(kUiWarmer);
    ASSERT_TRUE(warmer) << std::hex << lastResult;
    host.locator().Register(IUiWarmer::iid, warmer.get());
    // One object stands for the active session's user interface; its BroughtUp count later shows
    // whether a request warmed it up.
    host.activeSessionObjects().SetObjects(1);
    provider = Create<IBadUsbStateProvider>(kProvider);
    ASSERT_TRUE(provider) << std::hex << lastResult;
    // These pids belong to no real process, so the simulation must know their sessions before the
    // trays subscribe. The own tray uses the real pid and needs no entry.
    rpc::SetSession(5001, 5);
    rpc::SetSession(7001, 7);
    SubscribeFrom(5001, fifth.get());
    SubscribeFrom(7001, seventh.get());
    SubscribeFrom(::GetCurrentProcessId(), own.get());
  }
  void Release() override {
    // The provider holds references to the trays and must go before their counts are checked; a
    // count of 1 then means that only the fixture's own reference is left.
    provider.reset();
    host.locator().Unregister(IUiWarmer::iid);
    warmer.reset();
    rpc::ClearSessions();
    for (Tray* tray : {fifth.get(), seventh.get(), own.get()}) EXPECT_EQ(tray->RefCount(), 1u);
  }
  void SubscribeFrom(DWORD pid, Tray* tray) {
    // The simulated caller lasts as long as this object, so it must be alive during Subscribe,
    // where the provider ties the tray to the caller's session.
    const rpc::SimulatedCall call(pid);
    ASSERT_EQ(As<IBadUsbStateEventsSubscription>(provider.get())->Subscribe(tray), 0u);
  }
  yzo::result_t Request(std::uint32_t id) {
    return provider->KeyboardAuthorizationRequest(id, u"HID\\VID_046D&PID_C31C\\6&1", u"USB keyboard", u"Logi");
  }

  std::uint32_t ownSession = 0;
  refhost::Ref<IUiWarmer> warmer;
  refhost::Ref<IBadUsbStateProvider> provider;
  // This tray fails each event with 0x80000046. It sits in the session that is listed first, which
  // shows that its error neither stops the delivery nor becomes the request's result.
  refhost::Ref<Tray> fifth = refhost::Make<Tray>(0x80000046);
  refhost::Ref<Tray> seventh = refhost::Make<Tray>();
  refhost::Ref<Tray> own = refhost::Make<Tray>();
};

TEST_F(BadUsbRoad, ARequestReachesTheFirstSessionAndTheOwnOneACancelEveryTray) {
  // The own session is not listed, yet its tray is reached; session 7 is listed second and its
  // tray gets nothing.
  host.sessions().SetSessions({{5, u"Ann", false}, {7, u"Bob", false}});
  ASSERT_EQ(Request(3), 0u);
  const std::u16string request = u"request 3 HID\\VID_046D&PID_C31C\\6&1|USB keyboard|Logi";
  EXPECT_EQ(fifth->Take(), std::vector<std::u16string>{request}) << "a failing tray does not stop the others";
  EXPECT_EQ(own->Take(), std::vector<std::u16string>{request});
  EXPECT_TRUE(seventh->Take().empty());
  EXPECT_EQ(host.activeSessionObjects().failures().Calls(), 1u);
  EXPECT_EQ(host.activeSessionObjects().Objects()[0]->BroughtUp(), 1u) << "the request warmed the session up";
  EXPECT_TRUE(Traced(700,
                     "product::facade::BadUsbStateProvider::KeyboardAuthorizationRequest id= 3, "
                     "keyboardInstanceId= HID\\VID_046D&PID_C31C\\6&1, keyboardDescription= USB keyboard, "
                     "keyboardManufacturer= Logi begin"));

  // The seventh tray never saw request 3 but still gets its cancellation, because a cancel does
  // not look at the session list.
  ASSERT_EQ(provider->KeyboardAuthorizationCancel(3), 0u);
  for (Tray* tray : {fifth.get(), seventh.get(), own.get()})
    EXPECT_EQ(tray->Take(), std::vector<std::u16string>{u"cancel 3"});
}

TEST_F(BadUsbRoad, TheOwnSessionFirstReachesEverySessionAndNoSessionNobody) {
  // With the own session in first place the request is no longer narrowed to one session: even
  // session 7, which is not listed, gets it.
  host.sessions().SetSessions({{ownSession, u"Service", false}, {5, u"Ann", false}});
  ASSERT_EQ(Request(4), 0u);
  for (Tray* tray : {fifth.get(), seventh.get(), own.get()}) EXPECT_EQ(tray->Take().size(), 1u);

  // An empty list is no error: the request returns 0, but even the own tray is left out.
  host.sessions().SetSessions({});
  ASSERT_EQ(Request(5), 0u);
  for (Tray* tray : {fifth.get(), seventh.get(), own.get()}) EXPECT_TRUE(tray->Take().empty());
}

// The warmer answers 0 even when the host cannot bring the session's objects up, so the request
// goes on; a missing warmer or a failing session service ends it.
TEST_F(BadUsbRoad, AFailedWarmUpGoesOnAFailingSessionServiceOrMissingWarmerNotifiesNobody) {
  host.activeSessionObjects().failures().FailAll(0x80000045);
  EXPECT_EQ(Request(6), 0u);
  for (Tray* tray : {fifth.get(), seventh.get(), own.get()}) EXPECT_EQ(tray->Take().size(), 1u);
  EXPECT_TRUE(Traced(500, "warming up for UI active session failed: result = 0x80000045"));
  host.activeSessionObjects().failures().Stop();
  host.sessions().failures()[refhost::SessionService::Operation::kEnumerate].FailAll(0x8000004b);
  EXPECT_EQ(Request(6), 0x8000004bu);
  // The session service must work again here, so that the next error can only come from the
  // missing warmer.
  host.sessions().failures().Stop();
  // The provider was created while the warmer was registered and still fails now, so it looks the
  // warmer up for each request.
  host.locator().Absent(IUiWarmer::iid);
  EXPECT_EQ(Request(6), 0x8000004cu);
  // Nothing was taken since the request that went through, so this one check covers both failed
  // requests.
  for (Tray* tray : {fifth.get(), seventh.get(), own.get()}) EXPECT_TRUE(tray->Take().empty());
  EXPECT_TRUE(Traced(300, "product::facade::BadUsbStateProvider::KeyboardAuthorizationRequest"));

  ASSERT_EQ(As<IBadUsbStateEventsSubscription>(provider.get())->Unsubscribe(seventh.get()), 0u);
  // The first call removed the tray, so a second finds no subscription and answers 0x8000004c, the
  // same code as for the missing warmer.
  EXPECT_EQ(As<IBadUsbStateEventsSubscription>(provider.get())->Unsubscribe(seventh.get()), 0x8000004cu);
}

}  // namespace
