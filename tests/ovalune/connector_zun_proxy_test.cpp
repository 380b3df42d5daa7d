// The connector's reputation-network proxy routes through the real DLL: the routes the product's
// proxy status lets through reach the host's proxy settings service as endpoints with their keys,
// and the network mode follows the private-mode data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/zun_proxy_settings.h"
#include "host/legacy/task_manager.h"
#include "host/product/zun_proxy_services.h"
#include "module_fixture.h"

namespace {

using namespace product::facade;
using refhost::ZunProxyServices;
using Mode = ZunProxyServices::Operation;

constexpr yzo::clsid_t kApplier = 0x0387a7d6;
// Place of the proxy status word within the "Product" settings, which SetStatus writes and Apply
// reads.
constexpr std::uint32_t kProxyStatusOffset = 560;

ZunBytes Bytes(std::initializer_list<std::uint8_t> bytes) { return ZunBytes(bytes); }

// The words get different values derived from the type, so a mixed-up field shows. Key(6, 0xa6)
// has 16, 26 and 36 with the bytes a6 a6.
ZunProxyRouteKey Key(std::uint32_t type, std::uint8_t byte) {
  ZunProxyRouteKey key;
  key.word0 = 10 + type;
  key.type = type;
  key.word2 = 20 + type;
  key.word3 = 30 + type;
  key.bytes = Bytes({byte, byte});
  return key;
}

// A port of 0 means that the route has none for that protocol. With both at 0 the route is
// invalid.
ZunProxyRoute Route(const char* name, std::uint32_t tcp, std::uint32_t udp, std::vector<ZunProxyRouteKey> keys) {
  ZunProxyRoute route;
  route.route = ZunNarrowText(name);
  route.tcpPort = tcp;
  route.udpPort = udp;
  for (auto& key : keys) route.keys.push_back(std::move(key));
  return route;
}

std::string Text(const ZunNarrowText& text) { return std::string(text.data(), text.size()); }
std::vector<std::uint8_t> Vec(const ZunBytes& bytes) { return {bytes.begin(), bytes.end()}; }

class ConnectorZunProxy : public ModuleClassTest {
 protected:
  // One object serves both interfaces, and the casts choose the right base pointer for each iid.
  // This body runs after the member initializers, so the applier already exists here: it has to
  // look the services up when Apply is called, not when it is created.
  ConnectorZunProxy() {
    host.locator().Register(IZunProxySettingsService::iid, static_cast<IZunProxySettingsService*>(services.get()));
    host.locator().Register(IZunNetworkModeService::iid, static_cast<IZunNetworkModeService*>(services.get()));
  }
  void Release() override { applier.reset(); }
  // Also usable between two calls of Apply, since the status is read again on every call.
  void SetStatus(std::uint32_t status) {
    ASSERT_TRUE(host.legacy().taskManager().SetSettingsWord("Product", kProxyStatusOffset, status, false));
  }

