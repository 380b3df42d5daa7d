/*
 * Works out status, version and description for one component at a time. GetInfo picks the status
 * source by id: the ZUN state, the encryption status record, the feature checker or, for all other
 * ids, the task manager's profile. Each source's own numbers are mapped to ComponentInfo::Status,
 * and a number without a mapping throws. The status then decides whether a version is filled in,
 * and the description comes from the display-name function unless a branch has already supplied
 * one.
 */
#include "ovalune_lib/component_info/component_data_providers.h"

#include <stdexcept>

#include "common/task_profile_records.h"
#include "contracts/components_statistics.h"
#include "contracts/varnel_localizer.h"
#include "platform/env_helpers.h"
#include "platform/varnel_root.h"
#include "yzo/check.h"
#include "yzo/exception.h"

namespace product::facade::component_info::data_providers {
namespace {

constexpr char kSource[] = "component_data_providers";
constexpr char16_t kDisplayVersion[] = u"%ProductDisplayVersion%";
constexpr char kRemovableText[] = "$RemovableDevicesEncryptionText";
constexpr std::uint32_t kFeatureFde = 9;
constexpr std::uint32_t kFeatureBitlocker = 13;
constexpr std::uint32_t kCloudControlLicensed = 2;
constexpr std::uint32_t kActiveStateBits = 0x500000;

// The components that the encryption status record describes, in its order.
constexpr const char* kEncryptionComponents[] = {"FileEncryption", "DiskEncryption", "RemovableDeviceEncryption"};
// Components that are not installed on systems whose eighth system word is zero, when they have
// no profile.
constexpr const char* kServerOnlyComponents[] = {
    "WebControl",      "CloudControl",   "DeviceControl",           "HipsTask",
    "Mail_Monitoring", "Web_Monitoring", "AdaptiveAnomaliesControl"};

// The top bit marks failure, as in an HRESULT: 0 and 1 pass, 0x80010102 fails.
bool LegacyFailed(varnel::result_t r) noexcept { return (r & 0x80000000u) != 0; }

// The locator's service I; a refusal throws yzo::CheckResultFailedException with message.
template <class I>
yzo::intrusive_ptr<I> Require(yzo::IServiceLocator* locator, std::uint32_t line, const char* message) {
  void* out = nullptr;
  const yzo::result_t r = locator->GetInterface(I::iid, 0, &out);
  if (yzo::Failed(r)) throw yzo::CheckResultFailedException(kSource, line, r) << message;
  // A service that answers success with a null pointer is treated as a refusal, so callers can use
  // the result without a check of their own.
  if (!out) throw yzo::CheckResultFailedException(kSource, line, yzo::eNoInterface) << message;
  // attach takes over the reference that GetInterface handed out; adding another here would leak
  // the service.
  return yzo::intrusive_ptr<I>::attach(static_cast<I*>(out));
}

// The answer is carried by the result code itself: eOk means enabled, another success code means
// not enabled, and a failure throws so that it is not mistaken for "off".
bool IsZunEnabled(yzo::IServiceLocator* locator) {
  const yzo::result_t r = yzo::GetInterface<product::zun::IZunUsageState>(locator)->IsZunEnabled(0);
  YZO_CHECK_RESULT_AT(kSource, __LINE__, r);
  return r == yzo::eOk;
}

}  // namespace

// Statuses 2 and 4 both become eDisabled, so the mapping cannot be reversed. A value above 5
// throws.
ComponentInfo::Status FromEncryptionStatus(std::uint32_t status) {
  switch (status) {
    case 0: return ComponentInfo::eNotInstalled;
    case 1: return ComponentInfo::eRunning;
    case 2:
    case 4: return ComponentInfo::eDisabled;
    case 3: return ComponentInfo::eFailed;
    case 5: return ComponentInfo::eUnknown;
    default: throw yzo::CheckFailedException(kSource, __LINE__) << "Invalid encryption status: " << status;
  }
}

// PROFILE_STATE_ENABLED maps to eStopped, because being enabled does not mean running; states on
// the way up count as running, those on the way down as stopped. A state outside the list throws,
// so a new one must be added here.
ComponentInfo::Status FromProfileState(std::uint32_t state) {
  switch (state) {
    case PROFILE_STATE_UNK: return ComponentInfo::eUnknown;
    case PROFILE_STATE_ENABLED:
    case PROFILE_STATE_STOPPED:
    case PROFILE_STATE_PAUSED:
    case PROFILE_STATE_PAUSING:
    case PROFILE_STATE_STOPPING: return ComponentInfo::eStopped;
    case PROFILE_STATE_COMPLETED:
    case PROFILE_STATE_DISABLED: return ComponentInfo::eDisabled;
    case PROFILE_STATE_STARTING:
    case PROFILE_STATE_RUNNING:
    case PROFILE_STATE_RESUMING: return ComponentInfo::eRunning;
    case PROFILE_STATE_FAILED:
    case PROFILE_STATE_RUNNING_MALFUNCTION: return ComponentInfo::eFailed;
    default:
      throw yzo::CheckFailedException(kSource, __LINE__)
          << "Unsupported profile state (" << state << ") could not be converted to ComponentInfo::Status";
  }
}

std::int64_t PackDisplayVersion(std::u16string_view text) {
  std::uint64_t parts[4] = {};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // Each part after the first needs a dot before it, so "1.2.3" ends here with 0 when the
      // fourth part is due.
      if (at >= text.size() || text[at] != u'.') return 0;
      ++at;
    }
    const std::size_t first = at;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
      // The limit is tested after every digit, so the 64-bit sum stays far from wrapping however
      // long the run of digits is.
      parts[i] = parts[i] * 10 + (text[at] - u'0');
      // As the decimal conversion to 32 bits reads it.
      if (parts[i] > 0xFFFFFFFFu) throw std::out_of_range("stoul argument out of range");
      ++at;
    }
    // No digit was read, as in "1..2.3" or an empty text.
    if (at == first) return 0;
  }
  // Anything left after the fourth part, such as a suffix or a fifth part, makes the text
  // unusable.
  if (at != text.size()) return 0;
  // A part of 65536 or more would spill into the bits of the part before it, so it is refused
  // before packing.
  for (const std::uint64_t part : parts) YZO_CHECK_AT(kSource, __LINE__, part < 65536);
  return static_cast<std::int64_t>(parts[0] << 48 | parts[1] << 32 | parts[2] << 16 | parts[3]);
}

