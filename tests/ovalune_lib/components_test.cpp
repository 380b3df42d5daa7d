// The component classes built into the test program over the host's settings storage, legacy
// task manager and product services: the collector and its filters, the GUID texts, the data
// providers' statuses, versions and descriptions, the information and status providers, and the
// status change events with their caches.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "facade_fixture.h"
#include "fixtures/component_fixture.h"
#include "ovalune_lib/component_info/component_collector.h"
#include "ovalune_lib/component_info/component_data_providers.h"
#include "ovalune_lib/component_info/component_info_provider_impl.h"
#include "ovalune_lib/component_status_provider/component_status_change_events_impl.h"
#include "ovalune_lib/component_status_provider/component_status_provider_impl.h"
#include "yzo/exception.h"

namespace {

using namespace components_test;
using namespace product::facade::component_info;
using namespace product::facade::component_status_provider;
namespace dp = product::facade::component_info::data_providers;

// Gives the GUID as it lies in memory, so the tests can check the byte order as well as the value.
std::vector<std::uint8_t> Bytes(const GUID& guid) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&guid);
  return {p, p + sizeof(GUID)};
}

// Runs the function and returns the text of what it throws. When nothing is thrown the result is
// "no exception", so a search for an expected message fails with no extra check. Exceptions
// outside these two families pass through to the test framework.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const yzo::Exception& e) {
    yzo::message_t text;
    e.GetDescription(text);
    return std::string(text.begin(), text.end());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

// Holds the host's product services and up to three component classes under test. Tests fill the
// storage and the services first and then make the classes, because construction already reads
// some of them.
class ComponentsTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    services.RegisterWith(host.locator());
  }
  // The order runs against the dependencies: the events object goes first, then the status
  // provider, then the information provider, whose locator entries must go before its last
  // reference does. Only then can the checks at the end prove that no storage node or task manager
  // service was left open.
  void TearDown() override {
    events.reset();
    status.reset();
    host.locator().Unregister(IComponentStatusProvider::iid);
    host.locator().Unregister(IComponentInfoProvider::iid);
    info.reset();
    services.UnregisterFrom(host.locator());
    EXPECT_EQ(services.storage->NodesInUse(), 0u);
    EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), 0u);
  }

  // Calls the collector directly, so a test sees its exceptions and not the result codes that the
  // provider makes of them.
  ComponentMap Collect() {
    return ComponentCollector::GetComponentsCollection(&host.locator(), refhost::kComponentsRoot);
  }
  // With no group this is the root's "profiles" node. With "Protection" it is
  // root\profiles\Protection\profiles, one level deeper, where the components of that group lie.
  refhost::SettingsStorage::Node& Profiles(const std::string& group = {}) {
    std::string path = std::string(refhost::kComponentsRoot) + "\\profiles";
    if (!group.empty()) path += "\\" + group + "\\profiles";
    return services.storage->At(path);
  }
  // Replaces any earlier provider, so a test can call it again to start with a fresh one that has
  // no component list yet.
  void MakeInfo() {
    info = Create<ComponentInfoProviderImpl, IComponentInfoProvider>();
    ASSERT_TRUE(info) << std::hex << lastResult;
  }
  // The three classes, each found by the next through the locator, as the module's table makes them.
  void MakeAll() {
    MakeInfo();
    host.locator().Register(IComponentInfoProvider::iid, info.get());
    status = Create<ComponentStatusProviderImpl, IComponentStatusProvider>();
    ASSERT_TRUE(status) << std::hex << lastResult;
    host.locator().Register(IComponentStatusProvider::iid, status.get());
    events = Create<ComponentStatusChangeEventsImpl, IComponentStatusChangeEventsSubscription>();
    ASSERT_TRUE(events) << std::hex << lastResult;
  }
  // A failed call is reported with the component's id, but the test goes on with a
  // default-constructed result.
  ComponentInfo InfoOf(const char* id) {
    ComponentInfo out;
    EXPECT_EQ(info->GetComponentInfo(narrow_t(id), out), 0u) << id;
    return out;
  }

  // Declared before the three pointers, so it is destroyed after them and they can still reach it
  // while they go.
  refhost::ComponentServices services;
  yzo::intrusive_ptr<IComponentInfoProvider> info;
  yzo::intrusive_ptr<IComponentStatusProvider> status;
  yzo::intrusive_ptr<IComponentStatusChangeEventsSubscription> events;
};

