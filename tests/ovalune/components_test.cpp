// The component information provider, the component status provider and the component status
// change events through the real DLL, each found by the next through the host's locator: the
// component list with statuses, versions and descriptions from a settings tree and the product's
// services, and status changes published once per change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "contracts/varnel_localizer.h"
#include "fixtures/component_fixture.h"
#include "module_fixture.h"

namespace {

using namespace components_test;
using namespace product::facade::component_info;
using namespace product::facade::component_status_provider;

// SetUp builds a chain: the localizer, then the information provider, then the status provider,
// each registered in the host's locator before the next is created, with the change events added
// by the test that needs them. The shared state is a sample world of settings storage, task
// manager and product services, which the tests change or make fail. Results are then read through
// the providers or a listener. Release takes the chain down from its end and checks that no
// storage node or subscriber is left behind.
constexpr yzo::clsid_t kInfoProvider = 0xeb347eb7;
constexpr yzo::clsid_t kStatusProvider = 0x022f6abb;
constexpr yzo::clsid_t kChangeEvents = 0xe154b5b6;
constexpr yzo::clsid_t kLegacyLocalizer = 0x9f0e40ee;

class ComponentsRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    // The services and the sample world come first, because the module's objects look for them
    // while they are being created.
    services.RegisterWith(host.locator());
    AddSampleWorld(host, services);
    host.environment().Set(u"ProductDisplayVersion", u"12.4.0.515");
    host.productServices().SetTemplate("$RemovableDevicesEncryptionText", u"Encryption of removable drives");
    // Of these three values a later test changes only the second, from 2 to 3, and DiskEncryption
    // then goes from disabled to failed.
    services.encryption->SetStatuses({1, 2, 1});
    localizer = Create<product_connector_facade::IVarnelLocalizer>(kLegacyLocalizer);
    ASSERT_TRUE(localizer) << std::hex << lastResult;
    host.locator().Register(product_connector_facade::IVarnelLocalizer::iid, localizer.get());
    info = Create<IComponentInfoProvider>(kInfoProvider);
    ASSERT_TRUE(info) << std::hex << lastResult;
    host.locator().Register(IComponentInfoProvider::iid, info.get());
    status = Create<IComponentStatusProvider>(kStatusProvider);
    ASSERT_TRUE(status) << std::hex << lastResult;
    host.locator().Register(IComponentStatusProvider::iid, status.get());
  }
  void Release() override {
    // The events object is the last link and is released first; for tests that never created it
    // the reset does nothing.
    events.reset();
    host.locator().Unregister(IComponentStatusProvider::iid);
    host.locator().Unregister(IComponentInfoProvider::iid);
    host.locator().Unregister(product_connector_facade::IVarnelLocalizer::iid);
    status.reset();
    info.reset();
    localizer.reset();
    services.UnregisterFrom(host.locator());
    // These counts mean something only after every module object is gone: a node still open or a
    // subscriber still listed would be a leak in the module.
    EXPECT_EQ(services.storage->NodesInUse(), 0u);
    EXPECT_EQ(services.zunAccess->Subscribers(), 0u);
  }
  std::uint32_t StatusOf(const char* id) {
    // The start value keeps a call that leaves the output untouched from looking like an ordinary
    // status.
    std::uint32_t out = 0xFFFFFFFF;
    EXPECT_EQ(status->GetComponentStatus(narrow_t(id), out), 0u) << id;
    return out;
  }

  refhost::ComponentServices services;
  refhost::Ref<product_connector_facade::IVarnelLocalizer> localizer;
  refhost::Ref<IComponentInfoProvider> info;
  refhost::Ref<IComponentStatusProvider> status;
  refhost::Ref<IComponentStatusChangeEventsSubscription> events;
};

