#pragma once
// Proxy routes of the cloud reputation network as the administration connector hands them over,
// the settings that the module makes of them for the host's reputation-network proxy service,
// and the host's switch between the global network and its private variant.
//
// Our choices where the host's side is not fixed: the records are laid out as declared here; the
// host's two services keep the names IZunProxySettingsService and IZunNetworkModeService.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade {

using ZunBytes = yzo::types::vector_t<std::uint8_t>;
using ZunNarrowText = yzo::types::basic_string_t<char>;

// Key type 6: crypto::KEY_TYPE_RSA_STRONG.
constexpr std::uint32_t kZunKeyTypeRsaStrong = 6;

struct ZunProxyRouteKey {
  std::uint32_t word0 = 0;
  std::uint32_t type = 0;
  std::uint32_t word2 = 0;
  std::uint32_t word3 = 0;
  ZunBytes bytes;
};

struct ZunProxyRoute {
  ZunNarrowText route;
  std::uint32_t tcpPort = 0;  // 0: none
  std::uint32_t udpPort = 0;  // 0: none
  ZunBytes vzunData;
  ZunBytes vzunDataWithDiscovery;
  yzo::types::vector_t<ZunProxyRouteKey> keys;
};

struct ZunProxyEndpoint {
  ZunNarrowText protocol;  // "tcp" or "udp"
  ZunNarrowText route;
  ZunNarrowText reserved;  // always empty
  std::uint16_t port = 0;
  std::uint32_t value = 1;  // always 1
};

// Key part kind 3 carries a route key's bytes.
constexpr std::uint32_t kZunKeyPartBytes = 3;

struct ZunProxyKeyPart {
  std::uint32_t kind = 0;
  ZunBytes bytes;
};

struct ZunProxyKey {
  std::uint32_t type = 0;
  std::uint32_t word0 = 0;
  std::uint32_t word2 = 0;
  std::uint32_t word3 = 0;
  yzo::types::vector_t<ZunProxyKeyPart> parts;       // one part
  yzo::types::vector_t<ZunProxyKeyPart> extraParts;  // empty
};

struct ZunProxySettings {
  yzo::types::vector_t<ZunProxyEndpoint> endpoints;
  bool statusFlag = false;
  yzo::types::vector_t<ZunProxyKey> keys;  // one per endpoint, in the same order
  ZunBytes vzunData;
  ZunBytes vzunDataWithDiscovery;
};

struct IZunProxySettingsApplier : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc35f2619;
  virtual yzo::result_t Apply(const yzo::types::vector_t<ZunProxyRoute>& routes) = 0;
};

// The host's reputation-network proxy settings.
struct IZunProxySettingsService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5550f316;
  virtual yzo::result_t SetZunProxySettings(const ZunProxySettings& settings) = 0;
};

// The host's reputation-network mode.
struct IZunNetworkModeService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x21c6453e;
  virtual yzo::result_t TurnOnGlobal() = 0;
  virtual yzo::result_t TurnOnPrivate(const ZunBytes& vzunData) = 0;
  virtual yzo::result_t TurnOnPrivateWithDiscovery(const ZunBytes& vzunDataWithDiscovery) = 0;
};

}  // namespace product::facade