text_t LocalizedDescriptionProvider::operator()(const std::string& id) const {
  // The display-name function expects a profile, so a temporary one is made with nothing but its
  // name set.
  cProfile profile(0);
  YZO_CHECK_LEGACY_AT(kSource, __LINE__, profile.m_sName.AssignText(id.c_str(), varnel::kCodePageNarrow, 0));
  return m_displayName(profile);
}

// The id is ignored: every component reports the product's display version, expanded anew on each
// call.
std::int64_t VersionFromEnvironmentProvider::operator()(const std::string&) const {
  return PackDisplayVersion(ExpandEnvironmentString(m_locator.get(), kDisplayVersion).view());
}

// Tells whether a missing profile is normal for this id. True leads to eNotInstalled, false to
// eUnknown; an id that is not named here counts as optional.
bool StatusFromTaskStateProvider::IsOptional(const std::string& id) const noexcept {
  if (id == "AMSI") return m_system.words[1] >= 10;
  for (const char* serverOnly : kServerOnlyComponents)
    if (id == serverOnly) return m_system.words[7] == 0;
  return true;
}

bool StatusFromTaskStateProvider::IsCloudControlLicensed() const {
  const auto flagsService =
      Require<product::ICloudControlFlags>(m_locator.get(), __LINE__, "Get interface ICloudControlFlags failed");
  std::uint32_t flags = 0;
  const yzo::result_t r = flagsService->GetFlags(&flags);
  // These codes are taken as "not licensed" rather than as errors; they must be tested before the
  // check below, which throws on a failure.
  if (r == yzo::eNotFound || r == 0x80010102 || r == 0x80010103) return false;
  YZO_CHECK_RESULT_AT(kSource, __LINE__, r);
  // Only bit 1 counts: flags 3 gives true, flags 4 gives false.
  return (flags & kCloudControlLicensed) != 0;
}

