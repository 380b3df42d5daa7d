#pragma once
// The component object model: reference-counted objects answering interfaces by 32-bit id,
// per-class factories, the module lock and the holders that take services from the locator.
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "yzo/allocator.h"
#include "yzo/boundary.h"
#include "yzo/exception.h"
#include "yzo/interfaces.h"

// Live factories and objects of the module; yzoCanUnloadModule answers from it.
extern std::atomic<std::uint32_t> g_moduleLockCount;

namespace yzo {

// Holds one count of g_moduleLockCount from construction to destruction.
class ObjectModuleAutoLock {
 public:
  ObjectModuleAutoLock() noexcept : m_counter(&g_moduleLockCount) { m_counter->fetch_add(1); }
  ObjectModuleAutoLock(const ObjectModuleAutoLock&) noexcept : ObjectModuleAutoLock() {}
  ObjectModuleAutoLock& operator=(const ObjectModuleAutoLock&) noexcept { return *this; }
  ~ObjectModuleAutoLock() { m_counter->fetch_sub(1); }

 private:
  std::atomic<std::uint32_t>* m_counter;
};

template <class X>
class ObjectModuleAutoLockTyped : public ObjectModuleAutoLock {};

// One interface pointer holding one reference.
template <class T>
class intrusive_ptr {
 public:
  intrusive_ptr() noexcept = default;
  intrusive_ptr(std::nullptr_t) noexcept {}
  // Takes a new reference on p.
  intrusive_ptr(T* p) noexcept : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  intrusive_ptr(const intrusive_ptr& other) noexcept : intrusive_ptr(other.m_p) {}
  intrusive_ptr(intrusive_ptr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  intrusive_ptr(intrusive_ptr<U> other) noexcept : m_p(other.detach()) {}
  ~intrusive_ptr() {
    if (m_p) m_p->Release();
  }
  intrusive_ptr& operator=(intrusive_ptr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }

  // Adopts a reference that the caller already owns.
  static intrusive_ptr attach(T* p) noexcept {
    intrusive_ptr r;
    r.m_p = p;
    return r;
  }
  T* detach() noexcept { return std::exchange(m_p, nullptr); }
  void reset() noexcept { intrusive_ptr().swap(*this); }
  void swap(intrusive_ptr& other) noexcept { std::swap(m_p, other.m_p); }
  T* get() const noexcept { return m_p; }
  T* operator->() const noexcept { return m_p; }
  T& operator*() const noexcept { return *m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }
  // Releases what is held and gives the address for an out parameter of T's type.
  T** put() noexcept {
    reset();
    return &m_p;
  }
  // The same for an out parameter that takes any interface (GetInterface, QueryInterface).
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  friend bool operator==(const intrusive_ptr& a, const intrusive_ptr& b) noexcept { return a.m_p == b.m_p; }

 private:
  T* m_p = nullptr;
};

// Asks an object for another of its interfaces; null when it has none.
template <class I>
intrusive_ptr<I> QueryAs(IObject* object) noexcept {
  void* out = nullptr;
  if (!object || Failed(object->QueryInterface(I::iid, &out)) || !out) return {};
  return intrusive_ptr<I>::attach(static_cast<I*>(out));
}

// The service with I's id from the locator into service (emptied first), with one reference:
// 0, or the locator's failure, which leaves service empty. A locator that answers success without
// an object has not handed out the service: 0x80000001.
template <class I>
result_t TryGetInterface(IServiceLocator* locator, intrusive_ptr<I>& service) noexcept {
  service.reset();
  void* out = nullptr;
  const result_t r = locator ? locator->GetInterface(I::iid, 0, &out) : eInvalidArgument;
  if (Failed(r)) return r;
  if (!out) return eNoInterface;
  service = intrusive_ptr<I>::attach(static_cast<I*>(out));
  return eOk;
}

// The service with I's id from the locator, with one reference; a refusal throws
// GetInterfaceException with the id and the locator's result.
template <class I>
intrusive_ptr<I> GetInterface(IServiceLocator* locator) {
  intrusive_ptr<I> service;
  const result_t r = TryGetInterface(locator, service);
  if (Failed(r)) throw GetInterfaceException(I::iid, r);
  return service;
}

// As GetInterface, but a locator that answers success without an object gives an empty pointer:
// for a caller whose own check gives that case its own result.
template <class I>
intrusive_ptr<I> GetInterfaceOrNull(IServiceLocator* locator) {
  void* out = nullptr;
  const result_t r = locator ? locator->GetInterface(I::iid, 0, &out) : eInvalidArgument;
  if (Failed(r)) throw GetInterfaceException(I::iid, r);
  return intrusive_ptr<I>::attach(static_cast<I*>(out));
}

namespace object {

template <class... Ts>
struct type_list {};

template <class... Lists>
struct concat;
template <>
struct concat<> {
  using type = type_list<>;
};
template <class... A>
struct concat<type_list<A...>> {
  using type = type_list<A...>;
};
template <class... A, class... B, class... Rest>
struct concat<type_list<A...>, type_list<B...>, Rest...> {
  using type = typename concat<type_list<A..., B...>, Rest...>::type;
};

template <class B, class = void>
struct interfaces_of {
  using type = type_list<B>;
};
template <class B>
struct interfaces_of<B, std::void_t<typename B::interface_list>> {
  using type = typename B::interface_list;
};

// The interfaces a class implements, in order; the first is also its yzo::IObject.
template <class... Is>
struct Ifaces : Is... {
  using interface_list = type_list<Is...>;
};

// Interfaces and mix-ins (event dispatchers) whose interfaces join the class's table.
template <class... Bases>
struct Combine : Bases... {
  using interface_list = typename concat<typename interfaces_of<Bases>::type...>::type;
};

}  // namespace object

namespace detail {

// Linear search of an interface table: the object's address plus the interface's offset, or null.
inline void* FindInterface(void* object, iid_t iid, const iid_t* iids, const std::ptrdiff_t* offsets,
                           std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i)
    if (iids[i] == iid) return static_cast<char*>(object) + offsets[i];
  return nullptr;
}

template <class Impl, class List>
struct InterfaceTable;

template <class Impl, class First, class... Rest>
struct InterfaceTable<Impl, object::type_list<First, Rest...>> {
  static constexpr std::size_t count = 2 + sizeof...(Rest);
  static constexpr iid_t iids[count] = {0, First::iid, Rest::iid...};