TEST(HexStrToGuid, ReadsUpToThirtyTwoDigitsPairwiseAndRefusesEverythingElse) {
  std::vector<std::uint8_t> one(16, 0);
  // A short text is aligned to the right: "1" counts as 31 zeros and a 1, which sets the last byte
  // only.
  one[15] = 1;
  EXPECT_EQ(Bytes(HexStrToGuid("1")), one);
  // Upper and lower case may be mixed. The bytes follow the text, so the first pair, 96, is byte 0
  // and the last, 9E, is byte 15.
  EXPECT_EQ(Bytes(HexStrToGuid("96d5E65B807E4B24A82F0340FA09EE9E"))[0], 0x96);
  EXPECT_EQ(Bytes(HexStrToGuid("96d5E65B807E4B24A82F0340FA09EE9E"))[15], 0x9e);
  // 33 digits are one more than a GUID holds. The message gives the codes of the first and last
  // character, and 65 is 'A'.
  EXPECT_NE(MessageOf([] { HexStrToGuid(std::string(33, 'A')); })
                .find("product::facade::component_info::HexStrToGuid: Input GUID-string must have length equal to or "
                      "shorter than hex-encoded GUID without delimiters, max lenght is: 32, current string length "
                      "is: 33 (AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA). GUID chars [first, last]=65, 65"),
            std::string::npos);
  // Texts a lenient pairwise conversion would have read as some other bytes.
  for (const char* text : {"-1", " f", "0x12", "1G", "+1"})
    EXPECT_NE(MessageOf([&] { HexStrToGuid(text); }).find("must hold hexadecimal digits only"), std::string::npos)
        << text;
}

// The accepted form has hyphens after 8, 12, 16 and 20 digits, in either case, with both braces or
// none.
TEST(ParseGuid, BracesAreOptionalAndAnyOtherFormIsInvalid) {
  const auto braced = Bytes(ParseGuid("{96D5E65B-807E-4B24-A82F-0340FA09EE9E}"));
  EXPECT_EQ(braced, Bytes(ParseGuid("96d5e65b-807e-4b24-a82f-0340fa09ee9e")));
  // The bytes follow the text here too. With the usual Windows field order, byte 0 would be 5B and
  // byte 4 would be 7E.
  EXPECT_EQ(braced[0], 0x96);
  EXPECT_EQ(braced[4], 0x80);
  // One brace missing at either end, a hyphen left out, a hyphen moved, a digit too many, a letter
  // outside A to F, and nothing between or without braces: each gives the same message.
  for (const char* text : {"{96D5E65B-807E-4B24-A82F-0340FA09EE9E", "96D5E65B-807E-4B24-A82F-0340FA09EE9E}",
                           "96D5E65B807E-4B24-A82F-0340FA09EE9E", "96D5E65-B807E-4B24-A82F-0340FA09EE9E",
                           "96D5E65B-807E-4B24-A82F-0340FA09EE9E0", "96D5E65B-807E-4B24-A82F-0340FA09EE9G", "", "{}"})
    EXPECT_EQ(MessageOf([&] { ParseGuid(text); }), "Invalid GUID.") << text;
}

