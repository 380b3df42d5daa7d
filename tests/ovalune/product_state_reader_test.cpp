// The product state reader through the real DLL: calls reach a fresh locked reader of the host's
// controller, and a controller that has gone is reported.
#include <gtest/gtest.h>

#include <algorithm>

#include "contracts/product_state_reader.h"
#include "host/product/product_state_controller.h"
#include "module_fixture.h"

namespace {

using product_platform::product_states::IProductStateController;
using product_platform::product_states::IProductStateReader;
using Operation = refhost::ProductStateController::Operation;

constexpr yzo::clsid_t kReader = 0x2d36bbb0;

// The controller belongs to the fixture and the reader is made by the module. A test changes or
// breaks the controller and watches what the reader returns, while the controller's counters show
// how many locked readers were made and are still alive.
class ProductStateReaderRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    controller->SetStates({3, 17, 40});
    // The controller must be registered before Create, because the creation looks it up and fails
    // without it.
    host.locator().Register(IProductStateController::iid, static_cast<IProductStateController*>(controller.get()));
    reader = Create<IProductStateReader>(kReader);
    ASSERT_TRUE(reader) << std::hex << lastResult;
    // Taking the registration back leaves the fixture's own reference as the one expected. A
    // strong reference kept by the reader would make the count 2.
    host.locator().Unregister(IProductStateController::iid);
    EXPECT_EQ(controller->RefCount(), 1u) << "the reader holds the controller only weakly";
  }
  void Release() override { reader.reset(); }

  refhost::Ref<refhost::ProductStateController> controller = refhost::Make<refhost::ProductStateController>();
  refhost::Ref<IProductStateReader> reader;
};

TEST_F(ProductStateReaderRoad, CallsGoToAFreshLockedReaderEachTime) {
  // Two rounds show that a locked reader is not kept for reuse: the second call has to make its
  // own.
  for (int i = 0; i < 2; ++i) {
    yzo::types::vector_t<std::uint32_t> states;
    ASSERT_EQ(reader->GetStatesSet(&states), 0u);
    EXPECT_EQ(std::vector<std::uint32_t>(states.begin(), states.end()), (std::vector<std::uint32_t>{3, 17, 40}));
  }
  bool set = false;
  ASSERT_EQ(reader->IsStateSet(17, &set), 0u);
  EXPECT_TRUE(set);
  ASSERT_EQ(reader->IsStateSet(18, &set), 0u);
  EXPECT_FALSE(set);
  // Two GetStatesSet and two IsStateSet calls make four readers, and none is alive once the calls
  // have returned.
  EXPECT_EQ(controller->ReadersMade(), 4u);
  EXPECT_EQ(controller->ReadersAlive(), 0u);
  EXPECT_EQ(controller->RefCount(), 1u);
  // The construction's own line.
  const auto lines = host.tracer().Lines();
  // Exactly one such line, although four locked readers were made: the calls do not construct the
  // implementation again.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& line) {
                            return line.level == 700 &&
                                   line.text == "[product::facade::ProductStateReaderImpl::ProductStateReaderImpl] ";
                          }),
            1);
}

TEST_F(ProductStateReaderRoad, AControllerThatHasGoneIsReported) {
  // The fixture still owns the object, so nothing is destroyed here; what changes is that the
  // reader can no longer lock its weak reference.
  controller->MarkGone();
  yzo::types::vector_t<std::uint32_t> states;
  bool set = false;
  EXPECT_EQ(reader->GetStatesSet(&states), 0x80000072u);
  EXPECT_EQ(reader->IsStateSet(3, &set), 0x80000072u);
  EXPECT_TRUE(Traced(300,
                     "product::facade::ProductStateReaderImpl::GetStatesSet: "
                     "yzo::weak_ref::TryLock<IProductStateController>(m_productStateController) failed"));
  EXPECT_TRUE(Traced(300,
                     "product::facade::ProductStateReaderImpl::IsStateSet: "
                     "yzo::weak_ref::TryLock<IProductStateController>(m_productStateController) failed"));
  // The lock fails before a reader is asked for, so none was made.
  EXPECT_EQ(controller->ReadersMade(), 0u);
}

TEST_F(ProductStateReaderRoad, FailuresOfTheControllerAndItsReaderGiveTheirCodes) {
  yzo::types::vector_t<std::uint32_t> states;
  bool set = false;
  controller->failures()[Operation::kCreateReader].FailAll(0x80000045);
  EXPECT_EQ(reader->GetStatesSet(&states), 0x80000045u);
  EXPECT_TRUE(Traced(300, "CreateNewLockedReader failed."));
  // The creation failure has to be lifted first, or it would hide the failure of the read that is
  // armed next.
  controller->failures().Stop();
  controller->failures()[Operation::kGetStatesSet].FailAll(0x8000004c);
  EXPECT_EQ(reader->GetStatesSet(&states), 0x8000004cu);
  EXPECT_TRUE(Traced(300, "GetStatesSet failed."));
  // The GetStatesSet failure is still armed here, but IsStateSet does not meet it and gives its
  // own code.
  controller->failures()[Operation::kIsStateSet].FailAll(0x80000046);
  EXPECT_EQ(reader->IsStateSet(3, &set), 0x80000046u);
  controller->failures().Stop();
  // A locked reader is released on the failure paths too.
  EXPECT_EQ(controller->ReadersAlive(), 0u);
  // Each failure names its own site: the source and the line of its check.
  const auto site = [&](const std::string& what) {
    // Finds the first error line containing the text and cuts out its place, from "At
    // product_state_reader_impl(" up to and including the closing bracket. Without a match the
    // result is an empty string.
    for (const auto& line : host.tracer().Lines()) {
      if (line.level != 300 || line.text.find(what) == std::string::npos) continue;
      const std::size_t at = line.text.find("At product_state_reader_impl(");
      if (at != std::string::npos) return line.text.substr(at, line.text.find(')', at) - at + 1);
    }
    return std::string();
  };
  const std::string created = site("CreateNewLockedReader failed.");
  const std::string read = site("GetStatesSet failed.");
  // Both must be found before they are compared: with one of them empty, the inequality below
  // would hold without proving two different sites.
  EXPECT_FALSE(created.empty());
  EXPECT_FALSE(read.empty());
  EXPECT_NE(created, read);
}

using ProductStateReaderCreation = ModuleClassTest;

// Uses the plain module fixture, where no controller has been registered, so the lookup during
// creation fails and its code ends up in lastResult.
TEST_F(ProductStateReaderCreation, WithoutTheControllerNothingIsMade) {
  EXPECT_FALSE(Create<IProductStateReader>(kReader));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

}  // namespace