TEST_F(ComponentsRoad, ListsStatusesVersionsAndDescriptionsComeFromTheSettingsTreeAndTheServices) {
  // Without its task manager profile AMSI stays a known component, but it is reported as not
  // installed and with version 0.
  host.legacy().taskManager().RemoveProfile("AMSI");
  // A paused profile is expected as stopped below, not as a status of its own.
  host.legacy().taskManager().SetProfileState("Firewall", TASK_REQUEST_PAUSE, 0);
  // State requests are worked off by the task manager in its own time, so the statuses may be read
  // only once it is idle.
  host.legacy().taskManager().WaitIdle();
  services.features->SetInstalled(13, false);

  ComponentIds ids;
  ASSERT_EQ(status->GetComponentList(ids), 0u);
  const std::vector<std::string> list = Strings(ids);
  // The list holds five entries beyond the sample components.
  ASSERT_EQ(list.size(), std::size(refhost::kSampleComponents) + 5u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  // A count of exactly one also catches a component that is listed twice.
  EXPECT_EQ(std::count(list.begin(), list.end(), "ZUN"), 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), "Hidden_Control"), 0);

  EXPECT_EQ(StatusOf("File_Monitoring"), static_cast<std::uint32_t>(eComponentRunning));
  EXPECT_EQ(StatusOf("Firewall"), static_cast<std::uint32_t>(eComponentStopped));
  EXPECT_EQ(StatusOf("AMSI"), static_cast<std::uint32_t>(eComponentNotInstalled));
  EXPECT_EQ(StatusOf("DiskEncryption"), static_cast<std::uint32_t>(eComponentDisabled));
  EXPECT_EQ(StatusOf("Bitlocker"), static_cast<std::uint32_t>(eComponentNotInstalled));
  EXPECT_EQ(StatusOf("FDE"), static_cast<std::uint32_t>(eComponentRunning));

  ComponentInfo record;
  ASSERT_EQ(info->GetComponentInfo(narrow_t("File_Monitoring"), record), 0u);
  EXPECT_EQ(record.version, 0x000C00040000'0203);
  EXPECT_EQ(record.description.view(), u"File Threat Protection");
  // The first byte equals the first two digits of the text, so the bytes are stored in text order.
  // A GUID with a little-endian first field would start with 0x61.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&record.id)[0], 0x01) << "the sample's GUID text 01543161...";
  ASSERT_EQ(info->GetComponentInfo(narrow_t("RemovableDeviceEncryption"), record), 0u);
  EXPECT_EQ(record.description.view(), u"Encryption of removable drives") << "through the legacy localizer";
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&record.id)[0], 0x9a);
  ASSERT_EQ(info->GetComponentInfo(narrow_t("AMSI"), record), 0u);
  EXPECT_EQ(record.version, 0);

  // An unknown id must give an error and leave the caller's value alone; 42 is only a marker to
  // prove that.
  std::uint32_t untouched = 42;
  EXPECT_EQ(status->GetComponentStatus(narrow_t("Nothing"), untouched), 0x8000004cu);
  EXPECT_EQ(untouched, 42u);
  // A GUID text that is not strictly hexadecimal fails the list with its text; the last list stays.
  refhost::AddComponentProfile(*services.storage, "Controls", "Broken", "-1", "x");
  EXPECT_EQ(status->GetComponentList(ids), 0x80000072u);
  EXPECT_TRUE(Traced(300, "IComponentInfoProvider->GetComponentList failed."));
  EXPECT_EQ(StatusOf("File_Monitoring"), static_cast<std::uint32_t>(eComponentRunning));
}

