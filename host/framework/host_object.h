#pragma once
// Reference counting and QueryInterface of the reference host's objects: a class lists its
// interfaces once and QueryInterface answers from the runtime's interface table (0 and each
// listed interface's id), and the framework's weak-reference id with a weak reference to the
// object. Unlike the module's objects these hold no module lock: the test programs link the
// runtime, and with it g_moduleLockCount, into themselves, and the host's services must not
// count as live objects of the module there.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "yzo/interfaces.h"
#include "yzo/object.h"

namespace refhost {

// One interface pointer holding one reference: the framework's own holder.
template <class T>
using Ref = yzo::intrusive_ptr<T>;

class WeakControl;
// A new weak-reference object over control, with one reference for the caller (weak_reference.cpp).
yzo::IObject* NewWeakReference(std::shared_ptr<WeakControl> control);
std::shared_ptr<WeakControl> NewWeakControl(yzo::IObject* target, std::atomic<std::uint32_t>* count);
// The object is going away or the service is to be seen as gone: weak references answer null.
void ClearWeakControl(WeakControl& control) noexcept;

template <class First, class... Rest>
class HostObject : public yzo::object::Ifaces<First, Rest...> {
 public:
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  std::uint32_t AddRef() override { return m_count.fetch_add(1) + 1; }
  std::uint32_t Release() override {
    const std::uint32_t count = m_count.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
  }
  yzo::result_t QueryInterface(yzo::iid_t iid, void** out) override {
    if (!out) return yzo::eInvalidArgument;
    if (iid == yzo::kWeakReferenceIid) {
      *out = NewWeakReference(m_weak);
      return *out ? yzo::eOk : yzo::eOutOfMemory;
    }
    const yzo::result_t r = yzo::QueryFromTable(this, iid, out);
    if (yzo::Failed(r)) *out = nullptr;
    return r;
  }

  // References held on the object now (tests check that callers gave theirs back).
  std::uint32_t RefCount() const noexcept { return m_count.load(); }
  // The service counts as gone for its weak references from now on; the object itself lives on.
  void MarkGone() noexcept { ClearWeakControl(*m_weak); }

 protected:
  HostObject() : m_weak(NewWeakControl(static_cast<First*>(this), &m_count)) {}
  virtual ~HostObject() { ClearWeakControl(*m_weak); }

 private:
  std::atomic<std::uint32_t> m_count{0};
  std::shared_ptr<WeakControl> m_weak;
};

// A new host object held by its first reference.
template <class T, class... Args>
Ref<T> Make(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace refhost
