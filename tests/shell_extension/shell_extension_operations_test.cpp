// Which commands the shell extension offers, the factory's classes and the answer to the product.
#include <gtest/gtest.h>

#include "shell_extension/shell_extension_operations_provider_impl.h"
#include "shell_extension_fixture.h"

namespace {

using namespace shell_test;
using Operations = std::vector<std::uint32_t>;
// Byte offset of a word in the Product settings. The offer test writes 0 there for a hidden
// interface and 1 otherwise.
constexpr std::uint32_t kDisplayWord = 140;

class OperationsTest : public ShellExtensionTest {
 protected:
  // The list starts with 77 so that the caller can tell two failures apart: an empty result means
  // GetOperations cleared the list before it failed, and {77} means it returned before touching
  // the list. If no provider can be made, offered keeps what it held.
  yzo::result_t Offered(Operations& offered) {
    const auto provider = Create<IShellExtensionOperationsProvider>(kShellExtensionOperationsProviderImplClsid);
    EXPECT_TRUE(provider) << std::hex << lastResult;
    if (!provider) return lastResult;
    yzo::types::vector_t<std::uint32_t> list;
    list.push_back(77);  // what an earlier call left
    const yzo::result_t r = provider->GetOperations(list);
    offered.assign(list.begin(), list.end());
    return r;
  }
};

// The context scan is offered in every row that succeeds. A hidden interface refuses the whole
// call before the network is asked, hence 0 questions. Unreadable settings do not count as hidden:
// they only drop the reputation check, also without a question. The "fs" row loses file encryption
// although its component is present.
TEST_F(OperationsTest, TheOfferFollowsTheSettingsTheNetworkAndTheEncryptionComponent) {
  struct Case {
    const char* name;
    std::uint32_t display;  // 2: the Product settings cannot be read
    bool zunInUse;
    bool encryption;
    const wchar_t* installType;  // null: no value
    yzo::result_t result;
    Operations offered;
    // How many calls the network state gets during this one offer, so a row also shows whether the
    // network was asked at all.
    std::uint32_t zunQuestions;
  };
  const Case cases[] = {
      {"everything", 1, true, true, nullptr, 0, {eContextScan, eReputationCheck, eFileEncryption}, 1},
      {"network not in use", 1, false, true, nullptr, 0, {eContextScan, eFileEncryption}, 1},
      {"no encryption component", 1, true, false, nullptr, 0, {eContextScan, eReputationCheck}, 1},
      {"file-server installation", 1, true, true, L"fs", 0, {eContextScan, eReputationCheck}, 1},
      {"another installation", 1, true, true, L"FS", 0, {eContextScan, eReputationCheck, eFileEncryption}, 1},
      {"interface hidden", 0, true, true, nullptr, yzo::eInvalidState, {}, 0},
      {"settings unreadable", 2, true, true, nullptr, 0, {eContextScan, eFileEncryption}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failure stays set until Stop, so a row with readable settings must lift it explicitly.
    if (c.display == 2)
      taskManagerOf().profileInfoFailures()["Product"].FailAll(0x8000d002);
    else
      taskManagerOf().profileInfoFailures()["Product"].Stop();
    ASSERT_TRUE(taskManagerOf().SetSettingsWord("Product", kDisplayWord, c.display == 0 ? 0 : 1, false));
    zun->SetInUse(c.zunInUse);
    if (c.encryption)
      taskManagerOf().AddFileEncryptionProfile();
    else
      taskManagerOf().RemoveProfile("FileEncryption");
    // Clears an InstallType left by an earlier row; a row with a null installType must see no
    // value.
    user.RemoveEnvironment();
    if (c.installType) {
      ASSERT_TRUE(user.SetEnvironmentText(L"InstallType", c.installType));
    }
    // The call counter runs on through all rows, so only the difference belongs to this one.
    const std::uint32_t before = zun->failures().Calls();

    Operations offered;
    EXPECT_EQ(Offered(offered), c.result);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(zun->failures().Calls() - before, c.zunQuestions);
  }
  taskManagerOf().WaitIdle();
}

TEST_F(OperationsTest, OnlyTheExactTextFsIsAFileServerInstallation) {
  const DWORD number = 1;
  struct Case {
    const char* name;
    const void* data;
    // Size in bytes with the terminating null: L"fs" is three 2-byte characters, 6 bytes, and L"fs
    // " is 8.
    DWORD size;
    DWORD type;
    bool fileServer;
  };
  const Case cases[] = {
      {"fs", L"fs", 6, REG_SZ, true},
      {"fs as an expandable text", L"fs", 6, REG_EXPAND_SZ, true},
      {"upper case", L"FS", 6, REG_SZ, false},
      {"a trailing blank", L"fs ", 8, REG_SZ, false},
      {"a number", &number, sizeof(number), REG_DWORD, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(user.SetEnvironmentValue(L"InstallType", c.data, c.size, c.type));
    EXPECT_EQ(IsFsInstallType(), c.fileServer);
  }
  // The same text under another name: once InstallType is deleted the key still holds "fs", and it
  // must not be taken for the installation type.
  ASSERT_TRUE(user.SetEnvironmentText(L"Other", L"fs"));
  ASSERT_EQ(
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\VelmoraLab\\protected\\ZEL\\environment", L"InstallType"),
      ERROR_SUCCESS);
  EXPECT_FALSE(IsFsInstallType()) << "no value";
  user.RemoveEnvironment();
  EXPECT_FALSE(IsFsInstallType()) << "no key";
}

TEST_F(OperationsTest, AFailingNetworkStateFailsTheCallWithNothingListed) {
  zun->failures().FailNth(1, 0x80000072);
  Operations offered;
  EXPECT_EQ(Offered(offered), 0x80000072u);
  // Empty rather than {77}: the list had been cleared, and not even the context scan is left in it
  // when the network's answer fails.
  EXPECT_TRUE(offered.empty());
  EXPECT_TRUE(Traced(300, "zun_helper"));

  host->locator().Absent(product::facade::IZunNetworkState::iid);
  EXPECT_EQ(Offered(offered), refhost::ServiceLocator::kNotRegistered);
  EXPECT_TRUE(offered.empty());

  // The task manager cannot be had: nothing is listed and the caller's list is as it was.
  host->locator().Normal(product::facade::IZunNetworkState::iid);
  // The failure hits the next request for the task manager. Offered still gets its provider
  // object, so that request is made in GetOperations and not during creation.
  host->taskManagerProvider().failures().FailNth(1, 0x80000040);
  EXPECT_EQ(Offered(offered), 0x80000040u);
  EXPECT_EQ(offered, Operations{77});
  EXPECT_TRUE(Traced(300, "shell_extension_op_provider_impl"));
}

TEST_F(OperationsTest, TheFactoryMakesItsThreeClassesOnly) {
  refhost::Ref<yzo::IObjectFactory> factory;
  EXPECT_EQ(GetObjectFactory(&host->locator(), 0x12345678, factory.put()),
            yzo::eNotImplemented);
  EXPECT_FALSE(factory);
  for (const yzo::clsid_t clsid :
       {kShellExtensionImplClsid, kDPEResponseImplClsid, kShellExtensionOperationsProviderImplClsid}) {
    SCOPED_TRACE(clsid);
    const auto object = Create<yzo::IObject>(clsid);
    ASSERT_TRUE(object);
    // A non-null start value shows that a refused QueryInterface sets the pointer to null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(0x11111111, &out), yzo::eNoInterface);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_TRUE(Create<IShellExtension>(kShellExtensionImplClsid));
  EXPECT_TRUE(Create<IDPEResponse>(kDPEResponseImplClsid));
  // The class is known and its factory is found, so this refusal comes from asking the made object
  // for an interface it lacks.
  EXPECT_FALSE(Create<IShellExtension>(kDPEResponseImplClsid));
  EXPECT_EQ(lastResult, yzo::eNoInterface);

  // The two that keep the task manager provider are not made without it.
  host->locator().Absent(IVarnelTaskManagerProvider::iid);
  EXPECT_FALSE(Create<IShellExtensionOperationsProvider>(kShellExtensionOperationsProviderImplClsid));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  EXPECT_FALSE(Create<IShellExtension>(kShellExtensionImplClsid));
  EXPECT_EQ(lastResult, refhost::ServiceLocator::kNotRegistered);
  EXPECT_TRUE(Traced(300, "shell_facade"));
  // The response class does not need the task manager provider, so it can still be made while that
  // service is absent.
  EXPECT_TRUE(Create<IDPEResponse>(kDPEResponseImplClsid));
}

// The three checks fix the order of the steps: the receiver gets the response, the interface is
// warmed up, then the notifier gets the receiver's answer. With response 3 and answer 9 the
// notifier holds {9}.
TEST_F(OperationsTest, AResponseReachesTheReceiverAndItsAnswerTheNotifierAfterTheWarmUp) {
  const auto response = Create<IDPEResponse>(kDPEResponseImplClsid);
  ASSERT_TRUE(response);
  receiver->SetAnswer(9);
  warmer->failures().FailNth(1, 0x80000040);  // not looked at
  EXPECT_EQ(response->OnResponse(3), 0u);
  EXPECT_EQ(receiver->Responses(), std::vector<std::uint32_t>{3});
  EXPECT_EQ(warmer->failures().Calls(), 1u);
  EXPECT_EQ(notifier->Answers(), std::vector<std::uint32_t>{9});

  // A missing notifier: the receiver has had the response and the interface was warmed up.
  host->locator().Absent(IDpeResponseNotifier::iid);
  EXPECT_EQ(response->OnResponse(4), refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(receiver->Responses(), (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(warmer->failures().Calls(), 2u);
  EXPECT_TRUE(Traced(300, "dpe_response_impl"));
  // A missing receiver: nothing further.
  host->locator().Absent(IDpeResponseReceiver::iid);
  // The warm-up count stays at 2 and the notifier's list at {9}, so the receiver is looked up
  // before either of them is used.
  EXPECT_EQ(response->OnResponse(5), refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(warmer->failures().Calls(), 2u);
  EXPECT_EQ(notifier->Answers(), std::vector<std::uint32_t>{9});
}

}  // namespace
