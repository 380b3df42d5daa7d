/*
 * Reads the product's components out of the settings storage into a map keyed by profile name.
 * GetComponentsCollection opens the storage and runs CollectFromStorage over the top-level
 * profiles first and then over each group's own profiles. Every child node passes through the
 * filters, and only a survivor has its GUID and type read. The walk goes no deeper than the
 * groups, and errors leave as exceptions, so a caller gets a complete map or none.
 */
#include "ovalune_lib/component_info/component_collector.h"

#include <array>
#include <functional>
#include <string>

#include "contracts/settings_storage.h"
#include "ovalune_lib/component_info/registry_helpers.h"
#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/object.h"

namespace product::facade::component_info {
namespace {

using registry::Key;

constexpr char kSource[] = "component_collector";
constexpr char kFromStorage[] =
    "product::facade::component_info::ComponentCollector::GetComponentsCollectionFromStorage";
constexpr char kHexStrToGuid[] = "product::facade::component_info::HexStrToGuid";
constexpr const char* kGroups[] = {"Protection", "Controls", "Encryption"};
constexpr std::size_t kGuidDigits = 32;

using Filter = std::function<bool(const Key&)>;

// The group nodes are profiles themselves and never components.
bool IsNotGroup(const Key& node) {
  for (const char* group : kGroups)
    if (node.Name() == group) return false;
  return true;
}

// The two values treat absence differently: a node without "persistent" is rejected, while one
// without "ServiceId" passes just as if it held 0.
bool IsPersistentAndNoService(const Key& node) {
  const auto persistent = node.TryGetNumber("persistent");
  const auto serviceId = node.TryGetNumber("ServiceId");
  return persistent && *persistent != 0 && (!serviceId || *serviceId == 0);
}

// Only bit 1 of "admflags" hides a node: 3 & 2 is 2, so 3 is hidden, while 5 & 2 is 0, so 5 is
// kept. A node without the value counts as visible.
bool IsNotHidden(const Key& node) {
  const auto flags = node.TryGetNumber("admflags");
  return !flags || (*flags & 2) == 0;
}

// The value 0 to 15 of one digit in either case, so 'c' and 'C' both give 12; -1 marks any other
// character, and callers must test for it before shifting.
int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void ThrowAbsent(const Key& profile, const char* value, std::uint32_t line) {
  throw yzo::CheckFailedException(kSource, line)
      << kFromStorage << ": Profile \"" << profile.Name() << "\" is detected as component, but \"" << value
      << "\" property is absent";
}

[[noreturn]] void ThrowNotHexadecimal(std::string_view text, std::uint32_t line) {
  throw yzo::CheckFailedException(kSource, line)
      << kHexStrToGuid << ": Input GUID-string must hold hexadecimal digits only (" << text << ")";
}

std::string RequiredText(const Key& profile, const char* value) {
  const auto text = profile.TryGetText(value);
  if (!text) ThrowAbsent(profile, value, __LINE__);
  return *text;
}

// The GUID's text; a number stored in its place is no hexadecimal text.
std::string GuidText(const Key& profile) {
  constexpr char kGuid[] = "component_guid";
  // Asks for the raw value instead of TryGetText so that an absent GUID and one stored as a number
  // can be reported as different errors.
  const auto value = profile.TryGetValue(kGuid, "std::string");
  if (!value) ThrowAbsent(profile, kGuid, __LINE__);
  if (value->kind != product::settings::StorageValue::eText)
    ThrowNotHexadecimal(std::to_string(value->number), __LINE__);
  return std::string(value->text.view());
}

// Step A: the components among the children of node\"profiles".
void CollectFromStorage(const Key& node, const std::array<Filter, 3>& filters, ComponentMap& out) {
  const Key profiles = node.OpenSubKey("profiles");
  YZO_CHECK_AT(kSource, __LINE__, profiles);
  for (const std::string& name : profiles.GetSubkeysCollection()) {
    const Key profile = profiles.OpenSubKey(name);
    if (!profile)
      throw yzo::CheckFailedException(kSource, __LINE__)
          << kFromStorage << "Cannon read key from storage, profileName :" << name;
    bool keep = true;
    // The && stops calling filters after the first rejection, so their order in the array decides
    // which values are read.
    for (const Filter& filter : filters) keep = keep && filter(profile);
    if (!keep) continue;
    // Read only after the filters have passed: a rejected profile may lack these values without
    // failing the whole collection.
    const std::string guid = GuidText(profile);
    std::string type = RequiredText(profile, "type");
    out.emplace(name, ComponentRecord{HexStrToGuid(guid), std::move(type)});
  }
}

}  // namespace

GUID HexStrToGuid(std::string_view text) {
  // Longer than 32 characters also means not empty, which is what makes front() and back() valid
  // in the message.
  if (text.size() > kGuidDigits)
    throw yzo::CheckFailedException(kSource, __LINE__)
        << kHexStrToGuid
        << ": Input GUID-string must have length equal to or shorter than hex-encoded GUID without delimiters, max "
           "lenght is: "
        << kGuidDigits << ", current string length is: " << text.size() << " (" << text
        << "). GUID chars [first, last]=" << static_cast<int>(text.front()) << ", " << static_cast<int>(text.back());
  // Short texts are filled with leading zeros: "1a2" becomes 29 zeros and "1a2", so byte 14 is
  // 0x01, byte 15 is 0xa2 and the rest are 0. An empty text gives an all-zero GUID.
  const std::string padded = std::string(kGuidDigits - text.size(), '0') + std::string(text);
  GUID guid{};
  // The bytes are written in memory order, not field by field. On little-endian Windows a text
  // starting "01020304" therefore gives Data1 the value 0x04030201, unlike the usual reading of a
  // printed GUID.
  auto* bytes = reinterpret_cast<unsigned char*>(&guid);
  for (std::size_t i = 0; i < sizeof(GUID); ++i) {
    const int high = HexDigit(padded[2 * i]), low = HexDigit(padded[2 * i + 1]);
    // Strictly two hexadecimal digits: a sign, a blank or a "0x" is not read as some other byte.
    if (high < 0 || low < 0) ThrowNotHexadecimal(text, __LINE__);
    // The first digit of a pair is the high half: '1' and 'a' give 1 << 4 | 10, which is 0x1a.
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return guid;
}

ComponentMap ComponentCollector::GetComponentsCollection(yzo::IServiceLocator* locator, const std::string& root) {
  const auto tracer = yzo::GetInterface<yzo::ITracer>(locator);
  const std::array<Filter, 3> filters = {&IsNotGroup, &IsPersistentAndNoService, &IsNotHidden};

  const auto service = yzo::GetInterfaceOrNull<product::settings::ISettingsStorageService>(locator);
  // The lookup reports a missing service as null, so it has to be checked before Open is called
  // through it.
  YZO_CHECK_AT(kSource, __LINE__, service);
  yzo::intrusive_ptr<product::settings::IStorage> storage;
  const std::uint32_t mode = product::settings::kStorageOpenMode;
  YZO_CHECK_RESULT_AT(
      kSource, __LINE__,
      service->Open(root.c_str(), &mode, 0, storage.put()));
  // Guards against an Open that reports success but hands out no storage.
  YZO_CHECK_AT(kSource, __LINE__, storage);
  const Key rootKey(storage, tracer);

  ComponentMap components;
  // The top level goes first because the first record of a name wins: a profile found here hides
  // one of the same name inside a group.
  CollectFromStorage(rootKey, filters, components);
  const Key profiles = rootKey.OpenSubKey("profiles");
  YZO_CHECK_AT(kSource, __LINE__, profiles);
  // IsNotGroup kept these nodes out of the map above; here they serve as parents. All three must
  // exist, since a missing group throws instead of being skipped.
  for (const char* group : kGroups) {
    const Key groupKey = profiles.OpenSubKey(group);
    YZO_CHECK_AT(kSource, __LINE__, groupKey);
    // emplace keeps the record collected first.
    CollectFromStorage(groupKey, filters, components);
  }
  return components;
}

}  // namespace product::facade::component_info
