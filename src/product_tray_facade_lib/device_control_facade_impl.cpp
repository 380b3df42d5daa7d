/*
 * Implements a facade over device control: it lists devices, builds a request container for
 * emergency access, activates the answer and reports the active rules. Creating and activating are
 * two halves of one exchange: the first writes expiry, user SID, computer name and uuid into a
 * record, the second decomposes the answer and checks those fields before the rules service
 * applies it. The activation history makes a container single-use: the checks reserve its uuid,
 * which is then recorded after success or dropped when applying fails. The public methods run
 * inside CallWithBoundary, so the helpers below can report failures by throwing.
 */
#include "product_tray_facade_lib/device_control_facade_impl.h"

#include <objbase.h>
#include <sddl.h>

#include <string>

#include "common/product_info_helpers.h"
#include "emergency_container/emergency_container_composer_impl.h"
#include "emergency_container/utils.h"
#include "product_tray_facade_lib/device_control_facade_converters.h"
#include "product_tray_facade_lib/emergency_container_encryptor.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/text.h"
#include "yzo/unique_any.h"

namespace product::facade::device_control {
namespace {

using emergency_container::ContainerData;
using Bytes = yzo::types::vector_t<std::uint8_t>;
using WideText = yzo::types::basic_string_t<char16_t>;

// Source name given to the checks and exceptions; the bracketed names that follow are the prefixes
// of each method's trace lines.
constexpr char kSource[] = "device_control_facade_impl";
constexpr char kGetDevices[] = "[product::facade::device_control::DeviceControlFacadeImpl::GetDevices]: ";
constexpr char kGetDeviceHistory[] = "[product::facade::device_control::DeviceControlFacadeImpl::GetDeviceHistory]: ";
constexpr char kCreate[] =
    "[product::facade::device_control::DeviceControlFacadeImpl::CreateEmergencyAccessContainer]: ";
constexpr char kActivate[] =
    "[product::facade::device_control::DeviceControlFacadeImpl::ActivateEmergencyAccessContainer]: ";
constexpr char kCheck[] = "[product::facade::device_control::DeviceControlFacadeImpl::CheckContainerApplicability]: ";
constexpr char kGetRules[] = "[product::facade::device_control::DeviceControlFacadeImpl::GetActiveEmergencyRules]: ";

// One day in FILETIME units of 100 ns: 24 * 3600 * 10,000,000.
constexpr std::int64_t kDayTicks = 864000000000;

// Joins the two halves into one number that can be compared and added to: high 1 and low 5 give
// 4294967301. The cast must come before the shift, because shifting a 32-bit value by 32 is
// undefined.
std::uint64_t Ticks(const FILETIME& time) noexcept {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME Now() noexcept {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return now;
}

// The SID in a client's bytes, read only when the bytes hold the whole of a valid SID.
PSID ClientSid(const Bytes* bytes, std::uint32_t line) {
  // Revision, count of sub-authorities and the six-byte authority precede the sub-authorities.
  constexpr std::uint32_t kHeader = 8;
  // The order matters: the size is tested before byte 1 is read, and the length that this count
  // requires before IsValidSid walks the bytes. Five sub-authorities need 8 + 5 * 4 = 28 bytes.
  // Longer input passes, and what follows the SID is ignored.
  const bool whole = bytes && bytes->size() >= kHeader && bytes->size() >= ::GetSidLengthRequired((*bytes)[1]) &&
                     ::IsValidSid(const_cast<std::uint8_t*>(bytes->data())) &&
                     ::GetLengthSid(const_cast<std::uint8_t*>(bytes->data())) <= bytes->size();
  if (!whole) throw yzo::ResultCodeException(kSource, line, yzo::eInvalidArgument, "not a valid SID");
  // Points into the client's vector, so it is valid only while that vector lives unchanged. The
  // cast is there because PSID is not const.
  return const_cast<std::uint8_t*>(bytes->data());
}

// Being noexcept, it turns a failed allocation into a code. out is assigned only after the
// conversion has succeeded.
yzo::result_t SidToString(PSID sid, WideText& out) noexcept {
  wchar_t* raw = nullptr;
  if (!::ConvertSidToStringSidW(sid, &raw) || !raw) {
    const DWORD error = ::GetLastError();
    return error ? windows_helpers::SystemCodeToResult(error) : yzo::ePlatformUnspecified;
  }
  // ConvertSidToStringSidW allocates the text with LocalAlloc; this owner frees it on both ways
  // out, also when the copy throws.
  const yzo::unique_hlocal_ptr<wchar_t> text(raw);
  try {
    out = WideText(reinterpret_cast<const char16_t*>(text.get()));
    return yzo::eOk;
  } catch (...) {
    return yzo::eOutOfMemory;
  }
}

// "DOMAIN\account" of the SID on this computer.
yzo::result_t LookupUserName(PSID sid, WideText& out) {
  // With both lengths 0 the first call only measures. For "PC" and "ann" it gives 3 and 4, NULs
  // included, so 8 characters are reserved, with the domain at 0 and the name at 3. The second
  // call succeeds with lengths 2 and 3; the backslash goes to index 2 and the text is cut to 6
  // characters, "PC\ann".
  DWORD nameLength = 0, domainLength = 0;
  SID_NAME_USE use{};
  std::u16string text;
  for (;;) {
    wchar_t* domain = domainLength ? reinterpret_cast<wchar_t*>(text.data()) : nullptr;
    wchar_t* name = nameLength ? reinterpret_cast<wchar_t*>(text.data()) + domainLength : nullptr;
    if (::LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) break;
    const DWORD error = ::GetLastError();
    // Only a short buffer leads to another round; another error, such as a SID without an account,
    // ends the lookup.
    if (error != ERROR_INSUFFICIENT_BUFFER) return windows_helpers::SystemCodeToResult(error);
    // Room for the domain with its NUL (which becomes the separator) and the name with its own.
    text.assign(static_cast<std::size_t>(domainLength) + nameLength + 1, u'\0');
  }
  // On success the lengths no longer count the terminating NULs.
  text[domainLength] = u'\\';
  text.resize(static_cast<std::size_t>(domainLength) + 1 + nameLength);
  out = WideText(std::u16string_view(text));
  return yzo::eOk;
}

}  // namespace

DeviceControlFacadeImpl::DeviceControlFacadeImpl(yzo::IServiceLocator* locator)
    : m_locator(locator),
      m_tracer(yzo::GetInterface<yzo::ITracer>(locator)),
      m_deviceControl(yzo::GetInterface<::device_control::IDeviceControl>(locator)),
      m_systemInfo(yzo::GetInterface<ogdmain::ISystemInfo>(locator)) {
  m_activationHistory = tray::DeviceActivationHistoryProvider::Shared(locator);
}

DeviceControlFacadeImpl::~DeviceControlFacadeImpl() {
  // The history provider goes before the device history. m_history is a raw pointer, so its
  // reference has to be released by hand.
  m_activationHistory.reset();
  if (::device_control::IDeviceHistory* history = m_history.exchange(nullptr)) history->Release();
}

// Fetches the device history on first use without a lock. Threads may race here: each can obtain
// an object, but one is stored and the losers release theirs. The reference obtained from the
// device control passes to m_history and is released by the destructor.
yzo::intrusive_ptr<::device_control::IDeviceHistory> DeviceControlFacadeImpl::GetDeviceHistory() {
  if (::device_control::IDeviceHistory* held = m_history.load()) return yzo::intrusive_ptr(held);
  ::device_control::IDeviceHistory* fresh = nullptr;
  const yzo::result_t r = m_deviceControl->GetDeviceHistory(&fresh);
  // Success without an object counts as a failure too and is reported as eNoInterface; an object
  // that came with a failure code is released first.
  if (yzo::Failed(r) || !fresh) {
    if (fresh) fresh->Release();
    yzo::ThrowCheckResultFailed(
        kSource, 266, yzo::Failed(r) ? r : yzo::eNoInterface,
        (std::string(kGetDeviceHistory) + " failed to get IDeviceControl::GetDeviceHistory").c_str());
  }
  ::device_control::IDeviceHistory* expected = nullptr;
  if (!m_history.compare_exchange_strong(expected, fresh)) {
    // Another first call stored its object: that one stays.
    fresh->Release();
    // The failed exchange has put the stored pointer into expected, so it needs no second load.
    return yzo::intrusive_ptr(expected);
  }
  return yzo::intrusive_ptr(fresh);
}

yzo::result_t DeviceControlFacadeImpl::GetDevices(std::uint32_t kind, DeviceList* devices) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kGetDevices, [&] {
    YZO_CHECK_AT(kSource, 36, devices);
    const auto history = GetDeviceHistory();
    const bool connectedOnly = kind == kConnectedDevices;
    ::device_control::PlatformDeviceList all, connected;
    // The full list is read only when asked for, but the connected one is always needed, either as
    // the answer or to mark the full list. With devices A, B, C and only B connected, kind 1 gives
    // B; another kind gives all three with B marked.
    if (!connectedOnly) YZO_CHECK_RESULT_AT(kSource, 41, history->ListDevices(&all, false));
    YZO_CHECK_RESULT_AT(kSource, 45, history->ListDevices(&connected, true));

    // Uses the caller's allocator, as the two lists are swapped at the end.
    DeviceList result(devices->get_allocator());
    for (const auto& record : connectedOnly ? connected : all) {
      // These two types are left out of both kinds of answer.
      if (record.deviceType == 16 || record.deviceType == 17) continue;
      bool isConnected = connectedOnly;
      for (std::uint32_t i = 0; !isConnected && i < connected.size(); ++i) {
        const auto& c = connected[i];
        // The lists share no key, so a record counts as connected only when version, type,
        // hardware id and serial number all agree.
        isConnected = c.recordVersion == record.recordVersion && c.deviceType == record.deviceType &&
                      c.hardwareId.view() == record.hardwareId.view() &&
                      c.serialNumber.view() == record.serialNumber.view();
      }
#pragma GCC diagnostic push
// GCC 12 takes the allocators of the DeviceInfo moved in here for unset: the converter, in another
// unit, has constructed all of it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
      result.push_back(ConvertDeviceInfo(record, isConnected));
#pragma GCC diagnostic pop
    }
    // Traced before the swap, since afterwards result holds the caller's former contents.
    if (yzo::TraceLine line(m_tracer.get(), yzo::eTraceInfo); line) {
      line.Stream() << kGetDevices << "Got " << (connectedOnly ? "only connected" : "all") << " devices: ";
      WriteDeviceList(line.Stream(), result);
      line.Submit();
    }
    devices->swap(result);
  });
}

