// The device control facade through the real DLL: devices by kind with their connection state,
// the emergency access container's round trip through the administration side, and every check
// of an activation.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <thread>
#include <vector>

#include "contracts/device_control.h"
#include "emergency_container/emergency_container_composer_impl.h"
#include "fixtures/wait_probe.h"
#include "host/windows/clock_simulation.h"
#include "module_fixture.h"

namespace {

using namespace product::facade::device_control;
using emergency_container::ContainerData;
using refhost::MakeDeviceRecord;
using Bytes = yzo::types::vector_t<std::uint8_t>;

// Each test makes the facade from the module by class id and drives it against the host's device
// control, crypto, rules and history services, where it can inject failures and count calls. An
// activation test runs a chain: Request has the facade build a container, Answer opens it with the
// administration side's encryptor, edits it and seals it again, and the facade then activates the
// result. The services outlive a single facade instance, so the stored history and the count of
// activations can be checked after the facade is replaced. Result 0 means success, and a refusal
// is recognised by its exact code.
constexpr yzo::clsid_t kFacade = 0x9638b2d2;

// Returns the SID of the account running the test as raw bytes, the form in which the facade takes
// a user.
Bytes CurrentUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  // TokenUser fills a TOKEN_USER followed by the SID it points to. A SID takes at most 68 bytes,
  // so 256 holds both and no second call to ask for the size is needed.
  std::vector<std::uint8_t> buffer(256);
  DWORD size = 0;
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size));
  ::CloseHandle(token);
  // The pointer leads into buffer itself, so the SID has to be copied out before buffer goes out
  // of scope.
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  Bytes bytes;
  bytes.append(static_cast<const std::uint8_t*>(sid), ::GetLengthSid(sid));
  return bytes;
}

// Builds the same raw form from a textual SID, for a user other than the one running the test. The
// system allocates the converted SID, so its bytes are copied before LocalFree releases it.
Bytes SidBytes(const wchar_t* text) {
  PSID sid = nullptr;
  EXPECT_TRUE(::ConvertStringSidToSidW(text, &sid));
  Bytes bytes;
  bytes.append(static_cast<const std::uint8_t*>(sid), ::GetLengthSid(sid));
  ::LocalFree(sid);
  return bytes;
}

// Flips one bit in the middle of what the administration side encrypted: a container changed
// on its way.
class TamperingEncryptor final : public refhost::HostObject<emergency_container::external::IEncryptor> {
 public:
  // Keeps a counted reference to the real encryptor, because the caller passes a temporary one and
  // nothing else here would keep it alive.
  explicit TamperingEncryptor(refhost::Ref<emergency_container::external::IEncryptor> inner)
      : m_inner(std::move(inner)) {}
  yzo::result_t Encrypt(const Bytes* in, Bytes* out) override {
    const yzo::result_t r = m_inner->Encrypt(in, out);
    // Results of up to 8 bytes are left unchanged. For 100 bytes, the lowest bit of byte 50 is
    // flipped; the length stays the same, so only the content can give the change away.
    if (yzo::Succeeded(r) && out->size() > 8) (*out)[out->size() / 2] ^= 0x01;
    return r;
  }
  // Decryption is passed on untouched, so the request still opens in Answer and only the outgoing
  // answer is damaged.
  yzo::result_t Decrypt(const Bytes* in, Bytes* out) override { return m_inner->Decrypt(in, out); }

 private:
  // Private, because the object is reference counted: it can live neither on the stack nor under a
  // plain delete.
  ~TamperingEncryptor() override = default;
  refhost::Ref<emergency_container::external::IEncryptor> m_inner;
};

class DeviceControlFacade : public ModuleClassTest {
 protected:
  // The assertion stops the test when creation fails, so the test bodies can use facade without
  // checking it.
  void SetUp() override {
    facade = Create<IDeviceControlFacade>(kFacade);
    ASSERT_TRUE(facade) << std::hex << lastResult;
  }
  void Release() override { facade.reset(); }

  const refhost::DeviceControlServices& services() const { return host.devices(); }

  // A device the facade can convert. Type 13 is the facade's own numbering; the activated rule
  // reports the same device as type 12.
  DeviceInfo Stick() const {
    DeviceInfo device;
    device.deviceType = 13;
    device.hardwareId = u"USBSTOR\\DISK&VEN_DEMO&PROD_STICK\\0001";
    device.parentHardwareId = u"USB\\VID_0951&PID_1666\\0001";
    device.friendlyName = u"Demo Stick";
    return device;
  }

