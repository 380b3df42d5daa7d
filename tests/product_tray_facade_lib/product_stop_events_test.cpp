/*
 * Checks that the legacy product-stop message reaches subscribers as OnGoingToStop, whether the
 * task manager's exit sends it or a test sends it through the runtime. Window subscribers count
 * the calls and answer with a preset result, so an error answer can be tried beside a good one.
 * The second test makes the task manager and then the handler registration fail, and expects
 * creation to give back that code and leave no legacy object open.
 */
#include "product_tray_facade_lib/product_stop_events_provider.h"

#include <gtest/gtest.h>

#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;

constexpr std::uint32_t kProductMessages = 0x2937151d;
constexpr char kReceive[] = "product::facade::tray::ProductStopEventsProvider::ProfileMsgReceive: ";

class Window : public yzo::SimpleObjectBase<IProductStopEvents> {
 public:
  explicit Window(yzo::result_t answer = 0) : m_answer(answer) {}
  yzo::result_t OnGoingToStop() override {
    ++told;
    return m_answer;
  }
  // Atomic because the exit message is delivered on the task manager's thread while the test
  // thread reads the count.
  std::atomic<int> told{0};

 private:
  yzo::result_t m_answer;
};

class ProductStop : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    events = Create<ProductStopEventsProvider, IProductStopEvents>();
    ASSERT_TRUE(events) << std::hex << lastResult;
  }
  varnel::result_t SendProductMessage(std::uint32_t msgId) {
    return host.legacy().Send(refhost::legacy::Runtime::TaskManagerObject(), kProductMessages, msgId, nullptr, nullptr,
                              0);
  }

  yzo::intrusive_ptr<IProductStopEvents> events;
};

TEST_F(ProductStop, TheLegacyStopMessageReachesEverySubscriber) {
  EXPECT_EQ(SendProductMessage(0xcde441e7), 0u);  // no subscriber yet
  // Subscribed ahead of the good window. Both counts must be 1 after the exit, so an error answer
  // from one subscriber must not keep the event from the other.
  auto failing = yzo::MakeSimpleObject<Window>(0x80000046);
  auto window = yzo::MakeSimpleObject<Window>();
  const auto subscription = As<IProductStopEventsSubscription>(events.get());
  ASSERT_EQ(subscription->Subscribe(failing.get()), 0u);
  ASSERT_EQ(subscription->Subscribe(window.get()), 0u);

  // The task manager's exit sends the product-stop message on its own thread.
  ASSERT_EQ(varnel::TaskManagerOps(refhost::legacy::Runtime::TaskManagerObject())
                .Exit(refhost::legacy::Runtime::TaskManagerObject(), 0),
            0u);
  // Delivery may still be running when Exit returns, so the counts and the trace are read after
  // the wait.
  taskManager().WaitIdle();
  EXPECT_EQ(failing->told, 1);
  EXPECT_EQ(window->told, 1);
  EXPECT_TRUE(Traced(yzo::eTraceDebug, std::string(kReceive) + "msgCls=0x2937151d msgId=0xcde441e7"));

  // Another id of the class is traced and does nothing else.
  EXPECT_EQ(SendProductMessage(0x1234), 0u);
  EXPECT_EQ(window->told, 1);
  EXPECT_TRUE(Traced(yzo::eTraceDebug, std::string(kReceive) + "msgCls=0x2937151d msgId=0x1234"));
  // A caller that holds the interface raises the event itself.
  EXPECT_EQ(events->OnGoingToStop(), 0u);
  // The exit gave 1, the message 0x1234 added nothing, and the direct call makes it 2.
  EXPECT_EQ(window->told, 2);
  EXPECT_EQ(subscription->Unsubscribe(window.get()), 0u);
}

TEST_F(TrayTest, ProductStopEventsNeedTheTaskManagerAndTheirReceiver) {
  host.taskManagerProvider().failures().FailAll(0x8000006b);
  EXPECT_FALSE((Create<ProductStopEventsProvider, IProductStopEvents>()));
  EXPECT_EQ(lastResult, 0x8000006bu);
  host.taskManagerProvider().failures().Stop();

  // The task manager can be had again, so creation now gets as far as the registration.
  host.legacy().failures()[refhost::legacy::Operation::kRegisterMsgHandler].FailAll(0x80000046);
  EXPECT_FALSE((Create<ProductStopEventsProvider, IProductStopEvents>()));
  EXPECT_EQ(lastResult, 0x80000046u);
  host.legacy().failures().Stop();
  // A creation that fails midway still has to release the legacy objects it opened.
  EXPECT_EQ(host.legacy().OpenObjects(), 0u);
}

}  // namespace