// Serves both directions, composing requests and decomposing answers. The composer is not kept:
// each call looks the services up again, and a missing one throws.
yzo::intrusive_ptr<emergency_container::IEmergencyContainerComposer> DeviceControlFacadeImpl::CreateComposer() const {
  auto encryptor = yzo::MakeSimpleObject<tray::EmergencyContainerEncryptor>(
      yzo::GetInterface<yzo::ITracer>(m_locator.get()),
      yzo::GetInterface<::device_control::IContainerDecryptionService>(m_locator.get()),
      yzo::GetInterface<::device_control::IContainerEncryptionService>(m_locator.get()));
  YZO_CHECK_AT(kSource, 253, encryptor);
  yzo::intrusive_ptr<emergency_container::IEmergencyContainerComposer> composer(
      new emergency_container::EmergencyContainerComposerImpl(m_locator.get(), encryptor.get()));
  YZO_CHECK_AT(kSource, 257, composer);
  return composer;
}

// line is the caller's own position, so a failed lookup is reported where the name was needed.
WideText DeviceControlFacadeImpl::ComputerName(std::uint32_t line) const {
  WideText name;
  YZO_CHECK_RESULT_AT(kSource, line, m_systemInfo->GetComputerName(&name));
  return name;
}

yzo::result_t DeviceControlFacadeImpl::CreateEmergencyAccessContainer(const DeviceInfo* device, const Bytes* userSid,
                                                                      std::uint32_t durationHours, Bytes* container) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kCreate, [&] {
    YZO_CHECK_AT(kSource, 98, device && container);
    const PSID sid = ClientSid(userSid, 99);
    // The clock is read once, so that creation and expiration lie exactly one day apart.
    const std::int64_t now = static_cast<std::int64_t>(Ticks(Now()));

    ContainerData record;
    record.creationTimeUTC = now + yzo::datetime::kFileTimeEpoch;
    // This limits how long the container can be activated and does not depend on durationHours: a
    // request for 72 hours of access still expires after 24.
    record.expirationTimeUTC = now + kDayTicks + yzo::datetime::kFileTimeEpoch;
    record.deviceCategory = 1;
    record.deviceType = ToContainerDeviceType(device->deviceType);
    record.friendlyName = device->friendlyName;
    record.deviceId = device->hardwareId;
    record.parentDeviceId = device->parentHardwareId;
    record.machineId = GetMachineId(m_locator.get());
    record.durationHours = durationHours;
    GUID uuid{};
    YZO_CHECK_RESULT_AT(kSource, 112, SUCCEEDED(::CoCreateGuid(&uuid)) ? yzo::eOk : yzo::ePlatformUnspecified);
    // Identifies this container in the activation history, which is how a second activation is
    // recognised.
    record.uuid = yzo::text::UuidToWideString(&uuid);
    record.computerName = ComputerName(115);
    YZO_CHECK_RESULT_AT(kSource, 116, LookupUserName(sid, record.userName));
    YZO_CHECK_RESULT_AT(kSource, 117, SidToString(sid, record.sid));
    // A request carries no permission; CheckContainerApplicability refuses a record until this is
    // true.
    record.accessGranted = false;
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kCreate << "Container: <" << emergency_container::ToString(record) << ">";

    Bytes bytes(container->get_allocator());
    YZO_CHECK_RESULT_AT(kSource, 122, CreateComposer()->ComposeForHost(&record, &bytes));
    container->swap(bytes);
  });
}