  static void* Find(Impl* self, iid_t iid) noexcept {
    char* base = reinterpret_cast<char*>(self);
    const std::ptrdiff_t offsets[count] = {reinterpret_cast<char*>(static_cast<First*>(self)) - base,
                                           reinterpret_cast<char*>(static_cast<First*>(self)) - base,
                                           (reinterpret_cast<char*>(static_cast<Rest*>(self)) - base)...};
    return FindInterface(self, iid, iids, offsets, count);
  }
};

}  // namespace detail

// QueryInterface answered from the table of Impl::interface_list (0 and each listed id): on a hit
// one reference is added and out set; on a miss 0x80000001 with out left as it was.
template <class Impl>
result_t QueryFromTable(Impl* self, iid_t iid, void** out) noexcept {
  if (!out) return eInvalidArgument;
  void* found = detail::InterfaceTable<Impl, typename Impl::interface_list>::Find(self, iid);
  if (!found) return eNoInterface;
  self->AddRef();
  *out = found;
  return eOk;
}

namespace detail {

class RefCounter {
 public:
  explicit RefCounter(std::uint32_t initial) noexcept : m_count(initial) {}
  std::uint32_t Increment() noexcept { return m_count.fetch_add(1) + 1; }
  std::uint32_t Decrement() noexcept { return m_count.fetch_sub(1) - 1; }

