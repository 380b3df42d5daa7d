#pragma once
// product::facade::component_info::data_providers: the variable part of a component's
// information: its status, version and description. The reputation network, the encryption
// components and the full-disk encryption features are asked of the services that own them; every
// other component is a legacy profile whose state gives the status.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "contracts/components.h"
#include "contracts/varnel_abi.h"
#include "yzo/object.h"

struct cProfile;

namespace product::facade::component_info::data_providers {

using text_t = yzo::types::basic_string_t<char16_t>;
// A profile record's display name.
using DisplayNameFunction = std::function<text_t(const cProfile&)>;

struct ComponentData {
  ComponentInfo::Status status = ComponentInfo::eUnknown;
  std::int64_t version = 0;
  text_t description;
};

// The display name of the empty profile record named id.
class LocalizedDescriptionProvider {
 public:
  explicit LocalizedDescriptionProvider(DisplayNameFunction displayName) : m_displayName(std::move(displayName)) {}
  text_t operator()(const std::string& id) const;

 private:
  DisplayNameFunction m_displayName;
};

// The product's display version, the same for every component.
class VersionFromEnvironmentProvider {
 public:
  explicit VersionFromEnvironmentProvider(yzo::intrusive_ptr<yzo::IServiceLocator> locator)
      : m_locator(std::move(locator)) {}
  std::int64_t operator()(const std::string& id) const;

 private:
  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
};

// The status of the legacy profile named id.
class StatusFromTaskStateProvider {
 public:
  StatusFromTaskStateProvider(yzo::intrusive_ptr<yzo::IServiceLocator> locator, VarnelObject taskManager,
                              const product::SystemRecord& system)
      : m_locator(std::move(locator)), m_taskManager(taskManager), m_system(system) {}
  ComponentInfo::Status operator()(const std::string& id) const;

 private:
  // Whether a component without a profile is simply not installed on this system.
  bool IsOptional(const std::string& id) const noexcept;
  bool IsCloudControlLicensed() const;

  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  VarnelObject m_taskManager;
  product::SystemRecord m_system;
};

class ComponentDataProviders {
 public:
  // Reads the system record from the host's system information; its failure throws.
  ComponentDataProviders(yzo::IServiceLocator* locator, VarnelObject taskManager, DisplayNameFunction displayName);

  // The type is not used. Every failure of a service throws; nothing is cached.
  ComponentData GetInfo(const std::string& id, const std::string& type) const;

 private:
  ComponentInfo::Status FeatureStatus(std::uint32_t feature) const;

  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  LocalizedDescriptionProvider m_description;
  VersionFromEnvironmentProvider m_version;
  StatusFromTaskStateProvider m_status;
};

// An encryption component's status (0 to 5) as a component status; another value throws
// yzo::CheckFailedException "Invalid encryption status: <value>".
ComponentInfo::Status FromEncryptionStatus(std::uint32_t status);
// A profile state (enProfileState) as a component status; another value throws
// yzo::CheckFailedException.
ComponentInfo::Status FromProfileState(std::uint32_t state);
// "a.b.c.d" of decimal numbers packed as a << 48 | b << 32 | c << 16 | d; 0 for any other text. A
// part beyond 32 bits throws std::out_of_range, one of 65536 or more yzo::CheckFailedException.
std::int64_t PackDisplayVersion(std::u16string_view text);

}  // namespace product::facade::component_info::data_providers