  refhost::Ref<ZunProxyServices> services = refhost::Make<ZunProxyServices>();
  refhost::Ref<IZunProxySettingsApplier> applier = Create<IZunProxySettingsApplier>(kApplier);
};

TEST_F(ConnectorZunProxy, RoutesBecomeEndpointsWithTheirKeysAndPrivateModeWithDiscovery) {
  ASSERT_TRUE(applier) << std::hex << lastResult;
  SetStatus(1);
  yzo::types::vector_t<ZunProxyRoute> routes;
  // Both ports are given, but one endpoint results: tcp wins over udp. Of the two keys the one of
  // type 6 is taken although it comes second.
  routes.push_back(Route("zun1.example", 443, 53, {Key(1, 0xa1), Key(6, 0xa6)}));
  // Without a tcp port the udp port is used, and 65535 is the largest one accepted. No key has
  // type 6, so the first, of type 1, is taken with a trace.
  routes.push_back(Route("zun2.example", 0, 65535, {Key(1, 0xb1), Key(2, 0xb2)}));
  // A route without keys is left out with a trace, yet the call as a whole succeeds.
  routes.push_back(Route("zun3.example", 80, 0, {}));
  routes[1].vzunData = Bytes({1, 2});
  routes[1].vzunDataWithDiscovery = Bytes({3});
  routes[2].vzunDataWithDiscovery = Bytes({9});  // skipped with its route
  ASSERT_EQ(applier->Apply(routes), 0u);

  const auto settings = services->Settings();
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->statusFlag);
  ASSERT_EQ(settings->endpoints.size(), 2u);
  // Endpoints and keys are parallel lists: the key at an index belongs to the endpoint at that
  // index.
  ASSERT_EQ(settings->keys.size(), 2u);
  EXPECT_EQ(Text(settings->endpoints[0].protocol), "tcp");
  EXPECT_EQ(Text(settings->endpoints[0].route), "zun1.example");
  EXPECT_EQ(settings->endpoints[0].port, 443);
  EXPECT_TRUE(settings->endpoints[0].reserved.empty());
  EXPECT_EQ(settings->endpoints[0].value, 1u);
  EXPECT_EQ(Text(settings->endpoints[1].protocol), "udp");
  EXPECT_EQ(settings->endpoints[1].port, 65535);
  // The strong key where there is one, else the first.
  const ZunProxyKey& strong = settings->keys[0];
  EXPECT_EQ(strong.type, 6u);
  EXPECT_EQ(strong.word0, 16u);
  EXPECT_EQ(strong.word2, 26u);
  EXPECT_EQ(strong.word3, 36u);
  // The key's bytes are handed over as a single part of kind 3.
  ASSERT_EQ(strong.parts.size(), 1u);
  EXPECT_EQ(strong.parts[0].kind, 3u);
  EXPECT_EQ(Vec(strong.parts[0].bytes), std::vector<std::uint8_t>({0xa6, 0xa6}));
  EXPECT_TRUE(strong.extraParts.empty());
  EXPECT_EQ(settings->keys[1].type, 1u);
  EXPECT_TRUE(Traced(500,
                     "product_connector_facade::ZunProxySettingsApplierImpl::Apply No key of type "
                     "crypto::KEY_TYPE_RSA_STRONG found for route 'zun2.example' (udp) port = 65535"));
  EXPECT_TRUE(
      Traced(300,
             "product_connector_facade::ZunProxySettingsApplierImpl::Apply No corresponding key found! Skipping "
             "the whole route 'zun3.example' (tcp) port = 80"));
  EXPECT_EQ(Vec(settings->vzunData), std::vector<std::uint8_t>({1, 2}));
  EXPECT_EQ(Vec(settings->vzunDataWithDiscovery), std::vector<std::uint8_t>({3}));

  const auto switches = services->ModeSwitches();
  // The route brings both kinds of private data, but the mode is switched once: the data with
  // discovery takes precedence.
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0].operation, Mode::kTurnOnPrivateWithDiscovery);
  EXPECT_EQ(switches[0].data, std::vector<std::uint8_t>({3}));
  EXPECT_TRUE(Traced(700, "product_connector_facade::ZunProxySettingsApplierImpl::Apply zunProxyStatus: 0x00000001"));
}

