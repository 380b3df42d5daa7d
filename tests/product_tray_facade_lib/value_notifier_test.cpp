/*
 * Checks that a value notifier calls its subscribers only when the value set differs from the one
 * it holds. An owner built on the template takes one recording sink, and the recorded values are
 * compared with the sequence set.
 */
#include "product_tray_facade_lib/value_notifier.h"

#include <gtest/gtest.h>

#include <vector>

#include "yzo/object.h"

namespace {

struct IValueEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000003;
  virtual yzo::result_t OnValueChanged(const int& value) = 0;
};
struct IValueEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0e000004;
  virtual yzo::result_t Subscribe(IValueEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IValueEvents* subscriber) = 0;
};
class ValueSink : public yzo::SimpleObjectBase<IValueEvents> {
 public:
  yzo::result_t OnValueChanged(const int& value) override {
    values.push_back(value);
    return 0;
  }
  std::vector<int> values;
};
class ValueOwner
    : public yzo::SimpleObjectBase<
          product::facade::TValueNotifier<int, IValueEventsSubscription, IValueEvents, &IValueEvents::OnValueChanged>> {
};

TEST(TValueNotifier, RaisesOnlyOnChange) {
  auto owner = yzo::MakeSimpleObject<ValueOwner>();
  auto sink = yzo::MakeSimpleObject<ValueSink>();
  owner->Subscribe(sink.get());
  // The notifier starts at 0, so setting 0 is no change. Of 0, 7, 7, 8 only the first 7 and the 8
  // are reported.
  owner->SetValue(0);
  owner->SetValue(7);
  owner->SetValue(7);
  owner->SetValue(8);
  EXPECT_EQ(sink->values, (std::vector<int>{7, 8}));
  EXPECT_EQ(owner->GetValue(), 8);
}

}  // namespace
