/*
 * Turns a list of proxy routes into one settings object and a choice of network mode. The status
 * word read from the product profile decides whether routes become endpoints and keys; the network
 * data is gathered either way. The settings go to their service first, and the mode is switched
 * only after that succeeded. A failed check leaves the lambda as an exception, which the boundary
 * turns into the returned result, so a bad route stops the call before either service is reached.
 */
#include "product_connector_facade/zun_proxy/zun_proxy_settings_applier_impl.h"

#include <cstring>
#include <string>

#include "common/product_settings_records.h"
#include "common/task_profile_records.h"
#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product_connector_facade {

using namespace product::facade;

namespace {

constexpr char kSource[] = "zun_proxy_settings_applier_impl";

constexpr char kApply[] = "product_connector_facade::ZunProxySettingsApplierImpl::Apply";
constexpr char kProductProfile[] = "Product";
constexpr std::uint32_t kProfileFlags = 1;
// The proxy status word of the product's settings (cBLSettings): bit 0 applies routes, low bits
// exactly 1 also set the settings' status flag.
constexpr std::uint32_t kZunProxyStatusOffset = 560;
constexpr std::uint32_t kHighestPort = 0xFFFF;

// A failure's message: the method's name and what failed.
std::string ApplyText(const char* what) { return std::string(kApply) + what; }

std::uint32_t ReadProxyStatus(VarnelObject tm) {
  cProfile profile(kProfileFlags);
  YZO_CHECK_RESULT_MSG(
      vn_yzo::VarnelErrorToYzoResult(varnel::TaskManagerOps(tm).GetProfileInfo(tm, kProductProfile, &profile)),
      ApplyText(" failed to get OGD_PROFILE_PRODUCT."));
  const cSerializable* settings = profile.m_cfg.m_pCfgData.get();
  YZO_CHECK_MSG(settings, ApplyText(" the profile carries no settings."));
  // Both tests guard the raw read below: the type id makes the offset meaningful, and the size
  // must be at least 564 bytes for the four bytes at 560 to lie inside the record.
  YZO_CHECK_MSG(settings->IsBasedOn(cBLSettings::kSerId) && settings->GetSize() >= kZunProxyStatusOffset + 4,
                ApplyText(" the profile's settings are no cBLSettings."));
  std::uint32_t status = 0;
  // The offset counts from the start of the object, its base part included, and memcpy reads the
  // word without relying on alignment.
  std::memcpy(&status, reinterpret_cast<const char*>(settings) + kZunProxyStatusOffset, sizeof(status));
  return status;
}

ZunProxyEndpoint Endpoint(const char* protocol, const ZunNarrowText& route, std::uint32_t port) {
  ZunProxyEndpoint endpoint;
  endpoint.protocol = ZunNarrowText(protocol);
  endpoint.route = route;
  // The cast drops no bits, because Apply refuses ports above 0xFFFF before calling this.
  endpoint.port = static_cast<std::uint16_t>(port);
  return endpoint;
}

// The route's key bytes become the single part of the new key; type and words are carried over
// unchanged.
ZunProxyKey KeyOf(const ZunProxyRouteKey& key) {
  ZunProxyKey made;
  made.type = key.type;
  made.word0 = key.word0;
  made.word2 = key.word2;
  made.word3 = key.word3;
  ZunProxyKeyPart part;
  part.kind = kZunKeyPartBytes;
  part.bytes = key.bytes;
  made.parts.push_back(std::move(part));
  return made;
}

}  // namespace

ZunProxySettingsApplierImpl::ZunProxySettingsApplierImpl(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator), shared_utils::ScopedTmProvider(locator) {}

