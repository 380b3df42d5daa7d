/*
 * Hands out readers over a set of state numbers. A reader gets its own copy of the set when it is
 * made, so SetStates affects only readers created afterwards. Readers point back to the controller
 * for its failure points and for the count of readers alive. Failure points are asked before the
 * null checks, so an injected code wins over eInvalidArgument.
 */
#include "host/product/product_state_controller.h"

#include <new>

namespace refhost {

class ProductStateController::Reader final : public HostObject<product_platform::product_states::IProductStateReader> {
 public:
  Reader(ProductStateController& owner, std::set<std::uint32_t> states) : m_owner(owner), m_states(std::move(states)) {
    ++m_owner.m_alive;
  }
  ~Reader() override { --m_owner.m_alive; }

  yzo::result_t GetStatesSet(yzo::types::vector_t<std::uint32_t>* states) override {
    if (const yzo::result_t failure = m_owner.m_failures[Operation::kGetStatesSet].Check()) return failure;
    if (!states) return yzo::eInvalidArgument;
    try {
      // Old content is dropped first, so the caller ends up with exactly the set, in ascending
      // order.
      states->clear();
      for (const std::uint32_t s : m_states) states->push_back(s);
      return yzo::eOk;
    } catch (const std::bad_alloc&) {
      return yzo::eOutOfMemory;
    }
  }
  yzo::result_t IsStateSet(std::uint32_t state, bool* isSet) override {
    if (const yzo::result_t failure = m_owner.m_failures[Operation::kIsStateSet].Check()) return failure;
    if (!isSet) return yzo::eInvalidArgument;
    *isSet = m_states.count(state) != 0;
    return yzo::eOk;
  }

 private:
  // The controller outlives its readers in every test.
  ProductStateController& m_owner;
  // Never changes after construction, so the lookups need no lock.
  const std::set<std::uint32_t> m_states;
};

void ProductStateController::SetStates(std::set<std::uint32_t> states) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_states = std::move(states);
}

yzo::result_t ProductStateController::CreateNewLockedReader(
    product_platform::product_states::IProductStateReader** reader) {
  if (const yzo::result_t failure = m_failures[Operation::kCreateReader].Check()) return failure;
  if (!reader) return yzo::eInvalidArgument;
  // Covers the copy of m_states into the reader, which SetStates could otherwise replace midway.
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_made;
  *reader = Make<Reader>(*this, m_states).detach();
  return yzo::eOk;
}

}  // namespace refhost
