#pragma once
// The host's service locator: hands out registered objects by interface id. Each id can be told
// to be absent, to answer success without an object, or to fail through its failure point, so
// that callers' failure paths can be reached; every call is recorded.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ServiceLocator final : public HostObject<yzo::IServiceLocator> {
 public:
  // What an id answers when nothing is registered for it.
  static constexpr yzo::result_t kNotRegistered = yzo::eNotFound;

  // Hands out object (asked by QueryInterface for the id) from now on; takes one reference.
  // Replaces an earlier registration and puts the id back to normal answering, as Normal does.
  void Register(yzo::iid_t iid, yzo::IObject* object);
  void Unregister(yzo::iid_t iid);
  // The id answers kNotRegistered with a null out pointer, as if nothing were registered.
  void Absent(yzo::iid_t iid);
  // The id answers 0 with a null out pointer.
  void SucceedWithNull(yzo::iid_t iid);
  // The id answers from its registration again: neither of the modes above, its point stopped.
  void Normal(yzo::iid_t iid);
  // Drops every registration (breaking cycles with objects that hold the locator) and every mode,
  // and stops every point.
  void Clear();

  // GetInterface per id (with a valid reserved value): a failing call answers the code and leaves
  // the out pointer as the caller had it. Failures come before the modes above.
  FailurePoints<yzo::iid_t>& failures() noexcept { return m_failures; }

  // The ids asked for, in order.
  std::vector<yzo::iid_t> Calls() const;
  std::size_t CallCount(yzo::iid_t iid) const;
  void ClearCalls();

  // A reserved value other than 0 answers 0x80000046.
  yzo::result_t GetInterface(yzo::iid_t iid, std::uint32_t reserved, void** out) override;

 private:
  enum class Mode { kAbsent, kSucceedWithNull };

  ~ServiceLocator() override;

  mutable std::mutex m_mutex;
  std::map<yzo::iid_t, Ref<yzo::IObject>> m_services;
  std::map<yzo::iid_t, Mode> m_modes;
  std::vector<yzo::iid_t> m_calls;
  FailurePoints<yzo::iid_t> m_failures;
};

}  // namespace refhost
