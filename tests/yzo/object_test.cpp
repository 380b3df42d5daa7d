/*
 * Checks the life of reference-counted objects: how factories make them, how QueryInterface
 * answers, and when objects, services and the module lock are given back. A fixture registers a
 * tracer and an allocator with a locator, and constructors draw on these. Most tests note the
 * global lock count first, run a creation or a failure, and then expect the same count again,
 * along with no live objects. The sample classes differ in how they are built: from an Object2
 * factory, in scope, as simple objects, or in the locator's allocator.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "host/framework/host_allocator.h"
#include "host/framework/service_locator.h"
#include "host/framework/tracer.h"
#include "yzo/check.h"
#include "yzo/object.h"

namespace {

struct IFoo : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0f000001;
  virtual int Foo() = 0;
};
struct IBar : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0f000002;
  virtual int Bar() = 0;
};

// Counts the living objects of the sample classes that report to it. Tests compare it with 0, so
// an object left behind by one test would also fail later ones.
int g_alive = 0;
// Written by LockProbe's destructor and read once the object is gone, when its members can no
// longer be asked.
std::uint32_t g_lockAtLastMember = 0;

// Notes the module lock count when it goes.
struct LockProbe {
  ~LockProbe() { g_lockAtLastMember = g_moduleLockCount.load(); }
};

class Component : public yzo::object::Ifaces<IFoo, IBar> {
 public:
  // m_tracer is built before the body runs, so if the tracer is missing the count is not raised;
  // the destructor does not run then either, and the two stay in balance.
  explicit Component(yzo::IServiceLocator* locator) : m_tracer(locator) { ++g_alive; }
  ~Component() { --g_alive; }
  int Foo() override { return 1; }
  int Bar() override { return 2; }

 private:
  LockProbe m_probe;  // the first member: destroyed after every other one
  yzo::TracerProvider m_tracer;
};

// Has no constructor taking a locator, so it can be created in scope without services.
class Plain : public yzo::object::Ifaces<IFoo, IBar> {
 public:
  int Foo() override { return 3; }
  int Bar() override { return 4; }
};

class FailingComponent : public yzo::object::Ifaces<IFoo> {
 public:
  // Fails on each construction. The name and number given here are what the trace later shows as
  // component(7).
  explicit FailingComponent(yzo::IServiceLocator*) { YZO_CHECK_RESULT_AT("component", 7, yzo::result_t{0x80000046}); }
  int Foo() override { return 0; }
};

class ObjectModel : public ::testing::Test {
 protected:
  void SetUp() override {
    m_locator->Register(yzo::ITracer::iid, m_tracer.get());
    m_locator->Register(yzo::IAllocator::iid, m_allocator.get());
  }
  void TearDown() override { m_locator->Clear(); }

  // attach takes over the reference that Create returns. The factory holds a module lock of its
  // own, so tests that count only the lock of the created object read their starting value after
  // this call.
  yzo::intrusive_ptr<yzo::IObjectFactory> Factory() {
    return yzo::intrusive_ptr<yzo::IObjectFactory>::attach(yzo::GenericObject2Factory<Component>::Create());
  }

  refhost::Ref<refhost::ServiceLocator> m_locator = refhost::Make<refhost::ServiceLocator>();
  refhost::Ref<refhost::Tracer> m_tracer = refhost::Make<refhost::Tracer>();
  refhost::Ref<refhost::Allocator> m_allocator = refhost::Make<refhost::Allocator>();
};

TEST_F(ObjectModel, InterfacesShareOneIdentity) {
  auto factory = Factory();
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  yzo::intrusive_ptr<IFoo> foo;
  ASSERT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, foo.put_void()), 0u);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore + 1);
  // Takes a second reference through the other interface; foo and bar now keep the same object
  // alive.
  auto bar = yzo::QueryAs<IBar>(foo.get());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->Bar(), 2);
  // Two interface bases have two addresses, so comparing these pointers does not tell whether they
  // belong to one object. Asking each for id 0 does: both answers are the first interface, IFoo.
  EXPECT_NE(static_cast<void*>(bar.get()), static_cast<void*>(foo.get()));

  void* viaFoo = nullptr;
  void* viaBar = nullptr;
  ASSERT_EQ(foo->QueryInterface(0, &viaFoo), 0u);
  ASSERT_EQ(bar->QueryInterface(0, &viaBar), 0u);
  EXPECT_EQ(viaFoo, viaBar);
  EXPECT_EQ(viaFoo, static_cast<void*>(foo.get()));
  // Each of the two queries added a reference, and the object would outlive the resets below if
  // they were kept.
  static_cast<yzo::IObject*>(viaFoo)->Release();
  static_cast<yzo::IObject*>(viaBar)->Release();

  // A miss must leave the out pointer alone, which only a value other than null can show.
  void* untouched = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(foo->QueryInterface(0x0f000003, &untouched), yzo::eNoInterface);
  EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1234));

  // bar still holds the object here; it goes with the second reset.
  foo.reset();
  bar.reset();
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);
}

// put() is typed for interface out parameters and put_void() serves the id-taking ones; both let go
// of what the pointer held before the callee writes.
TEST_F(ObjectModel, OutParametersReleaseWhatIsHeld) {
  static_assert(std::is_same_v<decltype(std::declval<yzo::intrusive_ptr<IFoo>&>().put()), IFoo**>);
  static_assert(std::is_same_v<decltype(std::declval<yzo::intrusive_ptr<IFoo>&>().put_void()), void**>);
  const int before = g_alive;
  auto factory = Factory();
  yzo::intrusive_ptr<IFoo> foo;
  ASSERT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, foo.put_void()), 0u);
  EXPECT_EQ(g_alive, before + 1);
  // Asking for the slot already releases the held object, so the live count falls although nothing
  // has been written.
  IFoo** slot = foo.put();
  EXPECT_EQ(g_alive, before);
  EXPECT_EQ(*slot, nullptr);
  ASSERT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, foo.put_void()), 0u);
  EXPECT_EQ(foo->Foo(), 1);
  // put_void gives the same address as put did and releases again, this time the object made just
  // above.
  EXPECT_EQ(static_cast<void*>(foo.put_void()), static_cast<void*>(slot));
  EXPECT_EQ(g_alive, before);
}

TEST_F(ObjectModel, ModuleLockIsGivenBackAfterTheLastMember) {
  auto factory = Factory();
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  yzo::intrusive_ptr<IFoo> foo;
  ASSERT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, foo.put_void()), 0u);
  foo.reset();
  // The probe is the last member to go and still sees lockBefore + 1, so the lock is given back
  // only after the members are destroyed.
  EXPECT_EQ(g_lockAtLastMember, lockBefore + 1);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);
}

TEST(ScopedObject, CountsNothingAndAnswersItsTableWithoutAReference) {
  yzo::object::Scoped<Plain> object;
  // References are not counted, so the object lives as long as its scope, and pointers queried
  // from it need no Release but must not be used after that.
  EXPECT_EQ(object.AddRef(), 0u);
  EXPECT_EQ(object.Release(), 0u);
  void* out = nullptr;
  ASSERT_EQ(object.QueryInterface(IBar::iid, &out), 0u);
  EXPECT_EQ(out, static_cast<void*>(static_cast<IBar*>(&object)));
  EXPECT_EQ(static_cast<IBar*>(out)->Bar(), 4);
  // Id 0 stands for the identity of the object and gives the first interface in the list, IFoo.
  ASSERT_EQ(object.QueryInterface(0, &out), 0u);
  EXPECT_EQ(out, static_cast<void*>(static_cast<IFoo*>(&object)));
  EXPECT_EQ(object.QueryInterface(0x0f000009, &out), yzo::eNoInterface);
}

TEST_F(ObjectModel, FactoryAnswersOnlyItsInterfaces) {
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  auto factory = Factory();
  // The factory counts towards the module lock just as the objects do.
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore + 1);
  for (yzo::iid_t iid : {yzo::iid_t{0}, yzo::IObjectFactory::iid}) {
    void* out = nullptr;
    ASSERT_EQ(factory->QueryInterface(iid, &out), 0u);
    EXPECT_EQ(out, static_cast<void*>(factory.get()));
    static_cast<yzo::IObject*>(out)->Release();
  }
  // A miss leaves out as it was: a sentinel tells that from setting it to null.
  void* const sentinel = reinterpret_cast<void*>(0x1234);
  void* out = sentinel;
  EXPECT_EQ(factory->QueryInterface(IFoo::iid, &out), yzo::eNoInterface);
  EXPECT_EQ(out, sentinel);
  factory.reset();
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);
}

TEST_F(ObjectModel, CreateInstanceWithUnknownIidLeavesNothing) {
  auto factory = Factory();
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  void* const sentinel = reinterpret_cast<void*>(0x1234);
  void* out = sentinel;
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), 0x0f000009, &out), yzo::eNoInterface);
  EXPECT_EQ(out, sentinel);
  // Whether or not an object was built on the way to the failed query, none may remain and the
  // lock must be back.
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);
}

TEST_F(ObjectModel, MissingServiceFailsCreationWithLocatorResult) {
  auto factory = Factory();
  // The locator still has the tracer but refuses it with this result, which must reach the caller
  // unchanged instead of a general failure code.
  m_locator->failures()[yzo::ITracer::iid].FailAll(0x8000004c);
  void* out = nullptr;
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, &out), 0x8000004cu);
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);
}

TEST_F(ObjectModel, ConstructorFailureIsTracedAtTheBoundary) {
  auto factory =
      yzo::intrusive_ptr<yzo::IObjectFactory>::attach(yzo::GenericObject2Factory<FailingComponent>::Create());
  void* out = nullptr;
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, &out), 0x80000046u);
  // One line, made of the context Object2Factory directly followed by the exception's text, with
  // no separator between them.
  const auto lines = m_tracer->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 300u);
  EXPECT_EQ(lines[0].text,
            "Object2FactoryCheckResultFailedException - 0x80000046 (Invalid argument). At component(7) ");
}

struct ISimple : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0f000010;
};

// Reports its end through a flag owned by the caller, which has to outlive the object.
class Simple : public yzo::SimpleObjectBase<ISimple> {
 public:
  explicit Simple(bool* destroyed) : m_destroyed(destroyed) {}
  ~Simple() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

TEST(SimpleObject, LivesFromFirstAddRefToLastRelease) {
  bool destroyed = false;
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  // Born with a count of 0, so the first reference has to be added by hand, unlike objects from a
  // factory.
  auto* raw = new Simple(&destroyed);
  EXPECT_EQ(raw->AddRef(), 1u);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore + 1);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(raw->QueryInterface(IFoo::iid, &out), yzo::eNoInterface);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
  // Raises the count to 2; the two releases below bring it to 1 and then to 0, which deletes the
  // object, so raw must not be used afterwards.
  ASSERT_EQ(raw->QueryInterface(ISimple::iid, &out), 0u);
  EXPECT_EQ(raw->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);
}

// On a service strategy as its root: the tracer is taken at construction and is no interface of
// the object.
class TracedSimple : public yzo::SimpleObjectBase<yzo::TracerProvider, IFoo, IBar> {
 public:
  // The root takes the tracer before this body runs, so a throwing root leaves the live count
  // alone.
  explicit TracedSimple(yzo::IServiceLocator* locator) : SimpleObjectBase(locator) { ++g_alive; }
  ~TracedSimple() override { --g_alive; }
  int Foo() override { return 4; }
  int Bar() override { return 5; }
};
// The first template argument selects the root in both cases, whether it is a service strategy or
// an ordinary interface.
static_assert(std::is_base_of_v<yzo::ObjectRootEx<yzo::TracerProvider>, TracedSimple>);
static_assert(std::is_base_of_v<yzo::ObjectRootEx<ISimple>, Simple>);

TEST_F(ObjectModel, SimpleObjectOnAStrategyRootKeepsItsServices) {
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  const std::uint32_t tracerRefs = m_tracer->RefCount();
  auto* raw = new TracedSimple(m_locator.get());
  // The object holds one reference on the tracer for its whole life; the last Release gives it
  // back.
  EXPECT_EQ(m_tracer->RefCount(), tracerRefs + 1);
  EXPECT_EQ(raw->GetTracer(), m_tracer.get());
  EXPECT_EQ(raw->AddRef(), 1u);  // born with count 0
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore + 1);
  for (const yzo::iid_t iid : {yzo::iid_t{0}, IFoo::iid, IBar::iid}) {
    void* out = nullptr;
    ASSERT_EQ(raw->QueryInterface(iid, &out), 0u) << iid;
    // Id 0 and IFoo share the first interface's address, while IBar has its own base within the
    // object.
    const void* expected =
        iid == IBar::iid ? static_cast<void*>(static_cast<IBar*>(raw)) : static_cast<void*>(static_cast<IFoo*>(raw));
    EXPECT_EQ(out, expected);
    static_cast<yzo::IObject*>(out)->Release();
  }
  void* out = reinterpret_cast<void*>(0x1);
  // The tracer can be reached by GetTracer but is not in the interface table, so a query for it
  // misses and leaves out untouched.
  EXPECT_EQ(raw->QueryInterface(yzo::ITracer::iid, &out), yzo::eNoInterface);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(m_tracer->RefCount(), tracerRefs);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);

  // A strategy that cannot take its service leaves no object and no module lock behind.
  m_locator->Absent(yzo::ITracer::iid);
  // The exception leaves the constructor directly, since no factory stands in between to turn it
  // into a result.
  EXPECT_THROW(TracedSimple{m_locator.get()}, yzo::GetInterfaceException);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);
}

// Simple objects of a factory (SimpleObjectCreator): a plain constructor that takes the locator.
class Created : public yzo::SimpleObjectBase<IFoo, IBar> {
 public:
  explicit Created(yzo::IServiceLocator* locator) {
    // Checked before the tracer is fetched and the object counted, so a forced failure leaves
    // nothing to undo.
    if (s_fail) YZO_CHECK_RESULT_AT("created", 9, s_fail);
    m_tracer = yzo::GetInterface<yzo::ITracer>(locator);
    ++g_alive;
  }
  ~Created() override { --g_alive; }
  int Foo() override { return 6; }
  int Bar() override { return 7; }
  // Shared by all objects of the class, so a test that sets it has to put back 0.
  static inline yzo::result_t s_fail = 0;

 private:
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
};

TEST_F(ObjectModel, SimpleObjectCreatorMakesAsksAndLetsGo) {
  auto factory = yzo::intrusive_ptr<yzo::IObjectFactory>::attach(
      yzo::GenericObjectFactory<Created, yzo::SimpleObjectCreator>::Create());
  const std::uint32_t lockBefore = g_moduleLockCount.load();
  yzo::intrusive_ptr<IBar> bar;
  ASSERT_EQ(factory->CreateInstance(m_locator.get(), IBar::iid, bar.put_void()), 0u);
  EXPECT_EQ(bar->Bar(), 7);
  // 2 after adding one means the factory kept no reference for itself.
  EXPECT_EQ(bar->AddRef(), 2u);  // the caller holds the only reference
  bar->Release();
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore + 1);
  bar.reset();
  EXPECT_EQ(g_alive, 0);

  // A miss destroys the object again and leaves out as it was.
  void* const sentinel = reinterpret_cast<void*>(0x1234);
  void* out = sentinel;
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), 0x0f000009, &out), yzo::eNoInterface);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);

  // A failed construction is traced under the creator's context, or only converted without a locator.
  Created::s_fail = 0x8000006b;
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, &out), 0x8000006bu);
  ASSERT_EQ(m_tracer->Lines().size(), 1u);
  // rfind from position 0 tests for a prefix: the creator's context must open the line, followed
  // at once by the exception's text.
  EXPECT_EQ(m_tracer->Lines()[0].text.rfind("Can't create objectCheckResultFailedException", 0), 0u)
      << m_tracer->Lines()[0].text;
  // With no locator there is no tracer to find; the result is the same and the number of lines
  // does not grow.
  EXPECT_EQ(factory->CreateInstance(nullptr, IFoo::iid, &out), 0x8000006bu);
  EXPECT_EQ(m_tracer->Lines().size(), 1u);
  Created::s_fail = 0;
  // With s_fail back at 0 the constructor gets as far as asking for the tracer, and it is the
  // locator's own result that comes back.
  m_locator->Absent(yzo::ITracer::iid);
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, &out), refhost::ServiceLocator::kNotRegistered);
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(g_moduleLockCount.load(), lockBefore);
}

class Older : public yzo::object::Ifaces<IFoo> {
 public:
  explicit Older(yzo::IServiceLocator*) {}
  // Runs as a second step after construction and reports failure by its result instead of an
  // exception.
  yzo::result_t Initialize() { return s_initResult; }
  int Foo() override { return 3; }
  static inline yzo::result_t s_initResult = 0;
};

TEST_F(ObjectModel, OlderObjectsLiveInTheLocatorsAllocator) {
  auto factory = yzo::intrusive_ptr<yzo::IObjectFactory>::attach(
      yzo::GenericObjectFactory<Older, yzo::LocatorObjectFactory>::Create());
  const auto blocksBefore = m_allocator->LiveBlocks();
  yzo::intrusive_ptr<IFoo> foo;
  ASSERT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, foo.put_void()), 0u);
  // The object takes exactly one block, from the allocator registered with the locator and not
  // from the general heap.
  EXPECT_EQ(m_allocator->LiveBlocks(), blocksBefore + 1);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(foo->QueryInterface(IBar::iid, &out), yzo::eNoInterface);
  // Unlike the objects above, this kind sets the out pointer to null on a miss.
  EXPECT_EQ(out, nullptr);
  foo.reset();
  EXPECT_EQ(m_allocator->LiveBlocks(), blocksBefore);

  // The object is already built when Initialize fails, so it has to be destroyed and its block
  // returned before the result is passed on.
  Older::s_initResult = 0x8000006b;
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, foo.put_void()), 0x8000006bu);
  EXPECT_FALSE(foo);
  EXPECT_EQ(m_allocator->LiveBlocks(), blocksBefore);
  Older::s_initResult = 0;

  // Now the block itself is refused, before there is an object to construct.
  m_allocator->failures().FailAll();
  EXPECT_EQ(factory->CreateInstance(m_locator.get(), IFoo::iid, foo.put_void()), yzo::eOutOfMemory);
  m_allocator->failures().Stop();
}

TEST_F(ObjectModel, WeakReferenceFollowsTheServiceLife) {
  auto tracer = refhost::Make<refhost::Tracer>();
  yzo::weak_ref<yzo::ITracer> weak(tracer.get());
  EXPECT_TRUE(weak.TryLock());
  // The test still holds its reference, so the lock fails because the service is marked as gone,
  // not because its memory was freed.
  tracer->MarkGone();
  EXPECT_FALSE(weak.TryLock());
}

TEST_F(ObjectModel, ServiceCompositeTakesAllocatorThenTracerAndGivesBackOnFailure) {
  const auto tracerRefs = m_tracer->RefCount();
  const auto allocatorRefs = m_allocator->RefCount();
  const auto locatorRefs = m_locator->RefCount();
  {
    const yzo::ComponentServices services(m_locator.get());
    // The locator records the ids it is asked for; their order is part of what is checked,
    // allocator first.
    EXPECT_EQ(m_locator->Calls(), (std::vector<yzo::iid_t>{yzo::IAllocator::iid, yzo::ITracer::iid}));
    EXPECT_EQ(services.GetAllocator(), m_allocator.get());
    EXPECT_EQ(services.GetTracer(), m_tracer.get());
    EXPECT_EQ(services.GetLocator(), m_locator.get());
    // The composite keeps a reference on the locator too, which has to be back when the scope
    // ends.
    EXPECT_EQ(m_locator->RefCount(), locatorRefs + 1);
  }
  EXPECT_EQ(m_tracer->RefCount(), tracerRefs);
  EXPECT_EQ(m_allocator->RefCount(), allocatorRefs);
  EXPECT_EQ(m_locator->RefCount(), locatorRefs);

  // The allocator is asked for before the tracer, so it is already held when the tracer turns out
  // to be missing; the exception must not leave that reference behind, nor the one on the locator.
  m_locator->Absent(yzo::ITracer::iid);
  try {
    const yzo::ComponentServices services(m_locator.get());
    FAIL();
  } catch (const yzo::GetInterfaceException& e) {
    // The exception names the service that could not be had, not the first one asked for.
    EXPECT_EQ(e.GetIid(), yzo::ITracer::iid);
  }
  EXPECT_EQ(m_allocator->RefCount(), allocatorRefs);
  EXPECT_EQ(m_locator->RefCount(), locatorRefs);
}

TEST_F(ObjectModel, ServiceProviderReleasesWhatItTook) {
  const auto tracerRefs = m_tracer->RefCount();
  {
    yzo::ServiceProvider<yzo::ITracer, yzo::IAllocator> services(m_locator.get());
    EXPECT_EQ(services.Get<yzo::ITracer>(), m_tracer.get());
    EXPECT_EQ(m_tracer->RefCount(), tracerRefs + 1);
  }
  EXPECT_EQ(m_tracer->RefCount(), tracerRefs);
  // The locator reports success but hands out null. That counts as a missing interface, so the
  // constructor throws with eNoInterface, and the tracer's count has to be unchanged afterwards.
  m_locator->SucceedWithNull(yzo::IAllocator::iid);
  try {
    yzo::ServiceProvider<yzo::ITracer, yzo::IAllocator> services(m_locator.get());
    FAIL();
  } catch (const yzo::GetInterfaceException& e) {
    EXPECT_EQ(e.GetResult(), yzo::eNoInterface);
  }
  EXPECT_EQ(m_tracer->RefCount(), tracerRefs);
}

}  // namespace