 private:
  std::atomic<std::uint32_t> m_count;
};

// Class-level operator new and delete on the process heap.
struct ProcessHeapObject {
  static void* operator new(std::size_t size) {
    void* p = ProcessHeapAlloc(size);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ProcessHeapAlloc(size); }
  static void operator delete(void* p) noexcept { ProcessHeapFree(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { ProcessHeapFree(p); }
};

// The object shell of a component class X: the module lock, X's interfaces and members, the count.
// Born with count 1 (the creator's reference); the last Release destroys it. The lock is the first
// base, so that it is taken before X is built and given back only after X and every member of it
// (message subscribers, workers, held services) are gone.
template <class X, class Allocator = abi_v2_allocator<X>>
class ObjectImpl final : private ObjectModuleAutoLockTyped<X>, public X, public ProcessHeapObject {
 public:
  using interface_list = typename X::interface_list;

  template <class... Args>
  explicit ObjectImpl(Args&&... args) : X(std::forward<Args>(args)...) {}

  std::uint32_t AddRef() override { return m_refs.Increment(); }
  std::uint32_t Release() override {
    const std::uint32_t count = m_refs.Decrement();
    if (count == 0) delete this;
    return count;
  }
  result_t QueryInterface(iid_t iid, void** out) override { return QueryFromTable(this, iid, out); }

 private:
  RefCounter m_refs{1};
};

}  // namespace detail

namespace object {

// A component built on the stack and lent to a callee for the length of one call: AddRef and
// Release count nothing (they answer 0) and QueryInterface answers X's interface table without
// adding a reference. The callee must not keep it after the call.
template <class X>
class Scoped final : public X {
 public:
  using interface_list = typename X::interface_list;

  template <class... Args>
  explicit Scoped(Args&&... args) : X(std::forward<Args>(args)...) {}

  std::uint32_t AddRef() override { return 0; }
  std::uint32_t Release() override { return 0; }
  result_t QueryInterface(iid_t iid, void** out) override {
    if (!out) return eInvalidArgument;
    void* found = detail::InterfaceTable<Scoped, interface_list>::Find(this, iid);
    if (!found) return eNoInterface;
    *out = found;
    return eOk;
  }
};

}  // namespace object

namespace detail {

// The shell of a factory object: 12 bytes {table, count, module lock}, process heap, answering
// 0 and yzo::IObjectFactory; Derived supplies CreateInstance.
template <class Derived, class X>
class FactoryBase : public IObjectFactory, public ProcessHeapObject {
 public:
  using interface_list = object::type_list<IObjectFactory>;

  // A new factory with one reference for the caller, or null when no memory can be had.
  static IObjectFactory* Create() noexcept { return new (std::nothrow) Derived(); }

  std::uint32_t AddRef() override { return m_refs.Increment(); }
  std::uint32_t Release() override {
    const std::uint32_t count = m_refs.Decrement();
    if (count == 0) delete static_cast<Derived*>(this);
    return count;
  }
  result_t QueryInterface(iid_t iid, void** out) override { return QueryFromTable(this, iid, out); }

 protected:
  FactoryBase() noexcept = default;
  ~FactoryBase() = default;

 private:
  RefCounter m_refs{1};
  ObjectModuleAutoLockTyped<X> m_lock;
};

}  // namespace detail

// The per-class factory of the module's class table.
template <class X>
class GenericObject2Factory final : public detail::FactoryBase<GenericObject2Factory<X>, X> {
 public:
  result_t CreateInstance(IServiceLocator* locator, iid_t iid, void** out) override {
    return CallWithLocatorBoundary(locator, "Object2Factory", [&] {
      auto* object = new detail::ObjectImpl<X>(locator);
      const result_t r = object->QueryInterface(iid, out);
      object->Release();
      return r;
    });
  }

 private:
  friend class detail::FactoryBase<GenericObject2Factory<X>, X>;
  GenericObject2Factory() noexcept = default;
};

// Service strategies: what an object takes from the locator at construction and keeps.
struct NoServiceStrategy {
  explicit NoServiceStrategy(IServiceLocator*) noexcept {}
};

class TracerProvider {
 public:
  explicit TracerProvider(IServiceLocator* locator) : m_tracer(GetInterface<ITracer>(locator)) {}
  explicit TracerProvider(intrusive_ptr<ITracer> tracer) noexcept : m_tracer(std::move(tracer)) {}
  ITracer* GetTracer() const noexcept { return m_tracer.get(); }

 protected:
  intrusive_ptr<ITracer> m_tracer;
};

class AllocatorProvider {
 public:
  explicit AllocatorProvider(IServiceLocator* locator) : m_allocator(GetInterface<IAllocator>(locator)) {}
  IAllocator* GetAllocator() const noexcept { return m_allocator.get(); }

