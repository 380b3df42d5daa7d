#pragma once
// The host's object skip service (IObjectSkipService, 0x90913381): the objects it knows by id and
// which of them were skipped. Skipping a known object answers 0, skipping it again 1 (already
// skipped), an object it does not know 0x8000004c.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "contracts/object_skipper.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ObjectSkipService final : public HostObject<IObjectSkipService> {
 public:
  void AddObject(std::uint32_t objectId);
  bool IsSkipped(std::uint32_t objectId) const;
  // The ids asked for, in order.
  std::vector<std::uint32_t> Asked() const;
  // SkipObject: a failing call answers the code and skips nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t SkipObject(std::uint32_t objectId) override;

 private:
  ~ObjectSkipService() override = default;

  mutable std::mutex m_mutex;
  std::map<std::uint32_t, bool> m_objects;  // id -> skipped
  std::vector<std::uint32_t> m_asked;
  FailurePoint m_failures;
};

}  // namespace refhost
