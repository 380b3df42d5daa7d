/*
 * Checks the service locator and the reference counting of host objects with one small object that
 * implements two interfaces. The fixture gives its tests a new locator and a new service; they
 * register the service by interface id, ask for it through GetInterface and read RefCount to see
 * who still holds it. The fixture's own Ref counts as 1, a registration adds one, and an interface
 * handed out adds one more until the test calls Release on it. The last two tests work without the
 * locator and check QueryInterface itself and the weak reference.
 */
#include "host/framework/service_locator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/framework/weak_reference.h"

namespace {

struct IFirstService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x11110001;
  virtual int First() = 0;
};
struct ISecondService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x11110002;
  virtual int Second() = 0;
};

// Both interfaces derive from yzo::IObject without virtual inheritance, so the object has two
// IObject parts. The tests therefore cast to one of the interfaces first; a direct cast to IObject
// would be ambiguous.
class TwoServices final : public refhost::HostObject<IFirstService, ISecondService> {
 public:
  explicit TwoServices(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
  int First() override { return 1; }
  int Second() override { return 2; }

 private:
  // Private, so an instance on the stack or a plain delete from a test does not compile.
  ~TwoServices() override {
    if (m_destroyed) *m_destroyed = true;
  }
  // Belongs to the test and must outlive the object, because the destructor writes through it.
  // Null means no report is wanted.
  bool* m_destroyed;
};

constexpr yzo::iid_t kOther = 0x22220000;

class ServiceLocatorTest : public ::testing::Test {
 protected:
  refhost::Ref<refhost::ServiceLocator> locator = refhost::Make<refhost::ServiceLocator>();
  refhost::Ref<TwoServices> service = refhost::Make<TwoServices>();
};

TEST_F(ServiceLocatorTest, HandsOutTheRequestedInterfaceWithOneReference) {
  locator->Register(IFirstService::iid, static_cast<IFirstService*>(service.get()));
  // The second id gets a pointer to the first interface, so a locator that returned the stored
  // pointer unchanged would fail the address check below.
  locator->Register(ISecondService::iid, static_cast<IFirstService*>(service.get()));
  // One for the fixture's Ref and one for each of the two registrations.
  EXPECT_EQ(service->RefCount(), 3u);

  void* out = nullptr;
  ASSERT_EQ(locator->GetInterface(ISecondService::iid, 0, &out), yzo::eOk);
  // The second interface lies at its own offset; the locator answers through QueryInterface.
  EXPECT_EQ(out, static_cast<ISecondService*>(service.get()));
  EXPECT_EQ(static_cast<ISecondService*>(out)->Second(), 2);
  EXPECT_EQ(service->RefCount(), 4u);
  // out is a raw pointer, so the reference goes back by hand; otherwise the count after Clear
  // would be 2.
  static_cast<ISecondService*>(out)->Release();

  locator->Clear();
  EXPECT_EQ(service->RefCount(), 1u);
  // Any non-null address will do: the null check below then proves that the failed call wrote to
  // out.
  out = &out;
  EXPECT_EQ(locator->GetInterface(IFirstService::iid, 0, &out), refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ServiceLocatorTest, ModesOverrideTheRegistration) {
  locator->Register(IFirstService::iid, static_cast<IFirstService*>(service.get()));
  // Compared but not dereferenced. It tells a call that wrote null from one that left out alone,
  // as the "fail" case does.
  void* const untouched = reinterpret_cast<void*>(0x1234);
  struct Case {
    const char* name;
    void (*configure)(refhost::ServiceLocator&);
    yzo::result_t expected;
    void* expectedOut;
  };
  const Case cases[] = {
      {"absent", [](refhost::ServiceLocator& l) { l.Absent(IFirstService::iid); }, 0x8000004c, nullptr},
      {"fail", [](refhost::ServiceLocator& l) { l.failures()[IFirstService::iid].FailAll(0x80000045); }, 0x80000045,
       untouched},
      {"null", [](refhost::ServiceLocator& l) { l.SucceedWithNull(IFirstService::iid); }, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.configure(*locator);
    void* out = untouched;
    EXPECT_EQ(locator->GetInterface(IFirstService::iid, 0, &out), c.expected);
    EXPECT_EQ(out, c.expectedOut);
    // Still the fixture and the registration: a mode neither hands out a reference nor drops the
    // registered service.
    EXPECT_EQ(service->RefCount(), 2u);
    locator->Normal(IFirstService::iid);
    ASSERT_EQ(locator->GetInterface(IFirstService::iid, 0, &out), yzo::eOk);
    EXPECT_EQ(out, static_cast<IFirstService*>(service.get()));
    static_cast<IFirstService*>(out)->Release();
  }
  // A mode applies to an id without any registration as well.
  locator->failures()[kOther].FailAll(0x80000042);
  void* out = nullptr;
  EXPECT_EQ(locator->GetInterface(kOther, 0, &out), 0x80000042u);
}

TEST_F(ServiceLocatorTest, RecordsCallsAndRejectsReservedValues) {
  locator->Register(IFirstService::iid, static_cast<IFirstService*>(service.get()));
  void* out = nullptr;
  locator->GetInterface(kOther, 0, &out);
  ASSERT_EQ(locator->GetInterface(IFirstService::iid, 0, &out), yzo::eOk);
  static_cast<IFirstService*>(out)->Release();
  EXPECT_EQ(locator->GetInterface(IFirstService::iid, 7, &out), yzo::eInvalidArgument);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(locator->GetInterface(IFirstService::iid, 0, nullptr), yzo::eInvalidArgument);
  // Four calls were made, but three ids are listed: one of the two rejected calls leaves no entry.
  EXPECT_EQ(locator->Calls(), (std::vector<yzo::iid_t>{kOther, IFirstService::iid, IFirstService::iid}));
  EXPECT_EQ(locator->CallCount(IFirstService::iid), 2u);
  locator->ClearCalls();
  EXPECT_TRUE(locator->Calls().empty());
  EXPECT_EQ(service->RefCount(), 2u);
}

TEST_F(ServiceLocatorTest, ConcurrentCallsKeepTheCounts) {
  locator->Register(IFirstService::iid, static_cast<IFirstService*>(service.get()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 500; ++i) {
        void* out = nullptr;
        // Each successful call is paired with a Release, so the count must end at 2 again; a lost
        // update would show there. 4 threads with 500 rounds make the 2000 calls.
        if (locator->GetInterface(IFirstService::iid, 0, &out) == yzo::eOk) static_cast<IFirstService*>(out)->Release();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(locator->CallCount(IFirstService::iid), 2000u);
  EXPECT_EQ(service->RefCount(), 2u);
}

TEST(HostObjectTest, QueryInterfaceAnswersListedIdsOnly) {
  // The host's objects are no objects of the module: the test program's module count stays.
  const std::uint32_t locks = g_moduleLockCount.load();
  auto service = refhost::Make<TwoServices>();
  EXPECT_EQ(g_moduleLockCount.load(), locks);
  void* a = nullptr;
  void* b = nullptr;
  // Id 0 asked through either interface must give one and the same address, although the two
  // interface pointers differ.
  ASSERT_EQ(static_cast<ISecondService*>(service.get())->QueryInterface(0, &a), yzo::eOk);
  ASSERT_EQ(static_cast<IFirstService*>(service.get())->QueryInterface(0, &b), yzo::eOk);
  EXPECT_EQ(a, b);
  static_cast<yzo::IObject*>(a)->Release();
  static_cast<yzo::IObject*>(b)->Release();
  void* out = &out;
  EXPECT_EQ(service->QueryInterface(kOther, &out), yzo::eNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(service->RefCount(), 1u);
}

TEST(WeakReferenceTest, AnswersTheServiceUntilItIsGone) {
  bool destroyed = false;
  auto service = refhost::Make<TwoServices>(&destroyed);
  refhost::Ref<yzo::IObject> weak;
  ASSERT_EQ(service->QueryInterface(yzo::kWeakReferenceIid, weak.put_void()), yzo::eOk);
  EXPECT_EQ(service->RefCount(), 1u);  // a weak reference holds no reference on the service

  void* out = nullptr;
  ASSERT_EQ(weak->QueryInterface(ISecondService::iid, &out), yzo::eOk);
  EXPECT_EQ(out, static_cast<ISecondService*>(service.get()));
  static_cast<ISecondService*>(out)->Release();

  // The test still holds its reference, so the object stays alive while the weak reference already
  // refuses to answer.
  service->MarkGone();
  out = &out;
  EXPECT_NE(weak->QueryInterface(ISecondService::iid, &out), yzo::eOk);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(destroyed);

  auto other = refhost::Make<TwoServices>(&destroyed);
  ASSERT_EQ(other->QueryInterface(yzo::kWeakReferenceIid, weak.put_void()), yzo::eOk);
  // Drops the last reference on the second object while weak is still held. The first service is
  // alive, so the flag can come from this object alone.
  other.reset();
  EXPECT_TRUE(destroyed);
  out = &out;
  EXPECT_NE(weak->QueryInterface(IFirstService::iid, &out), yzo::eOk);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
