/*
 * Plays both sides of an emergency access exchange for a connected device. The facade makes the
 * request, a second composer over the administration side of the host's crypto reads it and
 * composes an answer with access granted, and the facade activates that answer. Each step works on
 * the bytes or record of the step before, so their order is fixed. Activating the same answer
 * again must be refused and must leave exactly one rule in force. Failures are counted along the
 * way but returned as 0 or 1.
 */
#include <windows.h>

#include <cstdio>
#include <vector>

#include "contracts/device_control.h"
#include "emergency_container/emergency_container_composer_impl.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product::facade::device_control;
using Bytes = yzo::types::vector_t<std::uint8_t>;

constexpr yzo::clsid_t kDeviceControlFacade = 0x9638b2d2;

// Gives the binary SID of the user this process runs as, or an empty array when the token can't be
// opened or queried.
Bytes ProcessUserSid() {
  Bytes bytes;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return bytes;
  // One fixed buffer is enough: a SID takes at most 68 bytes and the TOKEN_USER header before it
  // 16 in a 64-bit build, 84 together.
  std::vector<std::uint8_t> buffer(256);
  DWORD size = 0;
  if (::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
    // The pointer leads into buffer itself, so the bytes are copied out before buffer goes. The
    // length depends on the SID: one with five subauthorities takes 8 + 5 * 4 = 28 bytes.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    bytes.append(static_cast<const std::uint8_t*>(sid), ::GetLengthSid(sid));
  }
  ::CloseHandle(token);
  return bytes;
}

}  // namespace

int RunDevices(Context& context) {
  refhost::Host& host = context.host;
  const refhost::DeviceControlServices& services = host.devices();
  const auto stick = refhost::MakeDeviceRecord(4, u"USBSTOR\\DISK&VEN_DEMO&PROD_STICK\\0001", u"0001", u"Demo Stick");
  const auto printer = refhost::MakeDeviceRecord(12, u"USB\\VID_04B8&PID_0005\\P1", u"P1", u"Demo Printer");
  // The stick is in both lists, the printer only in the first, which leaves the stick as the one
  // connected device.
  services.deviceControl->history().SetDevices({stick, printer}, {stick});

  yzo::result_t result = 0;
  const auto facade = CreateObject<IDeviceControlFacade>(context, kDeviceControlFacade, result);
  if (!facade) {
    std::printf("  device control facade: %s\n", ResultText(result).c_str());
    return 1;
  }
  int failures = 0;
  for (const std::uint32_t kind : {kAllDevices, kConnectedDevices}) {
    DeviceList devices;
    result = facade->GetDevices(kind, &devices);
    std::printf("  GetDevices(%s): %s\n", kind == kConnectedDevices ? "connected" : "all", ResultText(result).c_str());
    // The comparison adds 1 for a failed call and 0 otherwise.
    failures += result != 0;
    for (const DeviceInfo& d : devices)
      std::printf("    type %u  %s  %s\n", d.deviceType, ToUtf8(d.friendlyName.view()).c_str(),
                  d.isConnected ? "connected" : "not connected");
  }

  // The user asks for access to the stick, the administrator grants it, the tray activates it.
  DeviceList connected;
  facade->GetDevices(kConnectedDevices, &connected);
  // The same SID goes into the request and into both activations.
  const Bytes sid = ProcessUserSid();
  Bytes request;
  // With no device connected the facade is not called, so element 0 of an empty list is never
  // touched; eNotFound then counts as a failure below.
  result =
      connected.empty() ? yzo::eNotFound : facade->CreateEmergencyAccessContainer(&connected[0], &sid, 2, &request);
  std::printf("  request for %s: %s, %u bytes\n",
              connected.empty() ? "-" : ToUtf8(connected[0].friendlyName.view()).c_str(), ResultText(result).c_str(),
              request.size());
  failures += result != 0;

  const auto admin = services.crypto->AdministrationSide();
  yzo::intrusive_ptr<emergency_container::IEmergencyContainerComposer> composer(
      new emergency_container::EmergencyContainerComposerImpl(&host.locator(), admin.get()));
  emergency_container::ContainerData data;
  // Filled from the request and handed back when the answer is composed, so the answer follows the
  // request's algorithm.
  std::uint32_t algorithm = 0;
  result = composer->DecomposeForPlugin(&request, &data, &algorithm);
  std::printf("  administrator reads it: %s (user %s, computer %s)\n", ResultText(result).c_str(),
              ToUtf8(data.userName.view()).c_str(), ToUtf8(data.computerName.view()).c_str());
  // The one field the administrator's side changes; the rest of the record goes back as it was
  // read.
  data.accessGranted = true;
  Bytes answer;
  result = composer->ComposeForPlugin(&data, &algorithm, &answer);
  std::printf("  administrator grants it: %s, %u bytes\n", ResultText(result).c_str(), answer.size());
  failures += result != 0;

  device_control::EmergencyRule rule;
  result = facade->ActivateEmergencyAccessContainer(&answer, &sid, &rule);
  std::printf("  activation: %s, %u hours for %s\n", ResultText(result).c_str(), rule.durationHours,
              ToUtf8(rule.deviceId.view()).c_str());
  failures += result != 0;
  result = facade->ActivateEmergencyAccessContainer(&answer, &sid, nullptr);
  std::printf("  the same answer again: %s\n", ResultText(result).c_str());
  // Here success would be the failure: only the code for a used container is accepted.
  failures += result != kContainerAlreadyUsed;
  device_control::EmergencyRules rules;
  result = facade->GetActiveEmergencyRules(&rules);
  std::printf("  rules in force: %u (%s)\n", rules.size(), ResultText(result).c_str());
  // One rule from the first activation, and none added by the refused second one.
  failures += rules.size() != 1;
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
