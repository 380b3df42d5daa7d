#pragma once
// The host's product-state controller (0xa212344d): a set of state ids, read through locked
// readers that each hold the set as it was when they were made. Tests make it go away
// (MarkGone) while the object lives on.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "contracts/product_state_reader.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ProductStateController final : public HostObject<product_platform::product_states::IProductStateController> {
 public:
  enum class Operation { kCreateReader, kGetStatesSet, kIsStateSet };

  void SetStates(std::set<std::uint32_t> states);
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // Readers made so far, and those still alive.
  std::uint32_t ReadersMade() const noexcept { return m_made.load(); }
  std::uint32_t ReadersAlive() const noexcept { return m_alive.load(); }

  yzo::result_t CreateNewLockedReader(product_platform::product_states::IProductStateReader** reader) override;

 private:
  class Reader;
  mutable std::mutex m_mutex;
  std::set<std::uint32_t> m_states;
  FailurePoints<Operation> m_failures;
  std::atomic<std::uint32_t> m_made{0};
  std::atomic<std::uint32_t> m_alive{0};
};

}  // namespace refhost