 protected:
  intrusive_ptr<IAllocator> m_allocator;
};

class ServiceLocatorProvider {
 public:
  explicit ServiceLocatorProvider(IServiceLocator* locator) noexcept : m_locator(locator) {}
  IServiceLocator* GetLocator() const noexcept { return m_locator.get(); }

 protected:
  intrusive_ptr<IServiceLocator> m_locator;
};

namespace detail {
template <class Strategy>
inline constexpr int kStrategyRank = -1;
template <>
inline constexpr int kStrategyRank<AllocatorProvider> = 0;
template <>
inline constexpr int kStrategyRank<TracerProvider> = 1;
template <>
inline constexpr int kStrategyRank<ServiceLocatorProvider> = 2;

template <class... Strategies>
constexpr bool InStrategyOrder() noexcept {
  constexpr int ranks[] = {kStrategyRank<Strategies>...};
  for (std::size_t i = 0; i < sizeof...(Strategies); ++i)
    if (ranks[i] < 0 || (i > 0 && ranks[i - 1] >= ranks[i])) return false;
  return true;
}
}  // namespace detail

// Several service strategies as one object: each is taken from the locator in the framework's
// order (allocator, tracer, locator) and released in the reverse one. A failed lookup throws
// GetInterfaceException and gives back what was taken before it.
template <class... Strategies>
class ServiceComposite : public Strategies... {
  static_assert(sizeof...(Strategies) > 0 && detail::InStrategyOrder<Strategies...>(),
                "strategies are listed once each, in the order allocator, tracer, locator");

 public:
  explicit ServiceComposite(IServiceLocator* locator) : Strategies(locator)... {}
  ServiceComposite(const ServiceComposite&) = delete;
  ServiceComposite& operator=(const ServiceComposite&) = delete;
};

// What most components keep from their locator.
using ComponentServices = ServiceComposite<AllocatorProvider, TracerProvider, ServiceLocatorProvider>;

namespace detail {
// A root that is an interface, or a mix-in of interfaces, heads the object's interface table; a
// service strategy has no place in it.
template <class Root>
inline constexpr bool kRootIsInterface = std::is_base_of_v<IObject, Root>;
}  // namespace detail

// The root of an object made directly rather than by a factory: Root (the object's first
// interface or mix-in, or the service strategy whose services the object keeps), then the
// reference count, which starts at 0, and the module lock held while the object lives. The count
// is run by the object's own AddRef and Release through InternalAddRef and InternalRelease.
template <class Root>
class ObjectRootEx : public Root, public detail::ProcessHeapObject {
 public:
  // The count after the increment.
  std::uint32_t InternalAddRef() noexcept { return m_refs.Increment(); }
  // The count after the decrement; at 0 the object is destroyed (its virtual destructor, which
  // gives the module lock back) and its memory freed.
  std::uint32_t InternalRelease() noexcept {
    const std::uint32_t count = m_refs.Decrement();
    if (count == 0) delete this;
    return count;
  }

 protected:
  // Root is built from args (a strategy from the locator) before the module lock is taken.
  template <class... Args>
  explicit ObjectRootEx(Args&&... args) : Root(std::forward<Args>(args)...) {}
  virtual ~ObjectRootEx() = default;

 private:
  detail::RefCounter m_refs{0};
  ObjectModuleAutoLock m_lock;
};

// Base of small reference-counted objects made directly rather than by a factory: on
// ObjectRootEx of First, then the other interfaces and mix-ins. First is the object's first
// interface (or mix-in), or a service strategy built from the constructor's arguments. The count
// starts at 0: the first holder's AddRef makes it 1 and the last Release deletes the object.
// QueryInterface answers 0 and the ids of the interfaces; any other id 0x80000001, out untouched.
template <class First, class... Rest>
class SimpleObjectBase : public ObjectRootEx<First>, public object::Combine<Rest...> {
 public:
  using interface_list =
      typename object::concat<std::conditional_t<detail::kRootIsInterface<First>,
                                                 typename object::interfaces_of<First>::type, object::type_list<>>,
                              typename object::Combine<Rest...>::interface_list>::type;

  std::uint32_t AddRef() override { return this->InternalAddRef(); }
  std::uint32_t Release() override { return this->InternalRelease(); }
  result_t QueryInterface(iid_t iid, void** out) override { return QueryFromTable(this, iid, out); }