  // The administration side's answer to request: the record changed by edit, granted unless
  // edit says otherwise.
  template <class Edit>
  Bytes Answer(const Bytes& request, Edit edit, emergency_container::external::IEncryptor* encryptor = nullptr) {
    // The composer gets a raw encryptor pointer, so admin stays in a local declared before the
    // composer and is destroyed after it.
    const auto admin = services().crypto->AdministrationSide();
    yzo::intrusive_ptr<emergency_container::IEmergencyContainerComposer> composer(
        new emergency_container::EmergencyContainerComposerImpl(&host.locator(), encryptor ? encryptor : admin.get()));
    ContainerData data;
    std::uint32_t algorithm = 0;
    // The algorithm read from the request is handed back to ComposeForPlugin, so the answer is
    // sealed with the one the request used.
    EXPECT_EQ(composer->DecomposeForPlugin(&request, &data, &algorithm), 0u);
    // Granted before edit runs, so that an edit can still withdraw the grant.
    data.accessGranted = true;
    edit(data);
    Bytes answer;
    EXPECT_EQ(composer->ComposeForPlugin(&data, &algorithm, &answer), 0u);
    return answer;
  }

  // Asks for four hours of access to Stick for the current user. Each call has to give a container
  // of its own even though the inputs are equal: several tests activate two such answers one after
  // the other.
  Bytes Request() {
    const DeviceInfo device = Stick();
    const Bytes sid = CurrentUserSid();
    Bytes request;
    EXPECT_EQ(facade->CreateEmergencyAccessContainer(&device, &sid, 4, &request), 0u);
    return request;
  }

  refhost::Ref<IDeviceControlFacade> facade;
};

TEST_F(DeviceControlFacade, ListsDevicesByKindWithTheirConnectionState) {
  auto connectedStick = MakeDeviceRecord(4, u"USB\\STICK", u"SN-1", u"Stick");
  auto sameButSerialCase = MakeDeviceRecord(4, u"USB\\STICK", u"sn-1", u"Stick (other)");
  auto printer = MakeDeviceRecord(12, u"USB\\PRINTER", u"P-1", u"Printer");
  auto hidden = MakeDeviceRecord(16, u"USB\\HIDDEN", u"H-1", u"Hidden");
  // The first list holds the known devices and the second those connected now. The hidden one is
  // in both, so its absence from the results below comes from its kind and not from its state.
  services().deviceControl->history().SetDevices({connectedStick, sameButSerialCase, printer, hidden},
                                                 {connectedStick, hidden});

  DeviceList connected;
  ASSERT_EQ(facade->GetDevices(kConnectedDevices, &connected), 0u);
  ASSERT_EQ(connected.size(), 1u);
  EXPECT_TRUE(connected[0].isConnected);
  // Record types and facade types are numbered differently: record type 4 becomes 5 here, and 12
  // becomes 14 for the printer below.
  EXPECT_EQ(connected[0].deviceType, 5u);
  // Checked before kAllDevices is asked for: the connected list has to come without a call that
  // lists the whole history.
  EXPECT_EQ(services().deviceControl->history().failures()[refhost::DeviceHistory::Operation::kListAll].Calls(), 0u);

  DeviceList all;
  ASSERT_EQ(facade->GetDevices(kAllDevices, &all), 0u);
  // Four records less the hidden one.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].isConnected);
  // SN-1 and sn-1 share a hardware id but count as two devices, so the connected stick does not
  // mark the other one as connected.
  EXPECT_FALSE(all[1].isConnected) << "serial numbers compare by code unit";
  EXPECT_FALSE(all[2].isConnected);
  EXPECT_EQ(all[2].deviceType, 14u);
  EXPECT_EQ(std::u16string_view(all[2].friendlyName.view()), u"Printer");
  EXPECT_EQ(std::u16string_view(all[2].secondaryName.view()), u"Disk drive");
  EXPECT_TRUE(Traced(700, "Got all devices: [size=3: \n(hardwareId=USB\\STICK, friendlyName=Stick, "));
}

