#pragma once
// The product's components as clients see them: the component list with the information and the
// status of each, the status change events, and the product services the module asks for them
// (the reputation network's access state and whether it is in use, feature installation, the
// system record and the cloud-control flags).
//
// Our choices where no caller fixes them: IComponentStatusChangeEvents' id; the names and the
// out-argument forms of the operations of 0xd233d20e, 0x7ab44b10, 0xc4616aa1 and 0xe59cb450.
#include <guiddef.h>

#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::component_info {

using ComponentIds = yzo::types::vector_t<yzo::types::basic_string_t<char>>;

// One product component. The GUID's bytes stand in the order of their hexadecimal pairs in the
// component's GUID text.
struct ComponentInfo {
  enum Status : std::uint32_t {
    eRunning = 0,
    eStopped = 1,   // or paused
    eDisabled = 2,  // or completed
    eFailed = 3,    // or running with a malfunction
    eNotInstalled = 4,
    eUnknown = 5,
  };

  GUID id{};
  Status status = eUnknown;
  std::int64_t version = 0;  // a.b.c.d packed as a << 48 | b << 32 | c << 16 | d; 0 when none
  yzo::types::basic_string_t<char16_t> description;
};
static_assert(sizeof(ComponentInfo) == 64 && offsetof(ComponentInfo, status) == 16 &&
              offsetof(ComponentInfo, version) == 24 && offsetof(ComponentInfo, description) == 32);

struct IComponentInfoProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x22928cf0;
  // Rebuilds the component list from the settings storage; ids in byte order.
  virtual yzo::result_t GetComponentList(ComponentIds& ids) = 0;
  // Only ids of the last list are known (0x8000004c otherwise, info untouched).
  virtual yzo::result_t GetComponentInfo(const yzo::types::basic_string_t<char>& id, ComponentInfo& info) = 0;
};

}  // namespace product::facade::component_info

namespace product::facade::component_status_provider {

// The status scale clients see; 6 and 7 follow 3.
enum enComponentStatus : std::uint32_t {
  eComponentRunning = 0,
  eComponentStopped = 1,
  eComponentDisabled = 2,
  eComponentFailed = 3,
  eComponentNotInstalled = 6,
  eComponentUnknown = 7,
};

struct IComponentStatusProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa714e6a2;
  virtual yzo::result_t GetComponentList(component_info::ComponentIds& ids) = 0;
  // status gets an enComponentStatus; untouched on failure.
  virtual yzo::result_t GetComponentStatus(const yzo::types::basic_string_t<char>& id, std::uint32_t& status) = 0;
};

struct IComponentStatusChangeEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3b0f7d15;
  // status is an enComponentStatus; the result is ignored.
  virtual yzo::result_t OnComponentStatusChanged(const yzo::types::basic_string_t<char>& id,
                                                 const std::uint32_t& status) = 0;
};

struct IComponentStatusChangeEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x49b1e9c3;
  virtual yzo::result_t Subscribe(IComponentStatusChangeEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IComponentStatusChangeEvents* subscriber) = 0;
};

}  // namespace product::facade::component_status_provider

namespace product::zun {

// The reputation network's access state: 2 when access is disabled.
struct IZunAccessStateEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0c13b80b;
  virtual yzo::result_t OnStateChanged(const std::uint32_t& state) = 0;
};

struct IZunAccessStateEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x05804d1c;
  virtual yzo::result_t Subscribe(IZunAccessStateEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IZunAccessStateEvents* subscriber) = 0;
};

// Whether the product uses the reputation network.
struct IZunUsageState : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xd233d20e;
  // reserved is 0; the result is 0 when it is in use, 1 when not.
  virtual yzo::result_t IsZunEnabled(std::uint32_t reserved) = 0;
};

}  // namespace product::zun

namespace product {

struct IFeatureInstallationChecker : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7ab44b10;
  // feature: 9 full-disk encryption, 13 BitLocker management.
  virtual yzo::result_t IsFeatureInstalled(std::uint32_t feature, bool* installed) = 0;
};

// Nine words describing the system; the module reads two of them: words[1], compared with 10 (the
// system's generation), and words[7], a flag.
struct SystemRecord {
  std::uint32_t words[9];
};
static_assert(sizeof(SystemRecord) == 36);

struct ISystemInformation : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc4616aa1;
  virtual yzo::result_t GetSystemRecord(SystemRecord* record) = 0;
};

struct ICloudControlFlags : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xe59cb450;
  // Bit 1 (2): cloud control is licensed.
  virtual yzo::result_t GetFlags(std::uint32_t* flags) = 0;
};

}  // namespace product
