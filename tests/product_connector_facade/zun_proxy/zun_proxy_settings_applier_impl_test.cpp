// The proxy routes applier over the reference runtime: the "Product" profile read for each call
// and given back, also when the call fails.
#include <gtest/gtest.h>

#include "contracts/zun_proxy_settings.h"
#include "fixtures/legacy_host_fixture.h"
#include "host/product/zun_proxy_services.h"
#include "product_connector_facade/connector_factory.h"

namespace {

using namespace product::facade;

// Puts the two services the applier works with into the locator before the applier is created,
// then checks on the way out that it left no module lock behind.
class ZunProxySettingsApplierTest : public LegacyHostTest {
 protected:
  void SetUp() override {
    LegacyHostTest::SetUp();
    // One object stands behind both interface ids. The casts pick the matching base, so each id is
    // registered with a pointer of its own interface.
    host->locator().Register(IZunProxySettingsService::iid, static_cast<IZunProxySettingsService*>(services.get()));
    host->locator().Register(IZunNetworkModeService::iid, static_cast<IZunNetworkModeService*>(services.get()));
    refhost::Ref<yzo::IObjectFactory> factory;
    ASSERT_EQ(product_connector_facade::GetObjectFactory(&host->locator(),
                                                         product_connector_facade::kZunProxySettingsApplierImplClsid,
                                                         factory.put()),
              0u);
    ASSERT_EQ(factory->CreateInstance(&host->locator(), IZunProxySettingsApplier::iid, applier.put_void()), 0u);
  }
  void TearDown() override {
    applier.reset();
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
    LegacyHostTest::TearDown();
  }

  refhost::Ref<refhost::ZunProxyServices> services = refhost::Make<refhost::ZunProxyServices>();
  refhost::Ref<IZunProxySettingsApplier> applier;
};

TEST_F(ZunProxySettingsApplierTest, TheProductsSettingsAreReadEachTimeAndGivenBack) {
  yzo::types::vector_t<ZunProxyRoute> routes(1, ZunProxyRoute{});
  routes[0].route = ZunNarrowText("zun.example");
  // 65535 is the highest port that 16 bits hold and reaches the endpoint unchanged. One more,
  // 65536, is refused.
  routes[0].tcpPort = 65535;
  routes[0].keys.push_back(ZunProxyRouteKey{});
  ASSERT_EQ(applier->Apply(routes), 0u);
  ASSERT_TRUE(services->Settings());
  EXPECT_EQ(services->Settings()->endpoints[0].port, 65535);
  routes[0].tcpPort = 65536;
  EXPECT_EQ(applier->Apply(routes), 0x80000072u);
  // The route still has port 65536, yet the answer is the converted profile failure, so the
  // profile is read before the port is judged.
  taskManagerOf().profileInfoFailures()["Product"].FailNth(1, 0x80000041);
  EXPECT_EQ(applier->Apply(routes), yzo::eOutOfMemory);
  // A profile without its settings cannot tell its proxy status.
  ASSERT_TRUE(taskManagerOf().SetHeldRecord("Product", refhost::legacy::profile_offset::kCfgData, nullptr, false));
  // The bad port would give this same code, so only the trace below shows that the missing
  // settings ended the call.
  EXPECT_EQ(applier->Apply(routes), 0x80000072u);
  EXPECT_TRUE(host->tracer().Contains("ZunProxySettingsApplierImpl::Apply the profile carries no settings."));
}

}  // namespace
