/*
 * Maps interface ids to held objects and answers GetInterface from that map, unless a failure or
 * mode set for the id overrides it. One mutex guards the services, modes and call log. References
 * are dropped and QueryInterface is called outside it, so a service can call back in without
 * deadlock.
 */
#include "host/framework/service_locator.h"

#include <algorithm>
#include <new>

namespace refhost {

ServiceLocator::~ServiceLocator() = default;

void ServiceLocator::Register(yzo::iid_t iid, yzo::IObject* object) {
  Ref<yzo::IObject> held(object);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_services[iid].swap(held);
    // A mode left in place would go on hiding the new object, since GetInterface looks at modes
    // before services.
    m_modes.erase(iid);
  }
  m_failures[iid].Stop();
  // held now owns the earlier registration and releases it outside the lock.
}

void ServiceLocator::Unregister(yzo::iid_t iid) {
  Ref<yzo::IObject> held;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_services.find(iid);
    // An unknown id is a no-op. A mode set for the id stays in force either way.
    if (it == m_services.end()) return;
    held.swap(it->second);
    m_services.erase(it);
  }
  // Released outside the lock: a service's destructor may call the locator.
}

// The registration stays in m_services, merely hidden, so Normal brings the object back without
// another Register.
void ServiceLocator::Absent(yzo::iid_t iid) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_modes[iid] = Mode::kAbsent;
}

void ServiceLocator::SucceedWithNull(yzo::iid_t iid) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_modes[iid] = Mode::kSucceedWithNull;
}

void ServiceLocator::Normal(yzo::iid_t iid) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modes.erase(iid);
  }
  m_failures[iid].Stop();
}

void ServiceLocator::Clear() {
  std::map<yzo::iid_t, Ref<yzo::IObject>> services;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    services.swap(m_services);
    m_modes.clear();
  }
  m_failures.Stop();
  // Released outside the lock: a service's destructor may call the locator.
}

std::vector<yzo::iid_t> ServiceLocator::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

std::size_t ServiceLocator::CallCount(yzo::iid_t iid) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), iid));
}

void ServiceLocator::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

yzo::result_t ServiceLocator::GetInterface(yzo::iid_t iid, std::uint32_t reserved, void** out) {
  if (!out) return yzo::eInvalidArgument;
  Ref<yzo::IObject> service;
  try {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Logged ahead of the checks, so CallCount includes calls that are then refused or made to
    // fail.
    m_calls.push_back(iid);
    if (reserved != 0) {
      *out = nullptr;
      return yzo::eInvalidArgument;
    }
    if (const yzo::result_t failure = m_failures[iid].Check()) return failure;
    const auto mode = m_modes.find(iid);
    if (mode != m_modes.end()) {
      *out = nullptr;
      // SucceedWithNull reports eOk with a null *out, even when a service is registered.
      return mode->second == Mode::kAbsent ? kNotRegistered : yzo::eOk;
    }
    const auto it = m_services.find(iid);
    if (it == m_services.end()) {
      *out = nullptr;
      return kNotRegistered;
    }
    // This second reference keeps the object alive through QueryInterface if another thread
    // unregisters it meanwhile.
    service = it->second;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
  // Asked outside the lock: the object may call back into the locator.
  return service->QueryInterface(iid, out);
}

}  // namespace refhost