// A single record that can't be converted fails the whole call. The list starts with one
// placeholder entry, which shows that a failed call neither clears it nor adds to it.
TEST_F(DeviceControlFacade, ARecordOfAnotherVersionFailsTheListAndKeepsTheCallersList) {
  auto record = MakeDeviceRecord(1, u"USB\\A", u"1", u"A");
  record.recordVersion = 2;
  services().deviceControl->history().SetDevices({record}, {});
  DeviceList devices;
  devices.push_back(DeviceInfo{});
  EXPECT_EQ(facade->GetDevices(kAllDevices, &devices), 0x80000072u);
  EXPECT_EQ(devices.size(), 1u);

  // The failure is set before the second facade is made, and that creation must still succeed
  // since the facade is used at once. The error reaches the caller from GetDevices with its code
  // unchanged.
  services().deviceControl->failures().FailAll(0x8000004c);
  DeviceControlFacade::Release();
  facade = Create<IDeviceControlFacade>(kFacade);
  EXPECT_EQ(facade->GetDevices(kConnectedDevices, &devices), 0x8000004cu);
}

TEST_F(DeviceControlFacade, AnAnswerIsActivatedOnceAlsoAcrossInstances) {
  const Bytes request = Request();
  ASSERT_FALSE(request.empty());
  const Bytes answer = Answer(request, [](ContainerData&) {});
  const Bytes sid = CurrentUserSid();

  device_control::EmergencyRule rule;
  ASSERT_EQ(facade->ActivateEmergencyAccessContainer(&answer, &sid, &rule), 0u);
  EXPECT_EQ(std::u16string_view(rule.deviceId.view()), u"USBSTOR\\DISK&VEN_DEMO&PROD_STICK\\0001");
  // The rule carries type 12 for the stick's 13, while the four hours given to Request arrive as
  // they were.
  EXPECT_EQ(rule.deviceType, 12u);
  EXPECT_EQ(rule.durationHours, 4u);
  device_control::EmergencyRules rules;
  ASSERT_EQ(facade->GetActiveEmergencyRules(&rules), 0u);
  EXPECT_EQ(rules.size(), 1u);

  // The rule is an optional output: null is accepted both here and in the activations that succeed
  // further down.
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&answer, &sid, nullptr), kContainerAlreadyUsed);
  EXPECT_TRUE(Traced(700, "Container has already been used"));
  // A new instance reads the stored history.
  facade.reset();
  facade = Create<IDeviceControlFacade>(kFacade);
  ASSERT_TRUE(facade);
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&answer, &sid, nullptr), kContainerAlreadyUsed);
  // Three attempts were made with one answer, and only the first reached the rules service and the
  // history.
  EXPECT_EQ(services().rules->Activations(), 1u);
  EXPECT_EQ(services().history->Stored("DeviceControl", "DeviceActivationHistoryData").size(), 1u);
}

// Two facades live at once: an answer activated through one is refused through the other, and
// the activations made through both are all in the stored history.
TEST_F(DeviceControlFacade, TwoLiveFacadesShareOneActivationHistory) {
  // Created while the fixture's facade is alive, so it can't rely on having read the other's
  // activations from storage at its start. The two answers are used in opposite directions to show
  // that the sharing works both ways.
  const auto second = Create<IDeviceControlFacade>(kFacade);
  ASSERT_TRUE(second) << std::hex << lastResult;
  const Bytes sid = CurrentUserSid();
  const Bytes first = Answer(Request(), [](ContainerData&) {});
  const Bytes other = Answer(Request(), [](ContainerData&) {});
  ASSERT_EQ(facade->ActivateEmergencyAccessContainer(&first, &sid, nullptr), 0u);
  EXPECT_EQ(second->ActivateEmergencyAccessContainer(&first, &sid, nullptr), kContainerAlreadyUsed);
  ASSERT_EQ(second->ActivateEmergencyAccessContainer(&other, &sid, nullptr), 0u);
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&other, &sid, nullptr), kContainerAlreadyUsed);
  EXPECT_EQ(services().rules->Activations(), 2u);
  // Had either facade saved only what it activated itself, the later save would have replaced the
  // earlier entry and left one.
  EXPECT_EQ(services().history->Stored("DeviceControl", "DeviceActivationHistoryData").size(), 2u);
}

