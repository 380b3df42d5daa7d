#pragma once
// The platform message dispatcher: handlers added and removed at any time per legacy message
// class, on any legacy object or on the dispatcher's default object, with a result policy; one
// legacy receiver per (object, policy). Stop ends every dispatch for good.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "contracts/varnel_abi.h"
#include "yzo/result.h"

namespace product_platform {

class IMessageDispatcher {
 public:
  // One message as its handlers get it.
  struct Message {
    std::uint32_t msgClass;
    std::uint32_t msgId;
    VarnelObject object;
    VarnelObject context;
    VarnelObject receivePoint;
    void* buffer;
    varnel::msg_size_t size;  // varnel::kSerializableSize when the buffer is a cSerializable record
  };
  using Handler = std::function<int(Message&)>;

  // Policy 1: the first handler result that is negative or 1 ends the dispatch and is its answer
  // (registered with flags 1). Any other policy runs every handler and answers 0.
  static constexpr std::uint32_t kPolicyFirstFailure = 1;
  // Where Subscribe subscribes: the target object, the default object, or both.
  static constexpr std::uint32_t kKindTarget = 0;
  static constexpr std::uint32_t kKindDefault = 1;
  static constexpr std::uint32_t kKindBoth = 2;

  // The handlers one Subscribe connected; ending it (UnsubscribeAll) disconnects them and
  // unregisters the classes left without handlers.
  class Subscription;

  virtual ~IMessageDispatcher() = default;
  // Connects handler for msgClass; a handler whose owner is gone is no longer called (owner may be
  // empty). out holds what was connected even when a later object of the call fails. Throws
  // yzo::InvalidArgumentException for a kind out of range and yzo::RuntimeError when a receiver
  // cannot be made or the class cannot be registered.
  virtual void Subscribe(std::unique_ptr<Subscription>& out, VarnelObject target, std::uint32_t policy,
                         std::uint32_t kind, std::uint32_t msgClass, Handler handler, std::shared_ptr<void> owner) = 0;
  // Lets no handler run any more: waits for the dispatches running on other threads, then
  // disconnects every handler and unregisters every class. From inside one of the dispatcher's
  // handlers it cannot wait for itself: it stops new dispatches and answers 0x8000006a.
  virtual yzo::result_t Stop() = 0;
};

class IMessageDispatcher::Subscription {
 public:
  struct Element;
  Subscription() noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();
  void Add(Element element);

 private:
  std::unique_ptr<std::vector<Element>> m_elements;
};

// A dispatcher whose default object is defaultObject, owned by the caller.
std::unique_ptr<IMessageDispatcher> CreateMessageDispatcher(VarnelObject defaultObject);
// Disconnects every handler of the subscription, unregisters the classes left without handlers
// and frees the subscription.
void UnsubscribeAll(std::unique_ptr<IMessageDispatcher::Subscription>& subscription) noexcept;

}  // namespace product_platform