TEST(DataProviders, DisplayVersionsAndStateTables) {
  // Each of the four numbers takes 16 bits, the first one highest: 11, 2, 0, 1 become 000B, 0002,
  // 0000, 0001.
  EXPECT_EQ(dp::PackDisplayVersion(u"11.2.0.1"), 0x000B000200000001);
  // 65535 is the largest value a part can hold. In the first place it sets the sign bit, so the
  // packed value is negative and the expected one needs the cast.
  EXPECT_EQ(dp::PackDisplayVersion(u"65535.0.0.65535"), static_cast<std::int64_t>(0xFFFF00000000FFFFull));
  // A text that is not exactly four plain numbers gives 0 and no exception.
  for (const char16_t* text : {u"11.2.0", u"11.2.0.1-beta", u"a.1.1.1", u"1..1.1", u""})
    EXPECT_EQ(dp::PackDisplayVersion(text), 0);
  // This one has the right form, but 70000 does not fit into 16 bits, and that is an error and not
  // a 0.
  EXPECT_THROW(dp::PackDisplayVersion(u"70000.1.1.1"), yzo::CheckFailedException);
  // 4294967296 is 2 to the power of 32, one more than 32 bits can hold, and it fails with a
  // different exception type than a part that is merely above 65535.
  EXPECT_THROW(dp::PackDisplayVersion(u"1.4294967296.1.1"), std::out_of_range);

  // Several profile states fold into one status: 0x300052, 0x94 and 0x100062 are all stopped,
  // 0x4000f0 and 0x700041 are both failed.
  struct {
    std::uint32_t state;
    ComponentInfo::Status status;
  } states[] = {{0, ComponentInfo::eUnknown},        {0x300052, ComponentInfo::eStopped},
                {0x94, ComponentInfo::eStopped},     {0xa0, ComponentInfo::eDisabled},
                {0x300021, ComponentInfo::eRunning}, {0x4000f0, ComponentInfo::eFailed},
                {0x700041, ComponentInfo::eFailed},  {0x100062, ComponentInfo::eStopped}};
  for (const auto& c : states) EXPECT_EQ(dp::FromProfileState(c.state), c.status) << std::hex << c.state;
  // A state outside the table throws and does not become unknown. The message prints it in
  // decimal: 0x12345 is 74565.
  EXPECT_NE(MessageOf([] {
              dp::FromProfileState(0x12345);
            }).find("Unsupported profile state (74565) could not be converted to ComponentInfo::Status"),
            std::string::npos);
  // 5 is still a valid encryption status and means unknown; 6 is refused with an exception.
  EXPECT_EQ(dp::FromEncryptionStatus(0), ComponentInfo::eNotInstalled);
  EXPECT_EQ(dp::FromEncryptionStatus(4), ComponentInfo::eDisabled);
  EXPECT_EQ(dp::FromEncryptionStatus(5), ComponentInfo::eUnknown);
  EXPECT_NE(MessageOf([] { dp::FromEncryptionStatus(6); }).find("Invalid encryption status: 6"), std::string::npos);
  EXPECT_EQ(ToComponentStatus(ComponentInfo::eNotInstalled), eComponentNotInstalled);
  EXPECT_EQ(ToComponentStatus(ComponentInfo::eUnknown), eComponentUnknown);
  EXPECT_NE(MessageOf([] { ToComponentStatus(6); }).find("Invalid status: 6"), std::string::npos);
}

// The sample world is extended by one profile for each rule of the collector, and the map is then
// checked for what was taken and what was left out.
TEST_F(ComponentsTest, TheCollectorFiltersProfilesAndKeepsTheFirstRecordOfAName) {
  AddSampleWorld(host, services);
  Profiles().Child("Protection").Text("component_guid", "AB").Text("type", "x");  // a group: never a component
  refhost::AddComponentProfile(*services.storage, "", "Serviced", "51", "svc");
  // A ServiceId other than zero keeps a profile out of the map. ServiceZero below shows that a
  // zero counts as having none.
  Profiles().Child("Serviced").Number("ServiceId", 5);
  refhost::AddComponentProfile(*services.storage, "", "ServiceZero", "52", "svc");
  Profiles().Child("ServiceZero").Number("ServiceId", 0);
  refhost::AddComponentProfile(*services.storage, "Controls", "Flagged", "53", "f");
  // A flag value of 1 does not exclude the profile, while the sample's Hidden_Control with 3 is
  // left out.
  Profiles("Controls").Child("Flagged").Number("admflags", 1);
  // The sample already has this name in another group. The map is keyed by name alone, so the two
  // records compete for one entry.
  refhost::AddComponentProfile(*services.storage, "Controls", "File_Monitoring", "54", "second");
  // A name longer than the first buffer of 64 bytes.
  const std::string longName(80, 'L');
  refhost::AddComponentProfile(*services.storage, "Encryption", longName, "55", "long");

  const ComponentMap map = Collect();
  // The counts cannot be negative, so a sum of 0 proves that each of the names is absent.
  EXPECT_EQ(map.count("Protection") + map.count("Controls") + map.count("Encryption"), 0u);
  EXPECT_EQ(map.count("Serviced"), 0u);
  EXPECT_EQ(map.count("ServiceZero"), 1u);
  EXPECT_EQ(map.count("Flagged"), 1u);
  EXPECT_EQ(map.count("Hidden_Control"), 0u) << "admflags 3";
  EXPECT_EQ(map.count("Updater") + map.count("Scan_My_Computer") + map.count("AVService"), 0u);
  EXPECT_EQ(map.at("File_Monitoring").type, "fm") << "the record collected first";
  EXPECT_EQ(map.at(longName).type, "long");
  // The four digits are preceded by 28 zeros, so 6C lands in byte 14 and 30 in byte 15.
  EXPECT_EQ(Bytes(map.at("Mail_Monitoring").id)[14], 0x6c) << "\"6C30\" padded on the left";
  // The three extra entries are ServiceZero, Flagged and the long name. The other additions are
  // filtered out or repeat a name.
  EXPECT_EQ(map.size(), std::size(refhost::kSampleComponents) + 3u);
  EXPECT_TRUE(Traced(700, "on product::facade::component_info::registry::Key::TryGetValue<unsigned int>("));
}