// The check for earlier use and the marking as used must be one step. If they were apart, both
// threads could pass the check and the access would be applied twice.
TEST_F(DeviceControlFacade, TwoActivationsAtTheSameMomentPassOnce) {
  const Bytes answer = Answer(Request(), [](ContainerData&) {});
  const Bytes sid = CurrentUserSid();
  for (int round = 0; round < 8; ++round) {
    // A used container can't be raced again, so each round after the first needs a new one.
    const Bytes fresh = round == 0 ? answer : Answer(Request(), [](ContainerData&) {});
    // Holds both threads until the two have arrived, so that their calls overlap as closely as
    // possible.
    fixtures::StartGate start(2);
    yzo::result_t results[2] = {};
    std::thread a([&] {
      EXPECT_TRUE(start.ArriveAndWait());
      results[0] = facade->ActivateEmergencyAccessContainer(&fresh, &sid, nullptr);
    });
    std::thread b([&] {
      EXPECT_TRUE(start.ArriveAndWait());
      results[1] = facade->ActivateEmergencyAccessContainer(&fresh, &sid, nullptr);
    });
    // Both joins come before the results are read and before fresh, start and results, which the
    // threads use by reference, go out of scope.
    a.join();
    b.join();
    // Which thread wins is open, so the pair is compared by value: the smaller result must be 0
    // and the larger the refusal.
    EXPECT_EQ(std::min(results[0], results[1]), 0u);
    EXPECT_EQ(std::max(results[0], results[1]), kContainerAlreadyUsed);
  }
  // One per round, although sixteen calls were made.
  EXPECT_EQ(services().rules->Activations(), 8u);
}

// Rows with two faults fix the order of the checks: the grant comes before the expiration, and the
// user before the computer. Swapping two checks would change the code such a row gets.
TEST_F(DeviceControlFacade, EachApplicabilityCheckGivesItsCode) {
  const Bytes request = Request();
  const Bytes sid = CurrentUserSid();
  struct Case {
    const char* what;
    void (*edit)(ContainerData&);
    Bytes userSid;
    yzo::result_t expected;
  };
  // An expiration one tick before the creation time has passed whatever the clock says, so these
  // rows need no fixed clock.
  const Case cases[] = {
      {"not granted, also expired",
       [](ContainerData& d) {
         d.accessGranted = false;
         d.expirationTimeUTC = d.creationTimeUTC - 1;
       },
       sid, 0x80000045},
      {"expired", [](ContainerData& d) { d.expirationTimeUTC = d.creationTimeUTC - 1; }, sid, kContainerExpired},
      {"another user, also another computer", [](ContainerData& d) { d.computerName = u"ELSEWHERE"; },
       SidBytes(L"S-1-5-21-1-2-3-1002"), kContainerForAnotherUser},
      {"another computer", [](ContainerData& d) { d.computerName = u"ELSEWHERE"; }, sid, kContainerForAnotherComputer},
  };
  for (const Case& c : cases) {
    // The answers are all built from one request, so they stand for the same container with
    // different contents.
    const Bytes answer = Answer(request, c.edit);
    EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&answer, &c.userSid, nullptr), c.expected) << c.what;
  }
  EXPECT_EQ(services().rules->Activations(), 0u);
  // None of the refused answers used the container up.
  const Bytes good = Answer(request, [](ContainerData&) {});
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&good, &sid, nullptr), 0u);
}

TEST_F(DeviceControlFacade, AnAnswerHoldsUpToItsExpirationTimeOnAFixedClock) {
  // 1 March 2021, 12:00 UTC, as FILETIME ticks.
  constexpr std::uint64_t kRequested = 132590592000000000;
  // One day in FILETIME ticks of 100 nanoseconds: 86400 seconds times 10000000.
  constexpr std::uint64_t kDay = 864000000000;
  // Container times are FILETIME ticks plus this offset, which is 6653 whole days. The request
  // time 132590592000000000 is therefore stored as 138338784000000000.
  constexpr std::int64_t kUtcFromFileTime = 5748192000000000;
  refhost::clock::FixedTime clock(kRequested);
  // Two requests made at the same moment have the same expiration time. One is used for each side
  // of the limit, so the outcome of the first can't influence the second.
  const Bytes first = Request();
  const Bytes second = Request();
  const Bytes sid = CurrentUserSid();

  ContainerData sent;
  // The edit changes nothing here; it only copies out the decrypted data, so that the times the
  // facade wrote can be compared.
  const Bytes answer = Answer(first, [&](ContainerData& d) { sent = d; });
  EXPECT_EQ(sent.creationTimeUTC, static_cast<std::int64_t>(kRequested) + kUtcFromFileTime);
  // The container can be activated for one day after the request, whatever the four hours of
  // access it asks for.
  EXPECT_EQ(sent.expirationTimeUTC, static_cast<std::int64_t>(kRequested + kDay) + kUtcFromFileTime);

  // One tick past the limit is refused. The clock then goes back to the limit itself, which still
  // counts as valid.
  clock.Set(kRequested + kDay + 1);
  const Bytes late = Answer(second, [](ContainerData&) {});
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&late, &sid, nullptr), kContainerExpired);
  EXPECT_TRUE(Traced(700, "Container has expired"));
  clock.Set(kRequested + kDay);
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&answer, &sid, nullptr), 0u);
  EXPECT_EQ(services().rules->Activations(), 1u);
}

