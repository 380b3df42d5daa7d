// The tray access point authorizer through the real DLL: clients admitted and blocked by their
// flags, their signature and their parent; every failure blocks.
#include <gtest/gtest.h>

#include "contracts/process_services.h"
#include "host/windows/boot_simulation.h"
#include "module_fixture.h"

namespace {

using namespace app_core::process;
using app_core::service_manager::IAccessPointAuthorizer;
using app_core::service_manager::kTrayAccessPointId;
using refhost::ProcessEntry;
using refhost::ProcessTable;

// Each test puts one client row, and sometimes a parent row, into the host's process table, asks
// the authorizer created from the module, and compares both its answer and its trace. An answer of
// 0 admits and 1 blocks; since many causes share the answer 1, the trace line tells which check
// decided. Client and Ask use the same pid, so between two questions a test changes only the row,
// a host setting or a failure point.
constexpr yzo::clsid_t kAuthorizer = 0x4fc98dc6;
constexpr std::uint32_t kClientPid = 7001;
// Unique ids are separate from the pid. The traces print them in hexadecimal without a prefix, so
// 0x2001 is looked for as "2001", while the pid 7001 appears in decimal.
constexpr std::uint64_t kClient = 0x2001, kParent = 0x2002;

class AccessPoint : public ModuleClassTest {
 protected:
  void SetUp() override {
    authorizer = Create<IAccessPointAuthorizer>(kAuthorizer);
    ASSERT_TRUE(authorizer) << std::hex << lastResult;
  }
  void Release() override { authorizer.reset(); }

  ProcessTable& processes() const { return *host.processes(); }
  // A client of the given flags whose parent is the product (or parentId).
  void Client(std::uint64_t flags, std::uint64_t parentId = ProcessTable::kOwnUniquePid,
              std::uint32_t signature = kValidSignatureFlag, bool hosted = false) {
    // The fifth value is the counters field, which stays 0 for a client; only parent rows set it.
    // The signature defaults to the valid flag, so a test that names flags alone gets a client
    // whose signature passes.
    processes().Add({kClientPid, kClient, parentId, flags, 0, signature, hosted});
  }
  yzo::result_t Ask() { return authorizer->Authorize(kTrayAccessPointId, kClientPid); }

