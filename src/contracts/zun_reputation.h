#pragma once
// The cloud reputation look-up of a file: the records that pass from the product's module
// information and reputation services to the tray's reputation window, the tray's interfaces and
// the product's services. The meaning of the numbered values belongs to the product's services;
// the module only copies them.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

using narrow_text_t = yzo::types::basic_string_t<char>;
using wide_text_t = yzo::types::basic_string_t<char16_t>;

// The reputation network in use.
enum ZunMode : std::uint32_t {
  Global = 0,   // the public network
  Private = 1,  // the private, on-premises network
};

// The module information service's record of a file.
struct ModuleInformation {
  std::uint64_t moduleKey = 0;  // identifies the file to the reputation service
  wide_text_t path;
  std::uint8_t fixed[32] = {};
  wide_text_t texts[4];
  std::uint16_t values[4] = {};
};

// The tray's form: the second of the four texts moves behind the other three.
struct ModuleInfo {
  std::uint64_t moduleKey = 0;
  wide_text_t path;
  std::uint8_t fixed[32] = {};
  wide_text_t texts[4];
  std::uint16_t values[4] = {};
};

struct ModuleSignatureInformation {
  std::uint32_t value32 = 0;
  std::uint64_t value64 = 0;
  wide_text_t texts[2];
};
using ModuleSignatureInfo = ModuleSignatureInformation;

#pragma pack(push, 1)
struct ZunListEntry {
  std::uint16_t value16;
  std::uint8_t value8;
};
#pragma pack(pop)
static_assert(sizeof(ZunListEntry) == 3);

// The reputation service's answer.
struct ModuleZunInfo {
  std::uint32_t field1 = 0;
  std::uint64_t field2 = 0;
  std::uint32_t field3 = 0;
  std::uint32_t field4 = 0;
  std::uint8_t field5[4] = {};
  yzo::types::vector_t<ZunListEntry> field6;
  std::uint32_t field7 = 0;
  std::uint32_t field8 = 0;
  std::uint32_t field9 = 0;
};

// The tray's form of the answer: {1, 8, low half of 2, 3, 4, 5, 6}.
struct ZunReputationInfo {
  std::uint32_t field1 = 0;
  std::uint32_t field2 = 0;
  std::uint32_t field3 = 0;
  std::uint32_t field4 = 0;
  std::uint32_t field5 = 0;
  std::uint8_t field6[4] = {};
  yzo::types::vector_t<ZunListEntry> list;
};

struct IZunReputation : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x2f9c08ed;
  // Opens a reputation window for the file in the caller's tray and starts the look-up: 0, or 1
  // when the window opened and the query could not be started.
  virtual yzo::result_t ShowZunReputationForPath(const wide_text_t& path) = 0;
};

struct IZunReputationUiInteraction : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf65e85e2;
  // 0x8000004c for a request that is not stored.
  virtual yzo::result_t OnZunReputationWindowClose(const narrow_text_t& requestId) = 0;
};

struct IZunReputationEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0a064e20;
  virtual yzo::result_t OnShowZunReputation(const narrow_text_t& requestId, ZunMode mode, const ModuleInfo& module,
                                            const ModuleSignatureInfo& signature) = 0;
  virtual yzo::result_t OnUpdateZunReputation(const narrow_text_t& requestId, yzo::result_t result,
                                              const ZunReputationInfo& reputation) = 0;
};

struct IZunReputationEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xbfc8ace3;
  virtual yzo::result_t Subscribe(IZunReputationEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IZunReputationEvents* subscriber) = 0;
};

// The product's reputation network information. Table entries count from 1 (AddRef).
struct IZunNetworkInfoProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x49a441fe;
  virtual yzo::result_t GetNetworkStatus(bool* isPrivate) = 0;
  // The private network's licence text.
  virtual yzo::result_t GetNzunEula(wide_text_t* eula) = 0;
};

// The product's module information: GetModuleInfoByPath is the fifth entry and
// GetModuleSignatureInfoByPath the seventh.
struct IModuleInformationProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5b90dc68;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t GetModuleInfoByPath(const char16_t* path, ModuleInformation* out) = 0;
  virtual yzo::result_t Reserved6() = 0;
  // 0x80010102 when the file has no signature information to give.
  virtual yzo::result_t GetModuleSignatureInfoByPath(const char16_t* path, ModuleSignatureInformation* out) = 0;
};

}  // namespace product::facade::tray

namespace app_ctrl::facade::product::ui {

struct IModuleZunInfoCallback : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x76a2ce83;
  virtual yzo::result_t OnComplete(const ::product::facade::tray::ModuleZunInfo& info, std::uint32_t status) = 0;
  virtual yzo::result_t OnError(yzo::result_t error) = 0;
};

// The cloud reputation service: GetZunInfoAsync is the fifth entry. 0 means that exactly one of
// the callback's operations is called, later or before the call returns, on a thread of the
// service; anything else, that neither is.
struct IModuleZunInfoProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x9d9fc939;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t GetZunInfoAsync(std::uint64_t moduleKey, IModuleZunInfoCallback* callback) = 0;
};

}  // namespace app_ctrl::facade::product::ui