 protected:
  template <class... Args>
  explicit SimpleObjectBase(Args&&... args) : ObjectRootEx<First>(std::forward<Args>(args)...) {}
};

// Makes a SimpleObjectBase object and hands it to its first holder.
template <class T, class... Args>
intrusive_ptr<T> MakeSimpleObject(Args&&... args) {
  return intrusive_ptr<T>(new T(std::forward<Args>(args)...));
}

// A fixed list of services taken from the locator at construction, released last first.
template <class... Is>
class ServiceProvider {
 public:
  explicit ServiceProvider(IServiceLocator* locator) {
    std::size_t i = 0;
    ((m_services[i++] = GetInterface<Is>(locator)), ...);
  }
  ServiceProvider(const ServiceProvider&) = delete;
  ServiceProvider& operator=(const ServiceProvider&) = delete;

  template <class I>
  I* Get() const noexcept {
    return static_cast<I*>(m_services[IndexOf<I, Is...>()].get());
  }

 private:
  template <class I, class First, class... Rest>
  static constexpr std::size_t IndexOf() {
    if constexpr (std::is_same_v<I, First>)
      return 0;
    else
      return 1 + IndexOf<I, Rest...>();
  }

  // An array is destroyed from its last element back: the services go last first.
  intrusive_ptr<IObject> m_services[sizeof...(Is)];
};

// One required service taken from the locator at construction.
template <class I>
class InterfaceProvider {
 public:
  explicit InterfaceProvider(IServiceLocator* locator) : m_service(GetInterface<I>(locator)) {}
  I* Get() const noexcept { return m_service.get(); }

 private:
  intrusive_ptr<I> m_service;
};

// A weak reference to a service: holds the service's weak-reference object.
template <class I>
class weak_ref {
 public:
  weak_ref() noexcept = default;
  explicit weak_ref(I* service) noexcept {
    if (service) {
      void* out = nullptr;
      if (Succeeded(service->QueryInterface(kWeakReferenceIid, &out)) && out)
        m_weak = intrusive_ptr<IObject>::attach(static_cast<IObject*>(out));
    }
  }
  // A strong reference while the service lives, null once it is gone.
  intrusive_ptr<I> TryLock() const noexcept {
    if (!m_weak) return {};
    return QueryAs<I>(m_weak.get());
  }
  explicit operator bool() const noexcept { return static_cast<bool>(m_weak); }

 private:
  intrusive_ptr<IObject> m_weak;
};

// Creation policies of the older objects: where their memory comes from.
template <class X, class Policy>
class Object;

// SimpleObjectFactory: the process heap.
struct SimpleObjectFactory {
  static intrusive_ptr<IAllocator> GetAllocator(IServiceLocator*) noexcept { return {}; }
  // A new object with one reference for the caller; an exception of the construction is traced
  // through the locator's tracer and returned as its result.
  template <class X>
  static result_t CreateInstance(IServiceLocator* locator, Object<X, SimpleObjectFactory>** out) noexcept;
};
// LocatorObjectFactory: the locator's yzo::IAllocator.
struct LocatorObjectFactory {
  static intrusive_ptr<IAllocator> GetAllocator(IServiceLocator* locator) { return GetInterface<IAllocator>(locator); }
};

// An older object: X constructed with the locator, placed by its creation policy. Its
// QueryInterface answers 0 and X's own ids, and sets out to null for any other id. As in
// ObjectImpl, the module lock outlives X.
template <class X, class Policy>
class Object final : private ObjectModuleAutoLockTyped<X>, public X {
 public:
  using interface_list = typename X::interface_list;

  // Makes the object with count 1 and the module lock taken.
  static Object* Create(IServiceLocator* locator) {
    intrusive_ptr<IAllocator> allocator = Policy::GetAllocator(locator);
    const abi_v1_allocator memory(allocator.get());
    void* block = memory.allocate(sizeof(Object));
    try {
      return new (block) Object(locator, std::move(allocator));
    } catch (...) {
      memory.deallocate(block);
      throw;
    }
  }