  refhost::Ref<IAccessPointAuthorizer> authorizer;
};

TEST_F(AccessPoint, ClientsAreAdmittedByFlagsSignatureAndParent) {
  // Expected results pair with a trace fragment, not a whole line, so each fragment must hold the
  // words that set its cause apart.
  struct Case {
    const char* what;
    std::uint64_t clientFlags;
    std::uint32_t signature;
    bool hosted;
    std::uint64_t parent;  // 0: the product
    std::uint64_t parentFlags;
    // The trusted parent has a counter of 1 and the untrusted one 0, but a counter is not enough:
    // the parent with flag 37 also has 1 and is still blocked.
    std::uint32_t parentCounters;
    yzo::result_t expected;
    const char* trace;
  };
  // In the last row the parent id 0x9999 is neither 0 nor kParent, so the loop adds no parent row
  // and the lookup fails with "unique pid: 9999".
  const Case cases[] = {
      {"started by the product", kAutoProtectedFlag, kValidSignatureFlag, false, 0, 0, 0, 0, "started by product."},
      {"flag 37, hosted application", kClientFlag37, kValidSignatureFlag, true, 0, 0, 0, 0, "started by product."},
      {"flag 36 alone is not a client flag", kAuthorizedForDriverFlag, kValidSignatureFlag, false, 0, 0, 0, 1,
       ". Block."},
      {"no valid signature", kAutoProtectedFlag, 0x3, false, 0, 0, 0, 1,
       "Client signature is not valid. unique pid: 2001"},
      {"trusted protected parent", kAutoProtectedFlag, kValidSignatureFlag, false, kParent, kAuthorizedForDriverFlag, 1,
       0, "trusted. Allow!"},
      {"untrusted protected parent", kAutoProtectedFlag, kValidSignatureFlag, false, kParent, kAutoProtectedFlag, 0, 1,
       "2002. Block."},
      {"flag 37 is not a parent flag", kAutoProtectedFlag, kValidSignatureFlag, false, kParent, kClientFlag37, 1, 1,
       "parent process is not AutoProtected or AutorizedForDriver. unique pid: 2002. Block."},
      {"parent gone", kAutoProtectedFlag, kValidSignatureFlag, false, 0x9999, 0, 0, 1,
       "parent process not found. unique pid: 9999. Block."},
  };
  for (const Case& c : cases) {
    // Two rows expect the same "started by product." text, so a line left from an earlier row
    // could satisfy a later check.
    host.tracer().Clear();
    Client(c.clientFlags, c.parent ? c.parent : ProcessTable::kOwnUniquePid, c.signature, c.hosted);
    // A parent added for an earlier row must go before the next one, which may need other flags or
    // no parent.
    processes().Remove(kParent);
    if (c.parent == kParent) processes().Add({7002, kParent, 0x1, c.parentFlags, c.parentCounters});
    EXPECT_EQ(Ask(), c.expected) << c.what;
    // Admissions are traced at level 700 and blocks at level 300, so the expected answer also
    // picks the level.
    EXPECT_TRUE(Traced(c.expected == 0 ? 700 : 300, c.trace)) << c.what;
  }
}

TEST_F(AccessPoint, SelfDefenceOffAdmitsAnyClientAndOtherAccessPointsAreBlocked) {
  // No flags, no signature and an unknown parent: this client fails the ordinary checks, so only
  // the disabled setting can admit it.
  Client(0, 0x9999, 0);
  host.productSettingsProvider().SetSelfProtectionEnabled(false);
  EXPECT_EQ(Ask(), 0u);
  EXPECT_TRUE(Traced(500, "Self Defence is disabled, remote connection for pid: 7001 allowed"));
  // The count taken here must stay the same below, which shows that a foreign access point is
  // turned away before the setting is read, even while self defence is off.
  const std::uint32_t asked =
      host.productSettingsProvider().failures()[refhost::ProductSettingsProvider::Operation::kSelfProtection].Calls();
  EXPECT_EQ(authorizer->Authorize(0x6a7b99c5, kClientPid), 1u);
  EXPECT_TRUE(Traced(700, "invalid access point: 6a7b99c5. Block!"));
  EXPECT_EQ(
      host.productSettingsProvider().failures()[refhost::ProductSettingsProvider::Operation::kSelfProtection].Calls(),
      asked);
  // The reserved methods block even the valid access point and pid that Authorize has just
  // admitted.
  EXPECT_EQ(authorizer->Reserved2(kTrayAccessPointId, kClientPid), 1u);
  EXPECT_EQ(authorizer->Reserved3(0, 0), 1u);
}

TEST_F(AccessPoint, ASafeModeBootAdmitsAnyClient) {
  Client(0, 0x9999, 0);
  refhost::boot::SetCleanBoot(1);
  const yzo::result_t safe = Ask();
  refhost::boot::SetCleanBoot(0);
  EXPECT_EQ(safe, 0u);
  EXPECT_TRUE(Traced(500, "OS started in safe mode, remote connection for pid: 7001 allowed"));
  // The same client is blocked once the flag is cleared, so the boot state is read for each
  // question and not kept from the first.
  EXPECT_EQ(Ask(), 1u);
}

TEST_F(AccessPoint, EveryFailureBlocks) {
  Client(kAutoProtectedFlag);
  // The client must be admitted first; otherwise the blocks below would not prove that the
  // injected failures cause them.
  ASSERT_EQ(Ask(), 0u);
  // FailNth counts from the moment it is set, so 1 means the next call, although the setting was
  // already read once above.
  host.productSettingsProvider().failures()[refhost::ProductSettingsProvider::Operation::kSelfProtection].FailNth(
      1, 0x8000004c);
  EXPECT_EQ(Ask(), 1u);
  EXPECT_TRUE(Traced(300, "IsSelfProtectionEnabled failed."));
  for (const auto op : {ProcessTable::Operation::kGetInformationByPid, ProcessTable::Operation::kFlags,
                        ProcessTable::Operation::kGetProcess, ProcessTable::Operation::kGetApplication,
                        ProcessTable::Operation::kGetExecutableModule, ProcessTable::Operation::kGetSignature}) {
    processes().failures()[op].FailNth(1, 0x8000006a);
    EXPECT_EQ(Ask(), 1u) << static_cast<int>(op);
  }
  // Removal goes by unique id, and the question by pid then finds no row.
  processes().Remove(kClient);
  EXPECT_EQ(Ask(), 1u);
  EXPECT_TRUE(Traced(300, "GetInformation from IProcessManager about pid: 7001 failed."));
}

}  // namespace