TEST_F(ConnectorZunProxy, TheProxyStatusDecidesWhichRoutesCount) {
  ASSERT_TRUE(applier);
  // Statuses 1 and 3 let the route through, 2 and 0 do not, and the flag is set for 1 alone.
  const struct {
    std::uint32_t status;
    std::size_t endpoints;
    bool flag;
  } cases[] = {{1, 1, true}, {3, 1, false}, {2, 0, false}, {0, 0, false}};
  for (const auto& c : cases) {
    SetStatus(c.status);
    yzo::types::vector_t<ZunProxyRoute> routes;
    routes.push_back(Route("zun.example", 443, 0, {Key(6, 1)}));
    routes[0].vzunData = Bytes({5});
    ASSERT_EQ(applier->Apply(routes), 0u) << c.status;
    const auto settings = services->Settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->endpoints.size(), c.endpoints) << c.status;
    EXPECT_EQ(settings->keys.size(), c.endpoints) << c.status;
    EXPECT_EQ(settings->statusFlag, c.flag) << c.status;
    // Without routes taken the private data of every route still counts.
    EXPECT_EQ(Vec(settings->vzunData), std::vector<std::uint8_t>({5})) << c.status;
    // Without discovery data the plain private mode is chosen. The switches pile up over the
    // rounds, so the last one is looked at.
    EXPECT_EQ(services->ModeSwitches().back().operation, Mode::kTurnOnPrivate) << c.status;
  }
  SetStatus(1);
  // With no routes there is no private data, and the network goes back to the global mode.
  ASSERT_EQ(applier->Apply({}), 0u);
  EXPECT_EQ(services->ModeSwitches().back().operation, Mode::kTurnOnGlobal);
  EXPECT_TRUE(Traced(700, "product_connector_facade::ZunProxySettingsApplierImpl::Apply vzunData is empty."));
}

TEST_F(ConnectorZunProxy, PortsBeyondSixteenBitsAndMissingPortsFailTheWholeCall) {
  ASSERT_TRUE(applier);
  SetStatus(1);
  // 65536 is the first value beyond 16 bits and would become port 0 if it were cut down.
  const struct {
    std::uint32_t tcp, udp;
    const char* message;
  } cases[] = {{65536, 0, " invalid tcp port."}, {0, 70000, " invalid udp port."}, {0, 0, " invalid port."}};
  for (const auto& c : cases) {
    yzo::types::vector_t<ZunProxyRoute> routes;
    // A good route comes first, to show that a bad one after it stops the whole call and not just
    // its own endpoint.
    routes.push_back(Route("first.example", 443, 0, {Key(6, 1)}));
    routes.push_back(Route("bad.example", c.tcp, c.udp, {Key(6, 2)}));
    EXPECT_EQ(applier->Apply(routes), 0x80000072u) << c.message;
    EXPECT_TRUE(Traced(300, std::string("product_connector_facade::ZunProxySettingsApplierImpl::Apply") + c.message));
  }
  // After three failed calls the host has received nothing: all routes are checked before the
  // settings are handed over.
  EXPECT_FALSE(services->Settings());
  EXPECT_TRUE(services->ModeSwitches().empty());
}

TEST_F(ConnectorZunProxy, HostFailuresGiveTheirCodesAndNothingIsRolledBack) {
  ASSERT_TRUE(applier);
  SetStatus(1);
  services->failures()[Mode::kSetZunProxySettings].FailNth(1, 0x80000042);
  // The settings are sent before the mode is switched, so this failure ends the call and no switch
  // is attempted.
  EXPECT_EQ(applier->Apply({}), 0x80000042u);
  EXPECT_TRUE(Traced(300, "product_connector_facade::ZunProxySettingsApplierImpl::Apply SetZunProxySettings"));
  EXPECT_TRUE(services->ModeSwitches().empty());

  services->failures()[Mode::kTurnOnGlobal].FailNth(1, 0x80000043);
  EXPECT_EQ(applier->Apply({}), 0x80000043u);
  // The settings from this call stay with the host although the mode switch after them failed.
  EXPECT_TRUE(services->Settings());
  EXPECT_TRUE(services->ModeSwitches().empty());

  host.legacy().taskManager().profileInfoFailures()["Product"].FailNth(1, 0x8000d002);
  // The host's own code is not passed on: a failure to read the product profile is reported as
  // eNotFound.
  EXPECT_EQ(applier->Apply({}), yzo::eNotFound);
  EXPECT_TRUE(
      Traced(300, "product_connector_facade::ZunProxySettingsApplierImpl::Apply failed to get OGD_PROFILE_PRODUCT."));

  // The applier is the same one as before, so the service is looked up on each call and its
  // absence gives eNotFound.
  host.locator().Unregister(IZunNetworkModeService::iid);
  EXPECT_EQ(applier->Apply({}), yzo::eNotFound);
}

}  // namespace
