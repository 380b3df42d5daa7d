/*
 * Checks how DebugInformationImpl follows the dump-writing flag of the stored application
 * settings. The flag is read while the object is built and again when a settings-changed message
 * names the "Product" profile. Subscribers are told when the value differs from the kept one, or
 * when Refresh is called. A test changes the store, delivers a message and compares the events
 * recorded by the fixture's tray; changing the store alone announces nothing.
 */
#include "product_tray_facade_lib/debug_information_impl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/product/trays.h"
#include "tray_fixture.h"
#include "yzo/serialization.h"

namespace {

using namespace product::facade::tray;
using Events = std::vector<std::string>;
using StoreOperation = refhost::SettingsStore::Operation;

ApplicationSettings WithDumps(bool enabled) {
  ApplicationSettings settings;
  settings.dumpWriting.word0 = enabled ? 1 : 0;
  // This word is non-zero in both cases, so with enabled false a reader that looked beyond word0
  // would still report true.
  settings.dumpWriting.word4 = 0x5a5a;
  return settings;
}

class DebugInformation : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    controller = Create<DebugInformationImpl, IDebugInformationController>();
    ASSERT_TRUE(controller) << std::hex << lastResult;
    ASSERT_EQ(As<IDebugInformationEventsSubscription>(controller.get())->Subscribe(tray.get()), 0u);
  }
  // The tray is never unsubscribed, so destroying the controller has to release the subscription's
  // reference. The count of 1 is the fixture's own.
  void TearDown() override {
    controller.reset();
    EXPECT_EQ(tray->RefCount(), 1u);
    TrayTest::TearDown();
  }
  // The settings stored, and the "Product" settings-changed message delivered.
  void Store(bool dumps) {
    // The new value must be stored before the message goes out, because the message makes the
    // controller read it. WaitIdle lets the delivery finish before the caller looks at the events.
    host.settings().SetApplicationSettings(WithDumps(dumps));
    ASSERT_TRUE(taskManager().NotifySettingsChanged("Product"));
    taskManager().WaitIdle();
  }
  // Clearing makes each check cover just the events since the previous Take.
  Events Take() {
    Events events = tray->Events();
    tray->Clear();
    return events;
  }

  refhost::Ref<refhost::SettingsTray> tray = refhost::Make<refhost::SettingsTray>();
  yzo::intrusive_ptr<IDebugInformationController> controller;
};

TEST_F(DebugInformation, AChangedFlagIsAnnouncedOnceAndRefreshRepeatsIt) {
  Store(true);
  EXPECT_EQ(Take(), Events{"OnChangedDumpWriting true"});
  Store(true);
  EXPECT_TRUE(Take().empty());
  ASSERT_EQ(controller->Refresh(), 0u);
  EXPECT_EQ(Take(), Events{"OnChangedDumpWriting true"});
  EXPECT_TRUE(Traced(700, "product::facade::tray::DebugInformationImpl::GetEnabledDumpWriting: enabled = 1"));
  Store(false);
  EXPECT_EQ(Take(), Events{"OnChangedDumpWriting false"});
}

TEST_F(DebugInformation, MessagesOfOtherProfilesOrIdsDoNotAskTheStore) {
  host.settings().SetApplicationSettings(WithDumps(true));
  // The store already says true while the controller still holds false, so a mistaken read would
  // raise an event as well as increase this counter.
  const std::uint32_t reads = host.settings().failures()[StoreOperation::kGet].Calls();
  ASSERT_TRUE(taskManager().NotifySettingsChanged("Updater"));
  taskManager().WaitIdle();
  EXPECT_EQ(SendProfileMessage(0x1004, u"Product"), 0u);
  EXPECT_EQ(host.settings().failures()[StoreOperation::kGet].Calls(), reads);
  EXPECT_TRUE(tray->Events().empty());
  EXPECT_EQ(SendProfileMessage(0x1005, nullptr), 0x8000005du);
}

TEST_F(DebugInformation, AFailedReReadKeepsTheFlag) {
  host.settings().SetApplicationSettings(WithDumps(true));
  host.settings().failures()[StoreOperation::kGet].FailAll(0x80000045);
  // The sender of the message receives the store's own error.
  EXPECT_EQ(SendProfileMessage(0x1005, u"Product"), 0x80000045u);
  EXPECT_TRUE(tray->Events().empty());
  host.settings().failures()[StoreOperation::kGet].Stop();
}

// A record of its own type, to be filed under the application settings' id.
struct OtherRecord {
  static constexpr std::uint32_t kTypeId = 0x0badbeef;
  std::uint32_t value = 0;
};
yzo::SerObjDescriptorImpl<OtherRecord> g_otherOperations;
const yzo::SerFieldDescriptor kOtherFields[] = {yzo::SerFieldTableEnd()};
const yzo::SerObjDescriptor kOtherDescriptor{OtherRecord::kTypeId, "OtherRecord", sizeof(OtherRecord), kOtherFields,
                                             &g_otherOperations};

struct BadStore {
  const char* name;
  // A plain function pointer: the lambdas in the table can capture nothing and work through the
  // host passed in.
  void (*arrange)(refhost::Host&);
  yzo::result_t expected;
};

const BadStore kBadStores[] = {
    {"no settings service", [](refhost::Host& h) { h.locator().Absent(IProductSettingsService::iid); }, 0x8000004c},
    {"failing read", [](refhost::Host& h) { h.settings().failures()[StoreOperation::kGet].FailAll(0x80000043); },
     0x80000043},
    {"no record", [](refhost::Host& h) { h.settings().Remove(ApplicationSettings::kTypeId); }, 0x80000071},
    {"a record of another type",
     [](refhost::Host& h) {
       // The key is right but the descriptor is that of OtherRecord, so the lookup succeeds and
       // the refusal has to come from comparing types.
       h.settings().Put(ApplicationSettings::kTypeId,
                        yzo::anyptr(g_otherOperations.Create(nullptr, nullptr), &kOtherDescriptor, {}));
     },
     0x80000046},
};

// The first read happens while the object is built: each failure of it fails the creation.
TEST_F(DebugInformation, CreationFailsWhenTheFirstReadFails) {
  for (const BadStore& bad : kBadStores) {
    SCOPED_TRACE(bad.name);
    // The fixture's controller was built in SetUp while the store still worked, so the breakage
    // affects just the second creation.
    bad.arrange(host);
    EXPECT_FALSE((Create<DebugInformationImpl, IDebugInformationController>()));
    EXPECT_EQ(lastResult, bad.expected);
    // All three repairs run after each case, whichever part was broken. The last one restores a
    // removed record and replaces the foreign one.
    host.locator().Normal(IProductSettingsService::iid);
    host.settings().failures()[StoreOperation::kGet].Stop();
    host.settings().SetApplicationSettings({});
  }
}

}  // namespace