TEST_F(ComponentsRoad, StatusChangesArePublishedOncePerChange) {
  events = Create<IComponentStatusChangeEventsSubscription>(kChangeEvents);
  ASSERT_TRUE(events) << std::hex << lastResult;
  EXPECT_TRUE(Traced(700, "ComponentStatusChangeEventsImpl::ComponentStatusChangeEventsImpl: profiles to monitor: [ "));
  const auto listener = refhost::Make<StatusListener>();
  ASSERT_EQ(events->Subscribe(listener.get()), 0u);

  RequestState(host, "Web_Monitoring", TASK_REQUEST_STOP);
  // The repeated stop changes no state and must add nothing to the listener's list.
  RequestState(host, "Web_Monitoring", TASK_REQUEST_STOP);
  services.encryption->SetStatuses({1, 3, 1});
  // New encryption statuses are noticed only when the message arrives, so they have to be set
  // before it is sent.
  SendMessage(host, kEncryptionMessage, 0x100);
  // The answer has one entry for each subscriber, so a single 0 also shows that the events object
  // subscribed exactly once.
  EXPECT_EQ(services.zunAccess->Announce(2), std::vector<yzo::result_t>{0});
  EXPECT_EQ(services.zunAccess->Announce(2), std::vector<yzo::result_t>{0});
  RequestState(host, "Web_Monitoring", TASK_REQUEST_RUN);
  // Six triggers lead to four changes: the second stop and the second announcement repeat a known
  // state. The order is that of the triggers.
  EXPECT_EQ(listener->Take(), (std::vector<Change>{{"Web_Monitoring", eComponentStopped},
                                                   {"DiskEncryption", eComponentFailed},
                                                   {"ZUN", eComponentDisabled},
                                                   {"Web_Monitoring", eComponentRunning}}));

  // This reference keeps the subscriber object alive after the events object is gone, so that a
  // late call can be made on it. It has to answer 1 without touching the destroyed component.
  const auto proxy = services.zunAccess->LastSubscriber();
  ASSERT_EQ(events->Unsubscribe(listener.get()), 0u);
  events.reset();
  EXPECT_TRUE(host.legacy().Registrations().empty()) << "every message class unregistered";
  EXPECT_EQ(proxy->OnStateChanged(0), 1u) << "a late event finds no component";
}

// Each call of the settings storage failing in turn fails the whole collection with an error, and
// the list stays the one read before.
TEST_F(ComponentsRoad, EachFailingStorageCallFailsTheCollection) {
  using Operation = refhost::SettingsStorage::Operation;
  constexpr yzo::result_t kCode = 0x80010102;
  // The undisturbed list is kept to show at the end that the failures left no trace in the
  // collector.
  ComponentIds before;
  ASSERT_EQ(info->GetComponentList(before), 0u);
  const struct {
    Operation operation;
    const char* what;
    yzo::result_t result;  // a node that cannot be opened is a failed check
  } rows[] = {
      {Operation::kOpen, "open", kCode},
      {Operation::kGetNode, "node", yzo::eUnknownException},
      {Operation::kGetChildName, "child name", kCode},
      {Operation::kGetName, "name", kCode},
  };
  for (const auto& row : rows) {
    refhost::FailurePoint& point = services.storage->failures()[row.operation];
    // Calls only grows, so the difference around one undisturbed run gives the number of calls to
    // break. If a run makes three calls, the loop below collects three more times and fails the
    // first, the second and then the third.
    const std::uint32_t start = point.Calls();
    ComponentIds ids;
    ASSERT_EQ(info->GetComponentList(ids), 0u);
    const std::uint32_t calls = point.Calls() - start;
    // With no calls the loop below would not run at all and the row would pass without testing
    // anything.
    ASSERT_GT(calls, 0u) << row.what;
    for (std::uint32_t n = 1; n <= calls; ++n) {
      point.FailNth(n, kCode);
      ComponentIds failed;
      EXPECT_EQ(info->GetComponentList(failed), row.result) << row.what << " call " << n;
      // The failure is lifted at once, so that each round has just one broken call.
      point.Stop();
      // The caller's list stays empty even when a late call fails, so no partial result gets out.
      EXPECT_TRUE(failed.empty()) << row.what << " call " << n;
    }
  }
  // A storage service answered as null is the collector's own failed check.
  host.locator().SucceedWithNull(product::settings::ISettingsStorageService::iid);
  ComponentIds none;
  EXPECT_EQ(info->GetComponentList(none), yzo::eUnknownException);
  host.locator().Normal(product::settings::ISettingsStorageService::iid);
  ComponentIds after;
  ASSERT_EQ(info->GetComponentList(after), 0u);
  EXPECT_EQ(Strings(after), Strings(before));
}