// The order is deliberate: the reservation comes last because it alone changes state, so a
// container refused for another reason does not use up its uuid. Refusals are returned as codes,
// while a failing SID conversion throws.
yzo::result_t DeviceControlFacadeImpl::CheckContainerApplicability(const ContainerData& record, PSID userSid,
                                                                   const WideText& computerName) {
  const auto refuse = [&](yzo::result_t code, const char* text) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kCheck << text;
    return code;
  };
  if (!record.accessGranted) return refuse(yzo::eAccessDenied, "Access has not been granted");
  const FILETIME expiration = yzo::datetime::UtcTimeToFileTime(record.expirationTimeUTC);
  // The limit itself still passes: a container is refused from the first tick after its
  // expiration.
  if (Ticks(Now()) > Ticks(expiration)) return refuse(kContainerExpired, "Container has expired");
  WideText sid;
  YZO_CHECK_RESULT_AT(kSource, 169, SidToString(userSid, sid));
  // Compared as text, so both sides must come from the same conversion; the request's SID was
  // written by SidToString too.
  if (record.sid.view() != sid.view())
    return refuse(kContainerForAnotherUser, "Container has been created for another user");
  if (record.computerName.view() != computerName.view())
    return refuse(kContainerForAnotherComputer, "Container has been created for another computer");
  const auto uuid = yzo::text::NarrowTextRef(record.uuid.view());
  // Test and reservation are one call, so of two activations racing with the same container only
  // one gets past this point.
  if (!m_activationHistory->ReserveContainerUuid(uuid.view()))
    return refuse(kContainerAlreadyUsed, "Container has already been used");
  return yzo::eOk;
}