TEST_F(ComponentsTest, AComponentWithoutItsGuidOrTypeOrWithABadGuidFailsTheWholeCollection) {
  AddSampleWorld(host, services);
  // The steps below damage this one profile in turn. Each rewrites the value the step before had
  // spoiled, so that only one fault is present at a time.
  Profiles("Protection").Child("File_Monitoring").RemoveValue("component_guid");
  EXPECT_NE(MessageOf([&] { Collect(); })
                .find("product::facade::component_info::ComponentCollector::GetComponentsCollectionFromStorage: "
                      "Profile \"File_Monitoring\" is detected as component, but \"component_guid\" property is "
                      "absent"),
            std::string::npos);
  Profiles("Protection").Child("File_Monitoring").Text("component_guid", "0x12");
  EXPECT_NE(MessageOf([&] { Collect(); }).find("must hold hexadecimal digits only (0x12)"), std::string::npos);
  // A number in the GUID's place is no hexadecimal text either; an empty text is the all-zero GUID.
  Profiles("Protection").Child("File_Monitoring").Number("component_guid", 18);
  EXPECT_NE(MessageOf([&] { Collect(); }).find("must hold hexadecimal digits only (18)"), std::string::npos);
  Profiles("Protection").Child("File_Monitoring").Text("component_guid", "");
  EXPECT_EQ(Bytes(Collect().at("File_Monitoring").id), std::vector<std::uint8_t>(16, 0));
  // The GUID is made valid again in the same step, otherwise its error could hide the missing
  // type.
  Profiles("Protection").Child("File_Monitoring").Text("component_guid", "12").RemoveValue("type");
  EXPECT_NE(MessageOf([&] { Collect(); }).find("but \"type\" property is absent"), std::string::npos);

  services.storage->At(std::string(refhost::kComponentsRoot) + "\\profiles").RemoveChild("Encryption");
  // A missing group is an error and is not read as a group without components.
  EXPECT_THROW(Collect(), yzo::CheckFailedException);
  // The removed group and the missing type stay as they are from here on, so the next failures
  // must show up before the collector gets to those. FailNth(1, ...) spoils only the next read of
  // a child's name.
  services.storage->failures()[refhost::SettingsStorage::Operation::kGetChildName].FailNth(1, 0x80000041);
  EXPECT_NE(MessageOf([&] {
              Collect();
            }).find(" on product::facade::component_info::registry::Key::GetSubkeysCollection for node #0"),
            std::string::npos);
  // A lookup that succeeds with null and a lookup that fails give different exception types, so
  // the two cases are checked apart.
  host.locator().SucceedWithNull(product::settings::ISettingsStorageService::iid);
  EXPECT_THROW(Collect(), yzo::CheckFailedException) << "a service answered as null";
  host.locator().Absent(product::settings::ISettingsStorageService::iid);
  EXPECT_THROW(Collect(), yzo::GetInterfaceException);
}

