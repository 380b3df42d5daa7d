/*
 * Runs GetMachineId against a host service locator and settings provider that can be told to fail
 * at each step. The locator hands out the provider by interface id, and the provider then supplies
 * the machine ID. Reference counts are checked after success and after failure, since a missed
 * release would leave the count above 2.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/product_info_helpers.h"
#include "host/framework/service_locator.h"
#include "host/product/product_settings.h"

namespace {

class MachineId : public ::testing::Test {
 protected:
  void SetUp() override { m_locator->Register(IProductSettingsProvider::iid, m_provider.get()); }
  void TearDown() override { m_locator->Clear(); }

  // The what() text of the GenericException that GetMachineId throws, or "" when it returns.
  std::string Failure(yzo::IServiceLocator* locator) {
    try {
      GetMachineId(locator);
    } catch (const GenericException& e) {
      return e.what();
    }
    return {};
  }

  refhost::Ref<refhost::ServiceLocator> m_locator = refhost::Make<refhost::ServiceLocator>();
  refhost::Ref<refhost::ProductSettingsProvider> m_provider = refhost::Make<refhost::ProductSettingsProvider>();
};

TEST_F(MachineId, ComesFromTheProductSettingsProvider) {
  m_provider->SetMachineId(u"machine-7");
  EXPECT_EQ(GetMachineId(m_locator.get()), u"machine-7");
  // The locator's and the caller's references are all that is left.
  EXPECT_EQ(m_provider->RefCount(), 2u);
}

TEST_F(MachineId, FailuresNameTheirCause) {
  EXPECT_EQ(Failure(nullptr), "Exception occurred at productinfohelpers(21): The SL is invalid");

  m_locator->failures()[IProductSettingsProvider::iid].FailAll(0x8000004c);
  EXPECT_EQ(Failure(m_locator.get()),
            "Exception occurred at productinfohelpers(27): Cant get product settings provider: 0x8000004c");
  // The forced failure has to end first, so that the next call can succeed and yet deliver a null
  // pointer. That counts as a failure too, and the message shows the success code 0x00000000.
  m_locator->failures()[IProductSettingsProvider::iid].Stop();
  m_locator->SucceedWithNull(IProductSettingsProvider::iid);
  EXPECT_EQ(Failure(m_locator.get()),
            "Exception occurred at productinfohelpers(27): Cant get product settings provider: 0x00000000");

  // With the provider delivered again, the failure moves on to the later step that reads the ID.
  m_locator->Normal(IProductSettingsProvider::iid);
  m_provider->failures()[refhost::ProductSettingsProvider::Operation::kMachineId].FailAll(0x80000045);
  EXPECT_EQ(Failure(m_locator.get()), "Exception occurred at productinfohelpers(33): Cant get machine ID: 0x80000045");
  // The provider is released even though reading the ID failed.
  EXPECT_EQ(m_provider->RefCount(), 2u);
}

}  // namespace
