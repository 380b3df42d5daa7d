/*
 * Checks two parts of the reference host: the session service, which answers from a list the test
 * gives it, and the host object, which offers its services by interface id and fills in default
 * variables. The session test walks through success, bad arguments and injected failures in one
 * sequence, so its call counts depend on the order of the steps. The host test asks the locator
 * for each service and then expands variables that it did not set itself.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include "yzo/types/vector.h"

namespace {

using Operation = refhost::SessionService::Operation;

TEST(SessionServiceTest, ListsTheConfiguredSessionsAndFailsOnDemand) {
  auto allocator = refhost::Make<refhost::Allocator>();
  auto service = refhost::Make<refhost::SessionService>();
  service->SetSessions({{1, u"Alice", true}, {2, u"Bob", false}});
  {
    yzo::types::vector_t<std::uint32_t> sessions{yzo::abi_v1_allocator(allocator.get())};
    // An old element shows that the call replaces the list's content: appending would give 99, 1,
    // 2.
    sessions.push_back(99);
    ASSERT_EQ(service->EnumerateSessions(0, 0, &sessions), yzo::eOk);
    EXPECT_EQ(std::vector<std::uint32_t>(sessions.begin(), sessions.end()), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(allocator->LiveBlocks(), 1u);
    EXPECT_EQ(service->EnumerateSessions(1, 0, &sessions), yzo::eInvalidArgument);

    service->failures()[Operation::kEnumerate].FailAll(0x80000045);
    EXPECT_EQ(service->EnumerateSessions(0, 0, &sessions), 0x80000045u);
    // The failed call left the earlier result of two sessions in place.
    EXPECT_EQ(sessions.size(), 2u);
  }
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
  // The success, the rejected argument and the injected failure each count as a call.
  EXPECT_EQ(service->failures()[Operation::kEnumerate].Calls(), 3u);

  // Starts as the opposite of the expected answer, so the check proves that the call wrote it.
  bool locked = true;
  EXPECT_EQ(service->IsSessionLocked(2, &locked), yzo::eOk);
  EXPECT_FALSE(locked);
  EXPECT_EQ(service->IsSessionLocked(3, &locked), yzo::eNotFound);
  service->failures()[Operation::kLocked].FailAll(0x8000004b);
  // Session 1 exists, so this code can only come from the failure point.
  EXPECT_EQ(service->IsSessionLocked(1, &locked), 0x8000004bu);
  service->failures().Stop();

  std::uint32_t console = 0;
  ASSERT_EQ(service->GetConsoleSession(&console), yzo::eOk);
  EXPECT_EQ(console, 1u);
  yzo::types::basic_string_t<char16_t> name;
  ASSERT_EQ(service->GetSessionUserName(2, &name), yzo::eOk);
  EXPECT_EQ(name.view(), u"Bob");
}

TEST(HostTest, RegistersItsServicesWithTheDefaultVariables) {
  refhost::Host host;
  const yzo::iid_t services[] = {yzo::ITracer::iid, yzo::IAllocator::iid, IEnvironmentService::iid,
                                 ISessionService::iid};
  for (const yzo::iid_t iid : services) {
    refhost::Ref<yzo::IObject> service;
    EXPECT_EQ(host.locator().GetInterface(iid, 0, service.put_void()), yzo::eOk) << std::hex << iid;
    EXPECT_TRUE(service);
  }
  yzo::types::basic_string_t<char16_t> out;
  ASSERT_EQ(host.environment().Expand(u"%Localization%|%TracingFilterMask%", &out), yzo::eOk);
  EXPECT_EQ(out.view(), u"en|0");
  ASSERT_EQ(host.environment().Expand(u"%ConnectorReportOfflineDb%", &out), yzo::eOk);
  // An unknown name would have stayed in percent signs, so their absence shows that the variable
  // is set, whatever its path.
  EXPECT_EQ(out.view().find(u'%'), std::u16string_view::npos);
}

}  // namespace