TEST_F(ComponentsTest, TheListIsTheStoragesComponentsAndTheFiveNamedOnesInByteOrder) {
  MakeInfo();
  ComponentInfo untouched;
  untouched.version = 77;
  // Information is served only for names in the collected list, so even a built-in name is unknown
  // before the first GetComponentList. The 77 shows that a failed call leaves the result alone.
  EXPECT_EQ(info->GetComponentInfo(narrow_t("ZUN"), untouched), 0x8000004cu) << "no list yet";
  EXPECT_EQ(untouched.version, 77);

  // An empty storage (the groups only): the five named components.
  AddSampleWorld(host, services);
  // Only the components are removed. The groups have to stay, since the collector fails when one
  // is missing.
  for (const auto& c : refhost::kSampleComponents) Profiles(c.group ? c.group : "").RemoveChild(c.name);
  ComponentIds ids;
  ASSERT_EQ(info->GetComponentList(ids), 0u);
  EXPECT_EQ(Strings(ids),
            (std::vector<std::string>{"Bitlocker", "CloudControl", "FDE", "RemovableDeviceEncryption", "ZUN"}));

  // This name is also one of the five built-in ones. The storage's record takes its place and adds
  // no second entry: "0102" puts 01 into byte 14, and the list stays at five names.
  refhost::AddComponentProfile(*services.storage, "Protection", "ZUN", "0102", "own");
  ASSERT_EQ(info->GetComponentList(ids), 0u);
  EXPECT_EQ(Bytes(InfoOf("ZUN").id)[14], 0x01) << "a storage component keeps its own GUID";
  EXPECT_EQ(Bytes(InfoOf("CloudControl").id)[0], 0xff);

  // A failing collection keeps the last list.
  services.storage->failures()[refhost::SettingsStorage::Operation::kOpen].FailNth(1, 0x80010102);
  EXPECT_EQ(info->GetComponentList(ids), 0x80010102u);
  EXPECT_EQ(Strings(ids).size(), 5u) << "the out list is left as it was";
  // The provider still answers from the last good list, so one failed refresh does not make known
  // components unknown.
  EXPECT_EQ(InfoOf("ZUN").status, ComponentInfo::eRunning);
}

// Each service is set to a different state first, so that the table of expected statuses shows
// which source decides for which component.
TEST_F(ComponentsTest, InformationComesFromTheProfilesAndTheOwningServices) {
  AddSampleWorld(host, services);
  auto& tm = host.legacy().taskManager();
  tm.AddProfile({"CloudControl", u"cloudctl", PROFILE_STATE_RUNNING, true});
  // The last field is false for a profile that is switched off. Stopped and switched off gives
  // disabled in the table below, not stopped.
  tm.AddProfile({"Web_Monitoring", u"component", PROFILE_STATE_STOPPED, false});
  tm.AddProfile({"Firewall", u"component", PROFILE_STATE_RUNNING, false});
  // Switched off while running still counts as running.
  tm.SetWord("Firewall", refhost::legacy::profile_offset::kState, PROFILE_STATE_RUNNING);
  // These two components stay in the storage and so in the list, but without a profile they are
  // expected as not installed.
  tm.RemoveProfile("AMSI");
  tm.RemoveProfile("DeviceControl");
  // The task manager has to finish the changes above before the provider reads the profiles.
  tm.WaitIdle();
  host.environment().Set(u"ProductDisplayVersion", u"11.2.0.1");
  host.productServices().SetTemplate("$RemovableDevicesEncryptionText", u"Encrypts removable drives");
  // The order is file, disk, removable drives: 1 is running, 3 is failed and 0 is not installed.
  services.encryption->SetStatuses({1, 3, 0});
  // Switching this feature off makes Bitlocker not installed, while FDE must still be running.
  services.features->SetInstalled(13, false);
  services.zunUsage->SetEnabled(false);
  MakeInfo();
  ComponentIds ids;
  ASSERT_EQ(info->GetComponentList(ids), 0u);

  struct Expected {
    const char* id;
    ComponentInfo::Status status;
  } expected[] = {
      {"File_Monitoring", ComponentInfo::eRunning},
      {"Web_Monitoring", ComponentInfo::eDisabled},
      {"Firewall", ComponentInfo::eRunning},
      {"AMSI", ComponentInfo::eNotInstalled},
      {"DeviceControl", ComponentInfo::eNotInstalled},
      {"CloudControl", ComponentInfo::eRunning},
      {"ZUN", ComponentInfo::eDisabled},
      {"FDE", ComponentInfo::eRunning},
      {"Bitlocker", ComponentInfo::eNotInstalled},
      {"FileEncryption", ComponentInfo::eRunning},
  };
  for (const Expected& e : expected) EXPECT_EQ(InfoOf(e.id).status, e.status) << e.id;
  const ComponentInfo running = InfoOf("File_Monitoring");
  // The display version set above, packed 16 bits to a number.
  EXPECT_EQ(running.version, 0x000B000200000001);
  EXPECT_EQ(running.description.view(), u"File Threat Protection");
  const ComponentInfo absent = InfoOf("AMSI");
  EXPECT_EQ(absent.version, 0) << "not installed: no version";
  EXPECT_EQ(absent.description.view(), u"AMSI Protection Provider");
  EXPECT_EQ(InfoOf("HipsTask").description.view(), u"Host Intrusion Prevention");
  EXPECT_EQ(InfoOf("KeyboardAuthorization").description.view(), u"KeyboardAuthorization") << "no display name";

  // The optional rules follow the system record; cloud control its licence.
  services.system->SetWord(1, 6);
  services.system->SetWord(7, 1);
  // A new provider is made after the system record has changed, so the result does not depend on
  // when that record is read. Its list starts empty and has to be collected again.
  MakeInfo();
  ASSERT_EQ(info->GetComponentList(ids), 0u);
  // The profiles are still missing, but with the changed record that now means unknown and no
  // longer not installed.
  EXPECT_EQ(InfoOf("AMSI").status, ComponentInfo::eUnknown);
  EXPECT_EQ(InfoOf("DeviceControl").status, ComponentInfo::eUnknown);
  services.cloudControl->SetFlags(0);
  EXPECT_EQ(InfoOf("CloudControl").status, ComponentInfo::eUnknown);
  // A failure of this service is not passed on: the status becomes unknown and the call still
  // succeeds. The second query finds the service working again and reports running, so the failure
  // is not remembered.
  services.cloudControl->failures().FailNth(1, 0x80010103);
  services.cloudControl->SetFlags(2);
  EXPECT_EQ(InfoOf("CloudControl").status, ComponentInfo::eUnknown);
  EXPECT_EQ(InfoOf("CloudControl").status, ComponentInfo::eRunning);

  // Failing services fail the call with their codes, each time anew.
  ComponentInfo out;
  // Here, unlike with cloud control, the service's code becomes the result of the call.
  services.encryption->failures().FailNth(1, 0x80000041);
  EXPECT_EQ(info->GetComponentInfo(narrow_t("DiskEncryption"), out), 0x80000041u);
  // The failed status comes from the 3 set above and not from the error in the previous call,
  // which was used up there.
  EXPECT_EQ(InfoOf("DiskEncryption").status, ComponentInfo::eFailed);
  EXPECT_EQ(info->GetComponentInfo(narrow_t("RemovableDeviceEncryption"), out), 0x8000004cu)
      << "no legacy localizer is served";
  services.zunUsage->failures().FailNth(1, 0x80000046);
  EXPECT_EQ(info->GetComponentInfo(narrow_t("ZUN"), out), 0x80000046u);
  // PackDisplayVersion throws for 70000. The provider turns that into a result code, so no
  // exception leaves the call.
  host.environment().Set(u"ProductDisplayVersion", u"70000.1.1.1");
  EXPECT_EQ(info->GetComponentInfo(narrow_t("File_Monitoring"), out), 0x80000072u);
}