TEST_F(DeviceControlFacade, ATamperedContainerIsRefused) {
  // Kept in a local for the whole call, since Answer takes the encryptor as a raw pointer.
  const auto tampering = refhost::Make<TamperingEncryptor>(services().crypto->AdministrationSide());
  const Bytes answer = Answer(
      Request(), [](ContainerData&) {}, tampering.get());
  const Bytes sid = CurrentUserSid();
  // Only failure is required, not a particular code, and the rules service must not have been
  // reached.
  EXPECT_TRUE(yzo::Failed(facade->ActivateEmergencyAccessContainer(&answer, &sid, nullptr)));
  EXPECT_EQ(services().rules->Activations(), 0u);
}

// One answer goes through three attempts, which shows the order of an activation: reserve the
// container, apply the access, save the history. Where the failure falls decides whether the
// reservation is kept.
TEST_F(DeviceControlFacade, RefusalsOfTheRulesServiceAndTheStorageKeepTheirMeaning) {
  const Bytes request = Request();
  const Bytes answer = Answer(request, [](ContainerData&) {});
  const Bytes sid = CurrentUserSid();
  // A refusal of the rules service gives the reservation back.
  services().rules->failures()[refhost::EmergencyRulesService::Operation::kActivateContainer].FailNth(1, 0x8000006a);
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&answer, &sid, nullptr), 0x8000006au);
  // A failed save after the access was applied keeps the container used.
  services().history->failures()[refhost::HistoryStore::Operation::kSave].FailNth(1, 0x80010105);
  // That this call gets as far as the save proves that the first refusal left the container
  // unused.
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&answer, &sid, nullptr), 0x80010105u);
  EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&answer, &sid, nullptr), kContainerAlreadyUsed);
  // The second attempt counts, because its access had been applied before the save failed.
  EXPECT_EQ(services().rules->Activations(), 1u);
}

TEST_F(DeviceControlFacade, MalformedSidBytesAndUnconvertibleDevicesAreRefused) {
  const Bytes whole = CurrentUserSid();
  Bytes shortSid;
  // One byte less than the SID's own header announces, so the length has to be checked against the
  // contents.
  shortSid.append(whole.data(), whole.size() - 1);
  Bytes empty;
  DeviceInfo device = Stick();
  Bytes container;
  for (const Bytes* sid : {&shortSid, &empty}) {
    EXPECT_EQ(facade->CreateEmergencyAccessContainer(&device, sid, 1, &container), 0x80000046u);
    EXPECT_EQ(facade->ActivateEmergencyAccessContainer(&container, sid, nullptr), 0x80000046u);
  }
  // A type the facade can't convert. The SID is whole this time, so the refusal comes from the
  // device, and the output stays empty.
  device.deviceType = 18;
  EXPECT_EQ(facade->CreateEmergencyAccessContainer(&device, &whole, 1, &container), 0x80000072u);
  EXPECT_TRUE(container.empty());
}

TEST_F(DeviceControlFacade, AMissingServiceOrStorageFailsTheCreation) {
  // The fixture's facade goes first, so each creation below starts with no other instance alive.
  facade.reset();
  for (const yzo::iid_t iid : {0xf38b6e93u, 0xc32cab85u, 0x0ff1d94du}) {
    // Only the first request for this interface fails, and the creation has to pass that code on
    // instead of carrying on without the service.
    host.locator().failures()[iid].FailNth(1, 0x8000004c);
    EXPECT_FALSE(Create<IDeviceControlFacade>(kFacade)) << std::hex << iid;
    EXPECT_EQ(lastResult, 0x8000004cu);
  }
  services().history->failures()[refhost::HistoryStore::Operation::kLoad].FailNth(1, 0x80000046);
  EXPECT_FALSE(Create<IDeviceControlFacade>(kFacade));
  EXPECT_EQ(lastResult, 0x80000046u);
}

}  // namespace