yzo::result_t ZunProxySettingsApplierImpl::Apply(const yzo::types::vector_t<ZunProxyRoute>& routes) {
  return yzo::CallWithBoundary(GetTracer(), "", [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kApply << " begin.";
    const std::uint32_t status = ReadProxyStatus(GetTaskManager());
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kApply << " zunProxyStatus: " << yzo::trace::hex32(status);
    const bool applyRoutes = (status & 1) != 0;
    ZunProxySettings settings;
    // A status of 1 or 5 sets the flag, while 3 still applies the routes but leaves it clear, and
    // 2 does neither.
    settings.statusFlag = (status & 3) == 1;

    for (const ZunProxyRoute& route : routes) {
      if (applyRoutes) {
        const char* protocol = nullptr;
        std::uint32_t port = 0;
        // TCP wins when both ports are set, and the UDP port is then not even checked.
        if (route.tcpPort != 0) {
          // 65535 is a port like any other; only values beyond 16 bits are refused.
          YZO_CHECK_MSG(route.tcpPort <= kHighestPort, ApplyText(" invalid tcp port."));
          protocol = "tcp";
          port = route.tcpPort;
        } else if (route.udpPort != 0) {
          YZO_CHECK_MSG(route.udpPort <= kHighestPort, ApplyText(" invalid udp port."));
          protocol = "udp";
          port = route.udpPort;
        } else {
          yzo::ThrowCheckFailed(kSource, __LINE__, ApplyText(" invalid port.").c_str());
        }
        // The port is checked first, so a route without keys still fails the call on a bad port.
        // The continue also passes over the network data below, so such a route contributes
        // nothing.
        if (route.keys.empty()) {
          YZO_TRACE(GetTracer(), yzo::eTraceError)
              << kApply << " No corresponding key found! Skipping the whole route '" << route.route << "' (" << protocol
              << ") port = " << port;
          continue;
        }
        // The first strong RSA key is taken, else the route's first key, which exists because
        // empty lists were skipped above.
        const ZunProxyRouteKey* chosen = nullptr;
        for (const ZunProxyRouteKey& key : route.keys) {
          if (key.type == kZunKeyTypeRsaStrong) {
            chosen = &key;
            break;
          }
        }
        if (!chosen) {
          YZO_TRACE(GetTracer(), yzo::eTraceWarning)
              << kApply << " No key of type crypto::KEY_TYPE_RSA_STRONG found for route '" << route.route << "' ("
              << protocol << ") port = " << port;
          chosen = &route.keys[0];
        }
        // Endpoint and key are pushed as a pair, so the same index in both lists belongs to one
        // route.
        settings.endpoints.push_back(Endpoint(protocol, route.route, port));
        settings.keys.push_back(KeyOf(*chosen));
      }
      // The first non-empty value in route order stays. The two kinds are picked independently and
      // may come from different routes, also when bit 0 is clear.
      if (settings.vzunData.empty() && !route.vzunData.empty()) settings.vzunData = route.vzunData;
      if (settings.vzunDataWithDiscovery.empty() && !route.vzunDataWithDiscovery.empty())
        settings.vzunDataWithDiscovery = route.vzunDataWithDiscovery;
    }
    YZO_CHECK_MSG(settings.endpoints.size() == settings.keys.size(),
                  ApplyText(" endpoints and keys differ in number."));

    // Called even when no route was applied; the service then receives empty endpoint and key
    // lists.
    YZO_CHECK_RESULT_MSG(yzo::GetInterface<IZunProxySettingsService>(GetLocator())->SetZunProxySettings(settings),
                         ApplyText(" SetZunProxySettings"));
    const auto mode = yzo::GetInterface<IZunNetworkModeService>(GetLocator());
    // Discovery data takes precedence over plain data, and with neither the mode becomes global. A
    // failure here is returned although the proxy settings were already handed over.
    if (!settings.vzunDataWithDiscovery.empty()) {
      YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kApply << " vzunDataWithDiscovery is not empty.";
      YZO_CHECK_RESULT_MSG(mode->TurnOnPrivateWithDiscovery(settings.vzunDataWithDiscovery),
                           ApplyText(" TurnOnPrivateWithDiscovery"));
    } else if (!settings.vzunData.empty()) {
      YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kApply << " vzunData is not empty.";
      YZO_CHECK_RESULT_MSG(mode->TurnOnPrivate(settings.vzunData), ApplyText(" TurnOnPrivate"));
    } else {
      YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kApply << " vzunData is empty.";
      YZO_CHECK_RESULT_MSG(mode->TurnOnGlobal(), ApplyText(" TurnOnGlobal"));
    }
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kApply << " end.";
  });
}

}  // namespace product_connector_facade
