/*
 * Turns a weak reference into a strong one only while the target's count is above zero.
 * WeakReference objects share a WeakControl that holds plain pointers to the target and its count.
 * QueryInterface borrows a reference through Lock, and Clear cuts the link for all of them.
 */
#include "host/framework/weak_reference.h"

#include <new>

namespace refhost {

yzo::IObject* WeakControl::Lock() noexcept {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_target) return nullptr;
  // A count that already reached zero belongs to an object in its destructor: never revive it.
  std::uint32_t count = m_count->load();
  // A failed exchange reloads count, so the zero test runs again: a count of 2 becomes 3, but one
  // that drops to 0 meanwhile gives null.
  do {
    if (count == 0) return nullptr;
  } while (!m_count->compare_exchange_weak(count, count + 1));
  return m_target;
}

void WeakControl::Clear() noexcept {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_target = nullptr;
}

yzo::result_t WeakReference::QueryInterface(yzo::iid_t iid, void** out) {
  if (!out) return yzo::eInvalidArgument;
  if (iid == 0 || iid == yzo::kWeakReferenceIid) {
    AddRef();
    *out = static_cast<yzo::IObject*>(this);
    return yzo::eOk;
  }
  yzo::IObject* target = m_control->Lock();
  if (!target) {
    *out = nullptr;
    return yzo::eNoInterface;
  }
  // The borrowed reference keeps the target alive during the query and is given back whatever the
  // result.
  const yzo::result_t r = target->QueryInterface(iid, out);
  target->Release();
  return r;
}

yzo::IObject* NewWeakReference(std::shared_ptr<WeakControl> control) {
  auto* weak = new (std::nothrow) WeakReference(std::move(control));
  if (weak) weak->AddRef();
  return weak;
}

std::shared_ptr<WeakControl> NewWeakControl(yzo::IObject* target, std::atomic<std::uint32_t>* count) {
  return std::make_shared<WeakControl>(target, count);
}

void ClearWeakControl(WeakControl& control) noexcept { control.Clear(); }

}  // namespace refhost