TEST_F(ComponentsTest, StatusesAreOnTheClientsScale) {
  AddSampleWorld(host, services);
  host.legacy().taskManager().RemoveProfile("AMSI");
  host.legacy().taskManager().WaitIdle();
  services.features->SetInstalled(9, false);
  // Making the three classes also collects the component list, so a status can be asked for below
  // before this test calls GetComponentList.
  MakeAll();
  std::uint32_t out = 99;
  // A name outside the list fails the call and leaves the 99 in place.
  EXPECT_EQ(status->GetComponentStatus(narrow_t("Unknown_Component"), out), 0x8000004cu);
  EXPECT_EQ(out, 99u);
  ASSERT_EQ(status->GetComponentStatus(narrow_t("FDE"), out), 0u);
  // The trace below shows this status as 6, a number that ToComponentStatus refuses as input. The
  // clients' numbers and those of ComponentInfo::Status must therefore not be mixed.
  EXPECT_EQ(out, static_cast<std::uint32_t>(eComponentNotInstalled));
  ComponentIds ids;
  ASSERT_EQ(status->GetComponentList(ids), 0u);
  EXPECT_TRUE(Traced(700,
                     "product::facade::component_status_provider::ComponentStatusProviderImpl::GetComponentList: "
                     "components:[ AMSI, AdaptiveAnomaliesControl, BehaviorDetection, Bitlocker,"));
  EXPECT_TRUE(Traced(700,
                     "product::facade::component_status_provider::ComponentStatusProviderImpl::GetComponentStatus: "
                     "componentId: FDE, status: 6"));
}