yzo::result_t DeviceControlFacadeImpl::ActivateEmergencyAccessContainer(const Bytes* container, const Bytes* userSid,
                                                                        ::device_control::EmergencyRule* activation) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kActivate, [&]() -> yzo::result_t {
    YZO_CHECK_AT(kSource, 208, container);
    const PSID sid = ClientSid(userSid, 209);
    ContainerData record;
    if (const yzo::result_t r = CreateComposer()->DecomposeForHost(container, &record); yzo::Failed(r))
      throw yzo::ResultCodeException(kSource, 212, r);
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kActivate << "Container: <" << emergency_container::ToString(record) << ">";
    const WideText computerName = ComputerName(218);
    // From here on a success means that the uuid is reserved, and each later path must either
    // record or drop it.
    if (const yzo::result_t check = CheckContainerApplicability(record, sid, computerName); yzo::Failed(check))
      return check;

    // The uuid is reserved now: it is given back only when the access was not applied.
    const auto uuid = yzo::text::NarrowTextRef(record.uuid.view());
    try {
      const auto rules = yzo::GetInterface<::device_control::IEmergencyRulesService>(m_locator.get());
      YZO_CHECK_RESULT_AT(kSource, 232, rules->ActivateContainer(&record, activation));
    } catch (...) {
      // Covers a missing rules service as well as a refused activation; the same container can
      // then be tried again.
      m_activationHistory->DropReservation(uuid.view());
      throw;
    }
    // Stands outside the try block: the access is already in force, so a failure to record it must
    // not give the uuid back.
    YZO_CHECK_RESULT_AT(kSource, 234, m_activationHistory->AddContainerUuid(record.uuid));
    return yzo::eOk;
  });
}

// The service is looked up on each call and its result is handed back as it is.
yzo::result_t DeviceControlFacadeImpl::GetActiveEmergencyRules(::device_control::EmergencyRules* rules) {
  return yzo::CallWithBoundary(m_tracer.get(), kGetRules, [&] {
    return yzo::GetInterface<::device_control::IEmergencyRulesService>(m_locator.get())->GetActiveRules(rules);
  });
}

}  // namespace product::facade::device_control