  std::uint32_t AddRef() override { return m_refs.Increment(); }
  std::uint32_t Release() override {
    const std::uint32_t count = m_refs.Decrement();
    if (count == 0) {
      // The destructor releases the object's own allocator reference; keep one for the free.
      const abi_v1_allocator memory(m_allocator.get());
      this->~Object();
      memory.deallocate(this);
    }
    return count;
  }
  result_t QueryInterface(iid_t iid, void** out) override {
    if (!out) return eInvalidArgument;
    const result_t r = QueryFromTable(this, iid, out);
    if (Failed(r)) *out = nullptr;
    return r;
  }

 private:
  Object(IServiceLocator* locator, intrusive_ptr<IAllocator> allocator)
      : X(locator), m_allocator(std::move(allocator)), m_locator(locator) {}
  ~Object() = default;

  intrusive_ptr<IAllocator> m_allocator;
  intrusive_ptr<IServiceLocator> m_locator;
  detail::RefCounter m_refs{1};
};

// The context of a failed construction of an object or factory made directly: the sub-factories'
// factories, SimpleObjectFactory::CreateInstance and the registry monitor's factory. The older
// objects' CreateInstance uses kObjectConstructionContext, the same text without the blank.
inline constexpr char kConstructionContext[] = "Exception during object construction: ";

template <class X>
result_t SimpleObjectFactory::CreateInstance(IServiceLocator* locator, Object<X, SimpleObjectFactory>** out) noexcept {
  if (!out) return eInvalidArgument;
  *out = nullptr;
  return CallWithLocatorBoundary(locator, kConstructionContext,
                                 [&] { *out = Object<X, SimpleObjectFactory>::Create(locator); });
}

namespace detail {
template <class X>
concept HasInitialize = requires(X& x) {
  { x.Initialize() } -> std::convertible_to<result_t>;
};
// A creation policy that makes, asks and hands out the whole object itself.
template <class Policy, class X>
concept CreatesInstances = requires(IServiceLocator* locator, iid_t iid, void** out) {
  { Policy::template CreateInstance<X>(locator, iid, out) } -> std::same_as<result_t>;
};
}  // namespace detail

inline constexpr char kSimpleObjectCreationContext[] = "Can't create object";

// SimpleObjectCreator: the creation policy of objects on SimpleObjectBase that are built with a
// plain constructor taking the locator (they take their services themselves). The object is
// built on the process heap, held while it is asked for iid and then let go, so that a miss
// destroys it again; a failing QueryInterface gives its result, any other 0. An exception of the
// construction is traced with the locator's tracer under "Can't create object" and returned as
// its result; without a locator it is only converted.
struct SimpleObjectCreator {
  template <class X>
  static result_t CreateInstance(IServiceLocator* locator, iid_t iid, void** out) noexcept {
    try {
      const intrusive_ptr<X> held(new X(locator));
      const result_t r = held->QueryInterface(iid, out);
      return Failed(r) ? r : eOk;
    } catch (...) {
      return locator ? ExceptionToResultWithLocator(locator, kSimpleObjectCreationContext) : CurrentExceptionToResult();
    }
  }
};

inline constexpr char kObjectConstructionContext[] = "Exception during object construction:";

// The factory of older objects: the same shell, making its objects through their creation policy
// and running their initialization step; a policy that makes whole objects (SimpleObjectCreator)
// answers CreateInstance itself.
template <class X, class Policy = LocatorObjectFactory, const char* Context = kObjectConstructionContext>
class GenericObjectFactory final : public detail::FactoryBase<GenericObjectFactory<X, Policy, Context>, X> {
 public:
  result_t CreateInstance(IServiceLocator* locator, iid_t iid, void** out) override {
    if constexpr (detail::CreatesInstances<Policy, X>) {
      return Policy::template CreateInstance<X>(locator, iid, out);
    } else {
      return CallWithLocatorBoundary(locator, Context, [&] {
        auto* object = Object<X, Policy>::Create(locator);
        if constexpr (detail::HasInitialize<X>) {
          const result_t r = object->Initialize();
          if (Failed(r)) {
            object->Release();
            return r;
          }
        }
        const result_t r = object->QueryInterface(iid, out);
        object->Release();
        return r;
      });
    }
  }

 private:
  friend class detail::FactoryBase<GenericObjectFactory<X, Policy, Context>, X>;
  GenericObjectFactory() noexcept = default;
};

}  // namespace yzo