TEST_F(ComponentsTest, StatusChangesArePublishedOncePerChange) {
  AddSampleWorld(host, services);
  // This profile has no component in the storage, so its changes must be skipped and not published
  // under an unknown name.
  host.legacy().taskManager().AddProfile({"Scan_Other", u"ods", PROFILE_STATE_STOPPED, true});
  MakeAll();
  const auto listener = refhost::Make<StatusListener>();
  ASSERT_EQ(events->Subscribe(listener.get()), 0u);

  RequestState(host, "Firewall", TASK_REQUEST_PAUSE);  // pausing, then paused: both stopped
  // Two profile states arrive, but both convert to stopped. The comparison is made after the
  // conversion, so the second one publishes nothing.
  EXPECT_EQ(listener->Take(), (std::vector<Change>{{"Firewall", eComponentStopped}}));
  RequestState(host, "Firewall", TASK_REQUEST_STOP);
  EXPECT_TRUE(listener->Take().empty()) << "stopped as before";
  RequestState(host, "Firewall", TASK_REQUEST_RUN);
  // Run differs from the last published status, so it goes out, and again only once.
  EXPECT_EQ(listener->Take(), (std::vector<Change>{{"Firewall", eComponentRunning}}));
  EXPECT_TRUE(Traced(700, "OnProfileStateChanged: profile: Firewall, status: 0 was not changed. Skip notification."));

  RequestState(host, "Scan_Other", TASK_REQUEST_RUN);
  EXPECT_TRUE(listener->Take().empty());
  EXPECT_TRUE(Traced(700, "OnProfileStateChanged: Skip profile: Scan_Other"));

  // Settings of the reputation information provider stand for "ZUN"; other profiles' settings do nothing.
  host.legacy().taskManager().SetPolicy("ZunInfoProvider", true);
  // Only the first of these two settings changes may show up in the check below.
  host.legacy().taskManager().SetPolicy("Firewall", true);
  host.legacy().taskManager().WaitIdle();
  EXPECT_EQ(listener->Take(), (std::vector<Change>{{"ZUN", eComponentRunning}}));
  SendMessage(host, kProfileMessages, 0x1005);
  EXPECT_TRUE(
      Traced(300, "product::facade::component_status_provider::ComponentStatusChangeEventsImpl::ProfileMsgReceive: "));
  // This message leaves a trace at level 300, but no event goes to the listener.
  EXPECT_TRUE(listener->Take().empty());
  ASSERT_EQ(events->Unsubscribe(listener.get()), 0u);
}

TEST_F(ComponentsTest, EncryptionChangesArePublishedPerEntryAndABadStatusSkipsOnlyItsEntry) {
  AddSampleWorld(host, services);
  // Set before MakeAll because construction reads these statuses and keeps them for later
  // comparison. The first message below then finds 1, 1, 1 again and publishes nothing.
  services.encryption->SetStatuses({1, 1, 1});
  MakeAll();
  const auto listener = refhost::Make<StatusListener>();
  ASSERT_EQ(events->Subscribe(listener.get()), 0u);
  SendMessage(host, kEncryptionMessage, 1);
  EXPECT_TRUE(listener->Take().empty()) << "nothing changed since construction";

  services.encryption->SetStatuses({1, 3, 1});
  // A second message id has the same effect as kEncryptionMessage. Only the middle entry moved,
  // from 1 to 3, so there is one event.
  SendMessage(host, 0x17e5e950, 1);
  EXPECT_EQ(listener->Take(), (std::vector<Change>{{"DiskEncryption", eComponentFailed}}));

  // The file entry's status cannot be converted: it is traced and skipped, the others still go.
  services.encryption->SetStatuses({6, 2, 0});
  SendMessage(host, kEncryptionMessage, 1);
  // The disk entry went from 3 to 2 and the removable drives from 1 to 0. Both are published
  // although the entry before them failed.
  EXPECT_EQ(listener->Take(), (std::vector<Change>{{"DiskEncryption", eComponentDisabled},
                                                   {"RemovableDeviceEncryption", eComponentNotInstalled}}));
  EXPECT_TRUE(Traced(300, "OnEncryptionStateChanged: "));
  EXPECT_TRUE(Traced(300, "Invalid status: 6"));
  EXPECT_TRUE(Traced(300, "ProfileMsgReceive: "));

  // After the product's stop message encryption and reputation events are skipped.
  SendMessage(host, 0x2937151d, 0xcde441e7);
  // 5 converts to unknown, which would be a change for all three entries, so the silence below
  // shows that the message was skipped.
  services.encryption->SetStatuses({5, 5, 5});
  SendMessage(host, kEncryptionMessage, 1);
  // The announcer still gets 0: after the stop message an event is dropped and not refused.
  EXPECT_EQ(services.zunAccess->Announce(2), std::vector<yzo::result_t>{0});
  EXPECT_TRUE(listener->Take().empty());
  EXPECT_TRUE(Traced(700, "ProfileMsgReceive:  Product is going to stop!"));
  ASSERT_EQ(events->Unsubscribe(listener.get()), 0u);
}