// A GUID stored as a number is no hexadecimal text; an empty text is the all-zero GUID.
TEST_F(ComponentsRoad, AGuidStoredAsANumberFailsTheCollection) {
  const std::string profiles = std::string(refhost::kComponentsRoot) + "\\profiles";
  // The empty third-from-last argument puts the profile directly under "profiles", where the
  // lookup by path below finds it.
  refhost::AddComponentProfile(*services.storage, "", "Numbered", "", "fm");
  ComponentIds ids;
  ASSERT_EQ(info->GetComponentList(ids), 0u);
  ComponentInfo record;
  ASSERT_EQ(info->GetComponentInfo(narrow_t("Numbered"), record), 0u);
  const GUID zero{};
  EXPECT_EQ(std::memcmp(&record.id, &zero, sizeof(GUID)), 0);

  // The number replaces the empty text that was accepted above, so the stored type alone makes the
  // difference.
  services.storage->At(profiles).Child("Numbered").Number("component_guid", 5);
  EXPECT_EQ(info->GetComponentList(ids), yzo::eUnknownException) << "as a text that is not hexadecimal";
}

// A construction that fails after "ProductServices" was opened closes it again.
TEST_F(ComponentsRoad, AFailedConstructionLeavesNoLegacyObjectOpen) {
  // Each row breaks one service that the construction needs when called with true and repairs it
  // with false. An absent service gives the locator's code, while a service that is found but
  // hands out null is a failed check with eUnknownException.
  const struct {
    const char* what;
    std::function<void(bool)> fail;
    yzo::result_t result;
  } rows[] = {
      {"the tracer", LocatorAbsent(yzo::ITracer::iid), refhost::ServiceLocator::kNotRegistered},
      {"the task manager provider", LocatorAbsent(IVarnelTaskManagerProvider::iid),
       refhost::ServiceLocator::kNotRegistered},
      {"the task manager", [&](bool on) { host.taskManagerProvider().SucceedWithNull(on); }, yzo::eUnknownException},
      {"the system information service", LocatorAbsent(product::ISystemInformation::iid),
       refhost::ServiceLocator::kNotRegistered},
      {"the system record",
       [&](bool on) { on ? services.system->failures().FailAll(0x80010102) : services.system->failures().Stop(); },
       0x80010102},
  };
  for (const auto& row : rows) {
    // The objects created in SetUp may hold services open already, so the count is compared with
    // its value before the attempt and not with zero.
    const std::uint32_t open = host.legacy().taskManager().ServicesInUse();
    row.fail(true);
    EXPECT_FALSE(Create<IComponentInfoProvider>(kInfoProvider)) << row.what;
    // The repair comes before the checks and must not be skipped, or the next row would report
    // this row's error.
    row.fail(false);
    EXPECT_EQ(lastResult, row.result) << row.what;
    EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), open) << row.what;
  }
}

TEST_F(ComponentsRoad, CreationsFailWithTheirServicesCodes) {
  // The events object reads the encryption status while it is being created, so one failing call
  // is enough to prevent it, and its code reaches the creator.
  services.encryption->failures().FailNth(1, 0x80010102);
  EXPECT_FALSE(Create<IComponentStatusChangeEventsSubscription>(kChangeEvents));
  EXPECT_EQ(lastResult, 0x80010102u);
  // The absences set here are not lifted again, so any creation added further down meets them too.
  host.locator().Absent(IComponentInfoProvider::iid);
  EXPECT_FALSE(Create<IComponentStatusProvider>(kStatusProvider));
  EXPECT_EQ(lastResult, 0x8000004cu);
  host.locator().Absent(product::ISystemInformation::iid);
  EXPECT_FALSE(Create<IComponentInfoProvider>(kInfoProvider));
  EXPECT_EQ(lastResult, 0x8000004cu);
}

}  // namespace
