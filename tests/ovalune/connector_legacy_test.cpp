// The connector's legacy localizer and legacy task manager through the real DLL, reaching the
// reference legacy runtime.
#include <gtest/gtest.h>

#include "contracts/legacy_task_manager.h"
#include "contracts/varnel_abi.h"
#include "contracts/varnel_localizer.h"
#include "host/host.h"
#include "host/legacy/task_manager.h"
#include "host/module.h"

namespace {

using product::facade::ILegacyTaskManager;
using product_connector_facade::IVarnelLocalizer;
using name_t = yzo::types::basic_string_t<char>;
using text_t = yzo::types::basic_string_t<char16_t>;

constexpr yzo::clsid_t kLocalizer = 0x9f0e40ee;
constexpr yzo::clsid_t kTaskManager = 0xd7e9a0bc;
// The state that the reference task manager gives for the "Protection" profile.
constexpr std::uint32_t kProfileRunning = 0x300031;

// The host is declared before the module, so the module is destroyed first, while the services it
// was given still exist.
class ConnectorLegacy : public ::testing::Test {
 protected:
  // Asks the module for the factory and then the factory for the object. A failed lookup returns
  // at once, before answer.factory is used, so out stays empty.
  template <class I>
  yzo::result_t Create(yzo::clsid_t clsid, refhost::Ref<I>& out) {
    auto answer = module.GetFactory(&host.locator(), clsid);
    if (yzo::Failed(answer.result)) return answer.result;
    return answer.factory->CreateInstance(&host.locator(), I::iid, out.put_void());
  }

  refhost::Host host;
  refhost::Module module;
};

// The inner block ends the localizer's life before the last two checks, which expect the legacy
// service given back and the module free to unload.
TEST_F(ConnectorLegacy, LocalizerWordsKeysAndErrorsThroughTheProductServices) {
  {
    refhost::Ref<IVarnelLocalizer> localizer;
    ASSERT_EQ(Create(kLocalizer, localizer), 0u);
    EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), 1u);
    text_t text;
    ASSERT_EQ(localizer->LocalizeString(name_t("s_ProductName"), text), 0u);
    EXPECT_EQ(text, u"Ovalune Endpoint Protection");
    ASSERT_EQ(localizer->LocalizeError(0x8000004c, name_t("Updater"), text), 0u);
    EXPECT_EQ(text, u"Updater failed with the error 0x8000004c");
    // An unknown key must fail without touching the output, so text still holds the error sentence
    // from the call before.
    EXPECT_EQ(localizer->LocalizeString(name_t("s_Missing"), text), yzo::eNotFound);
    EXPECT_EQ(text, u"Updater failed with the error 0x8000004c");
  }
  EXPECT_EQ(host.legacy().taskManager().ServicesInUse(), 0u);
  EXPECT_EQ(module.CanUnload(), 0u);
}

TEST_F(ConnectorLegacy, TaskManagerReadsAndRequestsProfileStates) {
  {
    refhost::Ref<ILegacyTaskManager> manager;
    ASSERT_EQ(Create(kTaskManager, manager), 0u);
    std::uint32_t state = 0;
    ASSERT_EQ(manager->GetState(name_t("Protection"), &state), 0u);
    EXPECT_EQ(state, kProfileRunning);
    ASSERT_EQ(manager->SetState(name_t("Scan_My_Computer"), TASK_REQUEST_RUN), 0u);
    // The newest request is the one just made, and it carries the profile name unchanged.
    EXPECT_EQ(host.legacy().taskManager().Requests().back().profile, "Scan_My_Computer");
    EXPECT_EQ(manager->GetState(name_t("Nothing"), &state), yzo::eNotFound);
    // The reference task manager records the exit code, so the test process goes on and can check
    // it.
    ASSERT_EQ(manager->Exit(4), 0u);
    EXPECT_EQ(host.legacy().taskManager().ExitCodes(), std::vector<std::uint32_t>{4});
  }
  EXPECT_EQ(module.CanUnload(), 0u);
}

// Fails the creation at two depths: first the task manager cannot be had at all, then it can but
// refuses the service.
TEST_F(ConnectorLegacy, MissingLegacyServicesFailTheCreation) {
  host.taskManagerProvider().failures().FailAll(0x80000042);
  refhost::Ref<ILegacyTaskManager> manager;
  EXPECT_EQ(Create(kTaskManager, manager), 0x80000042u);
  refhost::Ref<IVarnelLocalizer> localizer;
  EXPECT_EQ(Create(kLocalizer, localizer), 0x80000042u);
  EXPECT_TRUE(host.tracer().Contains("Exception during object construction: CheckResultFailedException"));
  // Lifted so that the next creation gets as far as the service lookup.
  host.taskManagerProvider().failures().Stop();
  host.legacy().taskManager().failures()[refhost::legacy::TaskManager::Operation::kGetService].FailAll(0x800000c5);
  // The legacy code 0x800000c5 is turned into eNotFound, while the provider's 0x80000042 above
  // came through as it was.
  EXPECT_EQ(Create(kLocalizer, localizer), yzo::eNotFound);
  EXPECT_FALSE(localizer);
  // A construction that failed must not leave the module counting a live object.
  EXPECT_EQ(module.CanUnload(), 0u);
}

}  // namespace