TEST_F(ComponentsTest, ReputationStatesArePublishedOnChangeAndALateEventFindsNoTarget) {
  AddSampleWorld(host, services);
  MakeAll();
  const auto listener = refhost::Make<StatusListener>();
  ASSERT_EQ(events->Subscribe(listener.get()), 0u);
  // Four announcements give two events: 2 is disabled, the second 2 changes nothing, 1 is running,
  // and 7 adds no event. Each one is answered with 0.
  EXPECT_EQ(services.zunAccess->Announce(2), std::vector<yzo::result_t>{0});
  EXPECT_EQ(services.zunAccess->Announce(2), std::vector<yzo::result_t>{0});
  EXPECT_EQ(services.zunAccess->Announce(1), std::vector<yzo::result_t>{0});
  EXPECT_EQ(services.zunAccess->Announce(7), std::vector<yzo::result_t>{0});
  EXPECT_EQ(listener->Take(), (std::vector<Change>{{"ZUN", eComponentDisabled}, {"ZUN", eComponentRunning}}));
  EXPECT_TRUE(Traced(700, "OnStateChanged:  state was not changed. Current state: 0"));

  // The test keeps its own reference to the object that was subscribed to the reputation service,
  // so it outlives the events object and can still be called.
  const auto proxy = services.zunAccess->LastSubscriber();
  ASSERT_TRUE(proxy);
  ASSERT_EQ(events->Unsubscribe(listener.get()), 0u);
  events.reset();
  EXPECT_EQ(services.zunAccess->Subscribers(), 0u);
  // The subscriber outlives its target, so it has to notice that the target is gone. It answers 1
  // and does not call into a destroyed object.
  EXPECT_EQ(proxy->OnStateChanged(2), 1u);
}

TEST_F(ComponentsTest, ConstructionFailuresGiveTheirCodes) {
  AddSampleWorld(host, services);
  // The first two classes are made by hand because MakeAll would also make the events object,
  // whose construction has to fail here.
  MakeInfo();
  host.locator().Register(IComponentInfoProvider::iid, info.get());
  status = Create<ComponentStatusProviderImpl, IComponentStatusProvider>();
  host.locator().Register(IComponentStatusProvider::iid, status.get());
  // Each case arms one failure and names the code that creation must then give.
  struct Case {
    const char* what;
    std::function<void()> arm;
    yzo::result_t result;
  } cases[] = {
      {"the list",
       [&] { services.storage->failures()[refhost::SettingsStorage::Operation::kOpen].FailNth(1, 0x80010102); },
       0x80010102},
      {"the encryption status", [&] { services.encryption->failures().FailNth(1, 0x80000041); }, 0x80000041},
      {"the reputation subscription",
       [&] {
         // FailNth(1, ...) is used up by one attempt, so it does not disturb the case after it.
         // The case below takes the service away for good and therefore comes last.
         services.zunAccess->failures()[refhost::ZunAccessStateEvents::Operation::kSubscribe].FailNth(1, 0x80000046);
       },
       0x80000046},
      {"the reputation service", [&] { host.locator().Absent(product::zun::IZunAccessStateEventsSubscription::iid); },
       0x8000004c},
  };
  for (const Case& c : cases) {
    c.arm();
    // A failed construction must give no object at all, with the failing service's own code in
    // lastResult.
    EXPECT_FALSE((Create<ComponentStatusChangeEventsImpl, IComponentStatusChangeEventsSubscription>())) << c.what;
    EXPECT_EQ(lastResult, c.result) << c.what;
  }
  // Construction may fail after some of its subscriptions are made. Both checks show that a
  // half-built object leaves neither a reputation subscriber nor a message registration behind.
  EXPECT_EQ(services.zunAccess->Subscribers(), 0u);
  EXPECT_TRUE(host.legacy().Registrations().empty());
}

}  // namespace
