/*
 * Keeps a linked list of the deliveries in progress on each thread, to tell whether the current
 * thread is already delivering a given index of a dispatcher.
 */
#include "yzo/event_dispatcher.h"

namespace yzo::detail {

ActiveDelivery*& CurrentThreadDeliveries() noexcept {
  static thread_local ActiveDelivery* deliveries = nullptr;
  return deliveries;
}

bool IsDeliveringOnCurrentThread(const void* dispatcher, std::uint32_t index) noexcept {
  for (const ActiveDelivery* d = CurrentThreadDeliveries(); d; d = d->outer)
    if (d->dispatcher == dispatcher && d->index == index) return true;
  return false;
}

}  // namespace yzo::detail
