/*
 * Answers which components the product has and what state each is in. GetComponentList gathers the
 * ids from the settings storage and a fixed table into m_components; GetComponentInfo then looks
 * an id up there and asks the data providers for the rest, so the list call has to come first.
 * Both hold m_lock from start to end and turn exceptions into result codes. Display names lead
 * back into this object, to the "ProductServices" handle that is opened by the constructor and
 * released by the destructor.
 */
#include "ovalune_lib/component_info/component_info_provider_impl.h"

#include <stdexcept>
#include <utility>

#include "common/task_profile_records.h"
#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/exception.h"

namespace product::facade::component_info {
namespace {

constexpr char kSource[] = "component_info_provider_impl";
constexpr char kRootKey[] = "HKEY_LOCAL_MACHINE\\Software\\VelmoraLab\\protected\\ZEL";
constexpr char kProductServices[] = "ProductServices";
constexpr char kProfileNameKey[] = "switch(name, \"ProfileName\")";

struct NamedComponent {
  const char* id;
  const char* guid;
  const char* type;
};
constexpr NamedComponent kNamedComponents[] = {
    {"ZUN", "{96D5E65B-807E-4B24-A82F-0340FA09EE9E}", ""},
    {"RemovableDeviceEncryption", "{9A2CFE9D-DC52-4ED5-BBBB-1172211F8698}", ""},
    {"FDE", "{47DD6A5D-4E7F-4EEF-9D68-6833D714C5AD}", ""},
    {"Bitlocker", "{FDAC336E-026A-4C66-87EA-E8FC678A6F45}", ""},
    {"CloudControl", "{FFBAFF4B-06B8-4085-896D-F360F905BE1C}", "cloudctl"},
};

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void InvalidGuid() { throw std::runtime_error("Invalid GUID."); }

const varnel::ProductServicesTable& ProductServicesOps(VarnelObject service) noexcept {
  return *static_cast<const varnel::ProductServicesTable*>(service->ownTable);
}

}  // namespace

// Writes the pairs straight into the GUID's memory: "96D5E65B" becomes the bytes 96 D5 E6 5B,
// which a little-endian machine reads as Data1 = 0x5BE6D596. Code that compares or prints these
// ids must keep to the same byte order.
GUID ParseGuid(std::string_view text) {
  const bool braced = !text.empty() && text.front() == '{';
  if (braced) {
    if (text.back() != '}' || text.size() < 2) InvalidGuid();
    text = text.substr(1, text.size() - 2);
  }
  // Bytes in each group; 4 + 2 + 2 + 2 + 6 = 16 fills the GUID exactly.
  constexpr std::size_t kGroups[] = {4, 2, 2, 2, 6};
  GUID guid{};
  auto* bytes = reinterpret_cast<unsigned char*>(&guid);
  std::size_t at = 0, byte = 0;
  for (std::size_t g = 0; g < std::size(kGroups); ++g) {
    if (g > 0) {
      if (at >= text.size() || text[at] != '-') InvalidGuid();
      ++at;
    }
    for (std::size_t i = 0; i < kGroups[g]; ++i, at += 2) {
      if (at + 2 > text.size()) InvalidGuid();
      const int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
      if (high < 0 || low < 0) InvalidGuid();
      bytes[byte++] = static_cast<unsigned char>(high << 4 | low);
    }
  }
  // After 32 digits and 4 dashes, at is 36; anything left over, such as a closing brace without an
  // opening one, is refused.
  if (at != text.size()) InvalidGuid();
  return guid;
}

// Members are set up in the order of their declaration: m_productServices gets its nullptr before
// GetService writes the handle through its address. Declared below m_productServicesResult, it
// would be cleared again after the look-up.
ComponentInfoProviderImpl::ComponentInfoProviderImpl(yzo::IServiceLocator* locator)
    : m_tracer(yzo::GetInterface<yzo::ITracer>(locator)),
      m_locator(locator),
      m_taskManager(locator),
      m_productServicesResult(
          varnel::TaskManagerOps(m_taskManager.GetTaskManager())
              .GetService(m_taskManager.GetTaskManager(), 0, 0, kProductServices, &m_productServices, 0)),
      m_dataProviders(MakeDataProviders(locator)) {}

ComponentInfoProviderImpl::~ComponentInfoProviderImpl() { CloseProductServices(); }

data_providers::ComponentDataProviders ComponentInfoProviderImpl::MakeDataProviders(yzo::IServiceLocator* locator) {
  try {
    return data_providers::ComponentDataProviders(
        locator, m_taskManager.GetTaskManager(),
        [this](const cProfile& profile) { return ProfileDisplayName(profile); });
  } catch (...) {
    // The destructor does not run for an object that was never made.
    CloseProductServices();
    throw;
  }
}

void ComponentInfoProviderImpl::CloseProductServices() noexcept {
  // The exchange clears the handle before the release call is entered, so a second call finds
  // nothing to release.
  if (m_productServices)
    varnel::TaskManagerOps(m_taskManager.GetTaskManager())
        .ReleaseService(m_taskManager.GetTaskManager(), 0, std::exchange(m_productServices, nullptr));
}

data_providers::text_t ComponentInfoProviderImpl::ProfileDisplayName(const cProfile& profile) const {
  if (!m_productServices) {
    // The look-up's own result says why.
    const yzo::result_t r = vn_yzo::VarnelErrorToYzoResult(m_productServicesResult);
    // A look-up that succeeded yet gave no object has no error code of its own, so it is reported
    // as eNotFound.
    throw yzo::CheckResultFailedException(kSource, __LINE__, yzo::Failed(r) ? r : yzo::eNotFound)
        << "\"ProductServices\" is not open";
  }
  data_providers::text_t text;
  vn_yzo::TextFromStringObject(text, [&](VarnelObject object) {
    return ProductServicesOps(m_productServices).LocalizeStruct(m_productServices, kProfileNameKey, &profile, object);
  });
  return text;
}

yzo::result_t ComponentInfoProviderImpl::GetComponentList(ComponentIds& ids) {
  return yzo::CallWithBoundary(nullptr, "", [&] {
    yzo::CriticalSectionGuard guard(m_lock);
    ComponentMap components = ComponentCollector::GetComponentsCollection(m_locator.get(), kRootKey);
    // emplace leaves an existing entry alone, so a component of the same id from the storage keeps
    // its own GUID and type.
    for (const NamedComponent& named : kNamedComponents)
      components.emplace(named.id, ComponentRecord{ParseGuid(named.guid), named.type});
    // Built with the caller's allocator for the swap below. Neither ids nor m_components changes
    // until the new list is complete.
    ComponentIds out(ids.get_allocator());
    for (const auto& entry : components) out.push_back(yzo::types::basic_string_t<char>(entry.first));
    m_components = std::move(components);
    ids.swap(out);
  });
}

yzo::result_t ComponentInfoProviderImpl::GetComponentInfo(const yzo::types::basic_string_t<char>& id,
                                                          ComponentInfo& info) {
  return yzo::CallWithBoundary(nullptr, "", [&]() -> yzo::result_t {
    yzo::CriticalSectionGuard guard(m_lock);
    const auto found = m_components.find(std::string(id.view()));
    if (found == m_components.end()) return yzo::eNotFound;
    // Fetched into a local first: when a provider throws, info is still as the caller passed it.
    data_providers::ComponentData data = m_dataProviders.GetInfo(found->first, found->second.type);
    info.status = data.status;
    info.version = data.version;
    info.description = std::move(data.description);
    info.id = found->second.id;
    return yzo::eOk;
  });
}

}  // namespace product::facade::component_info