ComponentInfo::Status StatusFromTaskStateProvider::operator()(const std::string& id) const {
  cProfile profile(0);
  // A failed lookup is read as "no such profile", and nothing below may use profile in that case.
  if (LegacyFailed(varnel::TaskManagerOps(m_taskManager).GetProfileInfo(m_taskManager, id.c_str(), &profile)))
    return IsOptional(id) ? ComponentInfo::eNotInstalled : ComponentInfo::eUnknown;
  // Comes after the lookup, so the license is asked for only when the profile exists; an
  // unlicensed CloudControl is eUnknown whatever its state.
  if (id == "CloudControl" && !IsCloudControlLicensed()) return ComponentInfo::eUnknown;
  // Both conditions are needed: a profile switched off while its state still has one of the
  // kActiveStateBits is reported by that state. With m_bEnabled 0, a state containing 0x100000
  // goes on to FromProfileState.
  if (profile.m_cfg.m_bEnabled == 0 && (profile.m_nState & kActiveStateBits) == 0) return ComponentInfo::eDisabled;
  return FromProfileState(profile.m_nState);
}

// The system record is read once, here, and kept by m_status for later calls; if it cannot be
// read, construction fails. m_version and m_status are built from m_locator, so that member has to
// be declared before them.
ComponentDataProviders::ComponentDataProviders(yzo::IServiceLocator* locator, VarnelObject taskManager,
                                               DisplayNameFunction displayName)
    : m_locator(locator),
      m_description(std::move(displayName)),
      m_version(m_locator),
      m_status(m_locator, taskManager, [&] {
        product::SystemRecord system{};
        YZO_CHECK_RESULT_AT(kSource, __LINE__,
                            yzo::GetInterface<product::ISystemInformation>(locator)->GetSystemRecord(&system));
        return system;
      }()) {}

ComponentInfo::Status ComponentDataProviders::FeatureStatus(std::uint32_t feature) const {
  // Limits the query to the two features GetInfo asks about; another number is a caller's mistake
  // and throws.
  YZO_CHECK_AT(kSource, __LINE__, feature == kFeatureFde || feature == kFeatureBitlocker);
  const auto checker = Require<product::IFeatureInstallationChecker>(
      m_locator.get(), __LINE__, "Get interface IFeatureInstallationChecker failed");
  bool installed = false;
  YZO_CHECK_RESULT_AT(kSource, __LINE__, checker->IsFeatureInstalled(feature, &installed));
  return installed ? ComponentInfo::eRunning : ComponentInfo::eNotInstalled;
}

// The second argument is not used; the id alone selects the source. An exception from any source
// leaves the method, so no partly filled record is returned.
ComponentData ComponentDataProviders::GetInfo(const std::string& id, const std::string&) const {
  ComponentData data;
  bool described = false;
  if (id == "ZUN") {
    data.status = IsZunEnabled(m_locator.get()) ? ComponentInfo::eRunning : ComponentInfo::eDisabled;
  } else if (id == kEncryptionComponents[0] || id == kEncryptionComponents[1] || id == kEncryptionComponents[2]) {
    const auto provider = Require<product::encryption_common::IEncryptionStatusProvider>(
        m_locator.get(), __LINE__, "Get interface IEncryptionStatusProvider failed");
    product::encryption_common::EncryptionStatusRecord record{};
    YZO_CHECK_RESULT_AT(kSource, __LINE__, provider->GetStatus(&record));
    // The index follows the order of kEncryptionComponents, which must match the order of the
    // entries in the status record.
    const std::size_t entry = id == kEncryptionComponents[0] ? 0 : id == kEncryptionComponents[1] ? 1 : 2;
    data.status = FromEncryptionStatus(record.entries[entry].status);
    // Removable-device encryption takes its text from the localizer; described then keeps the
    // general description from overwriting it.
    if (entry == 2) {
      const auto localizer = Require<product_connector_facade::IVarnelLocalizer>(
          m_locator.get(), __LINE__, "Get interface IVarnelLocalizer failed");
      YZO_CHECK_RESULT_AT(kSource, __LINE__, localizer->LocalizeString(kRemovableText, data.description));
      described = true;
    }
  } else if (id == "FDE") {
    data.status = FeatureStatus(kFeatureFde);
  } else if (id == "Bitlocker") {
    data.status = FeatureStatus(kFeatureBitlocker);
  } else {
    data.status = m_status(id);
  }
  // A component that is absent or in an unknown state gets version 0, without the version provider
  // being called.
  const bool present = data.status != ComponentInfo::eNotInstalled && data.status != ComponentInfo::eUnknown;
  data.version = present ? m_version(id) : 0;
  if (!described) data.description = m_description(id);
  return data;
}

}  // namespace product::facade::component_info::data_providers
