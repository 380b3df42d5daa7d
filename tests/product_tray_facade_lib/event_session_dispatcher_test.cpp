#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "fixtures/wait_probe.h"
#include "host/windows/rpc_simulation.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "yzo/windows_error.h"

namespace {

using product::facade::tray::EventSessionDispatcher;
using product::facade::tray::SessionInfoUtils;
using refhost::rpc::SimulatedCall;

struct IWindowEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0d000001;
  virtual yzo::result_t OnShow(int window) = 0;
};
struct IWindowEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0d000002;
  virtual yzo::result_t Subscribe(IWindowEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IWindowEvents* subscriber) = 0;
};

class Window : public yzo::SimpleObjectBase<IWindowEvents> {
 public:
  yzo::result_t OnShow(int window) override {
    shown.push_back(window);
    return 0;
  }
  std::vector<int> shown;
};

// A window that, at its last release, runs a call of its own (a client that undoes its other
// subscription when it goes).
class CallingBackWindow : public Window {
 public:
  explicit CallingBackWindow(std::function<void()> atLastRelease) : m_atLastRelease(std::move(atLastRelease)) {}
  ~CallingBackWindow() override { m_atLastRelease(); }

 private:
  std::function<void()> m_atLastRelease;
};

class WindowService : public yzo::SimpleObjectBase<EventSessionDispatcher<IWindowEventsSubscription, IWindowEvents>> {
 public:
  void Show(int window) {
    Raise([&](IWindowEvents* s) { s->OnShow(window); });
  }
};

// Clients of sessions 12 and 13; the service runs in the process's own session.
constexpr DWORD kPid12 = 50012, kPid13 = 50013, kPid12b = 50112;

class SessionRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    m_patches = refhost::rpc::PatchModule(::GetModuleHandleW(nullptr));
    ASSERT_EQ(m_patches.size(), 2u);
    refhost::rpc::SetSession(kPid12, 12);
    refhost::rpc::SetSession(kPid12b, 12);
    refhost::rpc::SetSession(kPid13, 13);
  }
  void TearDown() override { refhost::rpc::ClearSessions(); }

  yzo::intrusive_ptr<Window> SubscribeFrom(DWORD pid) {
    auto window = yzo::MakeSimpleObject<Window>();
    SimulatedCall call(pid);
    EXPECT_EQ(m_service->Subscribe(window.get()), 0u);
    return window;
  }

  std::vector<refhost::ImportPatch> m_patches;
  yzo::intrusive_ptr<WindowService> m_service = yzo::MakeSimpleObject<WindowService>();
};

TEST_F(SessionRouting, EventsReachTheCallersSessionAndTheOwnSession) {
  auto of12 = SubscribeFrom(kPid12);
  auto of13 = SubscribeFrom(kPid13);
  auto own = yzo::MakeSimpleObject<Window>();
  ASSERT_EQ(m_service->Subscribe(own.get()), 0u);  // no call: the service's own session

  {
    SimulatedCall call(kPid12b);  // another process of session 12
    m_service->Show(1);
  }
  {
    SimulatedCall call(kPid13);
    m_service->Show(2);
  }
  m_service->Show(3);  // caused by no client call
  {
    SimulatedCall call(::GetCurrentProcessId());
    m_service->Show(4);  // a call from the own session
  }
  EXPECT_EQ(of12->shown, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(of13->shown, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(own->shown, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(SessionRouting, UnsubscribeSearchesEverySession) {
  auto of12 = SubscribeFrom(kPid12);
  SimulatedCall call(kPid13);
  EXPECT_EQ(m_service->Unsubscribe(of12.get()), 0u);
  EXPECT_EQ(m_service->Unsubscribe(of12.get()), yzo::eNotFound);
}

TEST_F(SessionRouting, EventFromASessionWithoutSubscribersReachesTheOwnSessionOnly) {
  auto own = yzo::MakeSimpleObject<Window>();
  m_service->Subscribe(own.get());
  auto of12 = SubscribeFrom(kPid12);
  SimulatedCall call(kPid13);
  m_service->Show(9);
  EXPECT_EQ(own->shown, std::vector<int>{9});
  EXPECT_TRUE(of12->shown.empty());
}

TEST_F(SessionRouting, ConcurrentFirstUseGivesOneDispatcher) {
  std::vector<yzo::intrusive_ptr<WindowService::EventDispatcher2Impl>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = m_service->GetOrCreateSessionDispatcher(77); });
  for (auto& t : threads) t.join();
  for (const auto& d : seen) EXPECT_EQ(d.get(), seen[0].get());
}

// Unsubscribe releases the list's last reference on a window whose release subscribes another
// window; meanwhile a thread adds a new session and waits for the map's exclusive lock. Were the
// release made under the map's shared lock, the nested subscribe would queue behind the waiting
// writer, which waits for that very shared lock.
TEST_F(SessionRouting, ALastReleaseThatCallsTheServiceWhileASessionIsAddedReturns) {
  fixtures::WaitProbe probe;
  ASSERT_TRUE(probe.Applied());
  auto service = m_service;
  auto other = yzo::MakeSimpleObject<Window>();
  auto results = std::make_shared<std::pair<std::atomic<yzo::result_t>, std::atomic<yzo::result_t>>>(1u, 1u);
  auto scenario = [service, other, results, &probe] {
    yzo::intrusive_ptr<Window> window(new CallingBackWindow([&] {
      std::thread writer;
      probe.StartWaiting(writer, [service] { service->GetOrCreateSessionDispatcher(99); });
      results->second = service->Subscribe(other.get());
      writer.join();
    }));
    ASSERT_EQ(service->Subscribe(window.get()), 0u);
    Window* const listed = window.detach();
    listed->Release();  // the list holds the only reference
    results->first = service->Unsubscribe(listed);
  };
  ASSERT_TRUE(fixtures::FinishesInTime(scenario))
      << "the last release ran under the session map's lock (the service is left hung)";
  EXPECT_EQ(results->first, 0u);
  EXPECT_EQ(results->second, 0u);
  EXPECT_EQ(m_service->Unsubscribe(other.get()), 0u);
}

TEST_F(SessionRouting, FailuresToFindTheCallersSessionAreResults) {
  auto window = yzo::MakeSimpleObject<Window>();
  {
    SimulatedCall call(refhost::rpc::CallFailure{5});
    EXPECT_EQ(m_service->Subscribe(window.get()), 0x80000045u);
  }
  refhost::rpc::FailSession(kPid12, ERROR_INVALID_PARAMETER);
  SimulatedCall call(kPid12);
  EXPECT_EQ(m_service->Subscribe(window.get()), yzo::eInvalidArgument);
  try {
    SessionInfoUtils::GetClientSessionId();
    FAIL();
  } catch (const windows_helpers::WindowsErrorException& e) {
    EXPECT_EQ(e.GetLine(), 32u);
  }
}

}  // namespace
