/*
 * Checks that a fan-out object passes one event call on to its subscribers in the order they
 * subscribed. Source implements the events interface itself, and its OnValue hands the arguments
 * to FanOut, which calls OnValue on the listeners added through Subscribe. Each Listener logs its
 * id in the shared g_order and the value in its own heard list, so the test can compare order as
 * well as content.
 */
#include "yzo/event_fan_out.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct IValueEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000201;
  virtual yzo::result_t OnValue(int value, const std::vector<int>& more) = 0;
};
struct IValueEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000202;
  virtual yzo::result_t Subscribe(IValueEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IValueEvents* subscriber) = 0;
};

// Shared by the listeners, so a test that reads it has to clear it first.
std::vector<int> g_order;

class Listener : public yzo::SimpleObjectBase<IValueEvents> {
 public:
  Listener(int id, yzo::result_t answer) : m_id(id), m_answer(answer) {}
  yzo::result_t OnValue(int value, const std::vector<int>& more) override {
    g_order.push_back(m_id);
    // Folds both arguments into one number, so a lost vector would show: 10 with {7, 8} is stored
    // as 12.
    heard.push_back(value + static_cast<int>(more.size()));
    if (action) action();
    return m_answer;
  }
  std::vector<int> heard;
  std::function<void()> action;

 private:
  int m_id;
  yzo::result_t m_answer;
};

// The object implements the events interface itself and passes each call on.
class Source : public yzo::SimpleObjectBase<IValueEvents, yzo::EventFanOut<IValueEventsSubscription, IValueEvents>> {
 public:
  yzo::result_t OnValue(int value, const std::vector<int>& more) override {
    return FanOut<&IValueEvents::OnValue>(value, more);
  }
};

TEST(EventFanOut, AnEventsCallOnTheSourceReachesEverySubscriberInOrder) {
  g_order.clear();
  auto source = yzo::MakeSimpleObject<Source>();
  auto first = yzo::MakeSimpleObject<Listener>(1, 0x80000046);  // a failure stops nobody
  auto second = yzo::MakeSimpleObject<Listener>(2, yzo::eOk);
  auto late = yzo::MakeSimpleObject<Listener>(3, yzo::eOk);
  IValueEvents* events = source.get();
  EXPECT_EQ(events->OnValue(1, {}), yzo::eOk);  // nobody listens yet

  ASSERT_EQ(source->Subscribe(first.get()), yzo::eOk);
  ASSERT_EQ(source->Subscribe(second.get()), yzo::eOk);
  // One added during the call is not reached by it.
  first->action = [&] { EXPECT_EQ(source->Subscribe(late.get()), yzo::eOk); };
  EXPECT_EQ(events->OnValue(10, {7, 8}), yzo::eOk);
  EXPECT_EQ(first->heard, std::vector<int>{12});
  EXPECT_EQ(second->heard, std::vector<int>{12});
  EXPECT_TRUE(late->heard.empty());
  // Without this the next call would subscribe late a second time.
  first->action = nullptr;

  EXPECT_EQ(events->OnValue(20, {}), yzo::eOk);
  EXPECT_EQ(g_order, (std::vector<int>{1, 2, 1, 2, 3}));
  EXPECT_EQ(late->heard, std::vector<int>{20});
}

}  // namespace
