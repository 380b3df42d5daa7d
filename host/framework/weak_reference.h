#pragma once
// The framework's weak-reference object as the host hands it out for QueryInterface(0x093b54f2):
// QueryInterface with a service id gives a strong reference to the service while it lives and
// null once it is gone (destroyed, or marked gone with HostObject::MarkGone).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "host/framework/host_object.h"

namespace refhost {

class WeakControl {
 public:
  WeakControl(yzo::IObject* target, std::atomic<std::uint32_t>* count) noexcept : m_target(target), m_count(count) {}

  // The target with one added reference, or null when it is gone or already dying.
  yzo::IObject* Lock() noexcept;
  void Clear() noexcept;

 private:
  std::mutex m_mutex;
  yzo::IObject* m_target;
  std::atomic<std::uint32_t>* m_count;
};

class WeakReference final : public HostObject<yzo::IObject> {
 public:
  explicit WeakReference(std::shared_ptr<WeakControl> control) noexcept : m_control(std::move(control)) {}

  // 0 and 0x093b54f2 give the weak reference itself; any other id is asked of the live service.
  yzo::result_t QueryInterface(yzo::iid_t iid, void** out) override;

 private:
  std::shared_ptr<WeakControl> m_control;
};

}  // namespace refhost
