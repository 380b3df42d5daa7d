/*
 * Routes messages of the varnel runtime to subscribed handlers until it is stopped. Subscribing
 * finds or makes one receiver per pair of object and policy, and the receiver keeps one boost
 * signal per message class. The runtime calls ReceiveProc, which passes the stop state shared by
 * dispatcher and receivers and runs the class's signal, whose combiner applies the policy. Stop
 * closes that gate, waits for counted messages to finish and disconnects the handlers; nothing
 * opens it again. Dropping a subscription disconnects its own handlers and unregisters the classes
 * left without any.
 */
#include "platform/message_dispatcher.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include <boost/signals2.hpp>

#include "platform/security_context.h"
#include "platform/varnel_root.h"
#include "yzo/boundary.h"
#include "yzo/exception.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product_platform {

namespace {

using Message = IMessageDispatcher::Message;

constexpr const char* kSource = "message_dispatcher";
// Dispatched at once, whatever the stop state.
constexpr std::uint32_t kExemptClass = 0xa4094ca0;
constexpr std::uint32_t kExemptId = 0x3e82504e;
constexpr yzo::result_t kStopFromHandler = 0x8000006a;

// Shared by a dispatcher and its receivers.
struct StopState {
  std::atomic<std::uint32_t> inFlight{0};
  std::atomic<std::uint32_t> stopping{0};
};

// The stop states whose handlers run on this thread now, innermost first: a list of the scopes on
// the thread's stack. The thread-local head is a plain pointer; a thread-local object with a
// destructor would be torn down by the run time after its storage is gone.
class DispatchingScope {
 public:
  explicit DispatchingScope(const StopState* state) noexcept : m_state(state), m_outer(t_innermost) {
    t_innermost = this;
  }
  DispatchingScope(const DispatchingScope&) = delete;
  DispatchingScope& operator=(const DispatchingScope&) = delete;
  ~DispatchingScope() { t_innermost = m_outer; }

  // Searches the whole list, not just the innermost scope: a handler of dispatcher A may set off a
  // message of dispatcher B on the same thread, and a Stop of A from B's handler must still find
  // A's scope.
  static bool IsDispatching(const StopState* state) noexcept {
    for (const DispatchingScope* scope = t_innermost; scope; scope = scope->m_outer)
      if (scope->m_state == state) return true;
    return false;
  }

 private:
  static thread_local const DispatchingScope* t_innermost;
  const StopState* m_state;
  const DispatchingScope* m_outer;
};

thread_local const DispatchingScope* DispatchingScope::t_innermost = nullptr;

// Runs the handlers of one class by the receiver's policy; handler exceptions stay inside.
struct PolicyCombiner {
  using result_type = int;
  std::uint32_t policy = 0;

  template <class It>
  int operator()(It first, It last) const {
    if (policy == IMessageDispatcher::kPolicyFirstFailure) {
      for (; first != last; ++first) {
        try {
          const int r = *first;
          // With handlers returning 0, 2, 1 and 0, the third ends the run with 1 and the fourth is
          // not called; the 2 is passed over like a 0.
          if (r < 0 || r == 1) return r;
        } catch (...) {
          return static_cast<int>(yzo::CurrentExceptionToResult());
        }
      }
      return 0;
    }
    for (; first != last; ++first) {
      // The dereference is what calls the handler. Its result is dropped, and an exception ends
      // that handler alone, so the rest still run.
      try {
        *first;
      } catch (...) {
      }
    }
    return 0;
  }
};

using Signal = boost::signals2::signal<int(Message&), PolicyCombiner>;

class MessageReceiver {
 public:
  // A receiver with count 1 for the caller; throws yzo::RuntimeError when the legacy receiver
  // cannot be made.
  static MessageReceiver* Create(VarnelObject object, std::uint32_t policy, std::shared_ptr<StopState> stop) {
    auto* receiver = new MessageReceiver(object, policy, std::move(stop));
    try {
      receiver->CreateLegacyReceiver();
    } catch (...) {
      receiver->Release();
      throw;
    }
    return receiver;
  }

  std::uint32_t AddRef() noexcept { return m_refs.fetch_add(1) + 1; }
  std::uint32_t Release() noexcept {
    const std::uint32_t count = m_refs.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
  }
  // A reference for a message in flight; false once the receiver is going away.
  bool TryAddRef() noexcept {
    // A plain AddRef could raise a count of 0 back to 1 while the destructor runs. A failed
    // exchange reloads count, so the zero test is made again each round.
    std::uint32_t count = m_refs.load();
    while (count != 0)
      if (m_refs.compare_exchange_weak(count, count + 1)) return true;
    return false;
  }

  // Connects handler at the end of the class's signal, registering the class with the legacy
  // runtime for the first handler.
  boost::signals2::connection Connect(std::uint32_t msgClass, const IMessageDispatcher::Handler& handler,
                                      const std::shared_ptr<void>& owner) {
    // The lock covers the empty test, the registration and the connect; otherwise
    // UnregisterIdleClasses on another thread could erase the class between them.
    const yzo::CriticalSectionGuard guard(m_lock);
    std::shared_ptr<Signal>& signal = m_classes[msgClass];
    if (!signal) signal = std::make_shared<Signal>(PolicyCombiner{m_policy});
    if (signal->empty()) {
      varnel::CommonPart* receiver = varnel::Common(m_legacy.get());
      const std::uint32_t flags = m_policy == IMessageDispatcher::kPolicyFirstFailure ? 1 : 0;
      const varnel::result_t r = receiver->table->RegisterMsgHandler(receiver, msgClass, flags, m_object, 0, 0, 0, 0);
      if (varnel::Failed(r)) throw yzo::RuntimeError(kSource, 189, "Failed to register message handler");
    }
    Signal::slot_type slot(handler);
    // The slot holds owner weakly: boost locks it for the length of a call, and skips the slot
    // once the owner is gone.
    if (owner) slot.track_foreign(std::weak_ptr<void>(owner));
    return signal->connect(slot);
  }

  void UnregisterIdleClasses() noexcept {
    const yzo::CriticalSectionGuard guard(m_lock);
    UnregisterIdleLocked();
  }

  void DisconnectAll() noexcept {
    const yzo::CriticalSectionGuard guard(m_lock);
    for (auto& [msgClass, signal] : m_classes) signal->disconnect_all_slots();
    UnregisterIdleLocked();
  }

  static varnel::result_t __cdecl ReceiveProc(VarnelObject legacy, std::uint32_t msgClass, std::uint32_t msgId,
                                              VarnelObject object, VarnelObject context, VarnelObject receivePoint,
                                              void* buffer, varnel::msg_size_t size) {
    void* client =
        legacy ? varnel::CommonOps(legacy).PropGetPtr(varnel::Common(legacy), varnel::kPropClientContext) : nullptr;
    if (!client) return yzo::eUnexpected;
    auto* self = static_cast<MessageReceiver*>(client);
    if (!self->TryAddRef()) return 0;
    // attach takes over the reference TryAddRef made, so the receiver outlives this call even if a
    // handler drops the last other one.
    const yzo::intrusive_ptr<MessageReceiver> hold = yzo::intrusive_ptr<MessageReceiver>::attach(self);
    Message message{msgClass, msgId, object, context, receivePoint, buffer, size};
    StopState& stop = *self->m_stop;
    // Opened before the exempt test, so that a Stop from an exempt message's handler is recognised
    // too. Such a message is not counted, and Stop does not wait for it.
    const DispatchingScope dispatching(&stop);
    if (msgClass == kExemptClass && msgId == kExemptId) return self->Dispatch(message);
    // Counting comes before reading stopping, while Stop writes stopping before it reads the
    // count. So either this thread sees the stop and skips the handlers, or Stop sees the count
    // and waits. Dispatch is noexcept, so the decrement is reached.
    stop.inFlight.fetch_add(1);
    const varnel::result_t result = stop.stopping.load() ? 0 : self->Dispatch(message);
    stop.inFlight.fetch_sub(1);
    return result;
  }

 private:
  MessageReceiver(VarnelObject object, std::uint32_t policy, std::shared_ptr<StopState> stop) noexcept
      : m_object(object), m_policy(policy), m_stop(std::move(stop)) {}
  // The legacy receiver goes before anything a late message could reach.
  ~MessageReceiver() { m_legacy.reset(); }

  void CreateLegacyReceiver() {
    const auto fail = [] { return yzo::RuntimeError(kSource, 144, "Failed to create message receiver"); };
    if (!g_root) throw fail();
    const varnel::CommonTable& ops = varnel::CommonOps(g_root);
    VarnelObject created = nullptr;
    if (varnel::Failed(ops.ObjectCreate(varnel::Common(g_root), &created, varnel::kReceiverIid, 0, 0)) || !created)
      throw fail();
    m_legacy.reset(created);
    varnel::CommonPart* legacy = varnel::Common(m_legacy.get());
    // ReceiveProc gets back to this object only through the client context, so it is set before
    // the legacy object is completed.
    if (varnel::Failed(ops.PropSetPtr(legacy, varnel::kPropClientContext, this)) ||
        varnel::Failed(ops.PropSetPtr(legacy, varnel::kPropReceiveProc, reinterpret_cast<void*>(&ReceiveProc))) ||
        varnel::Failed(ops.ObjectCreateDone(legacy)))
      throw fail();
  }

  // The caller holds m_lock. A class without connected handlers leaves the runtime first and then
  // the map.
  void UnregisterIdleLocked() noexcept {
    for (auto it = m_classes.begin(); it != m_classes.end();) {
      if (!it->second->empty()) {
        ++it;
        continue;
      }
      varnel::CommonPart* receiver = varnel::Common(m_legacy.get());
      receiver->table->UnregisterMsgHandler(receiver, it->first, m_object);
      it = m_classes.erase(it);
    }
  }

  varnel::result_t Dispatch(Message& message) noexcept {
    // The copy keeps the signal alive once the lock is released, even if the class is erased
    // meanwhile. Handlers run without the lock, so a slow one does not hold up other threads that
    // subscribe.
    std::shared_ptr<Signal> signal;
    {
      const yzo::CriticalSectionGuard guard(m_lock);
      const auto it = m_classes.find(message.msgClass);
      if (it == m_classes.end()) return 0;
      signal = it->second;
    }
    return yzo::CallWithBoundary(nullptr, nullptr, [&] {
      const ScopedRevertToSelf scope;
      return static_cast<varnel::result_t>((*signal)(message));
    });
  }

  std::atomic<std::uint32_t> m_refs{1};
  yzo::CriticalSection m_lock;
  VarnelObject m_object;
  std::uint32_t m_policy;
  varnel::unique_message_receiver m_legacy;
  std::map<std::uint32_t, std::shared_ptr<Signal>> m_classes;
  std::shared_ptr<StopState> m_stop;
};

using ReceiverRef = yzo::intrusive_ptr<MessageReceiver>;

}  // namespace

// One connection of a subscription. The reference keeps the receiver, and through it the stop
// state, alive for the clean-up even when the dispatcher is destroyed first.
struct IMessageDispatcher::Subscription::Element {
  ReceiverRef receiver;
  boost::signals2::connection connection;
};

namespace {

class MessageDispatcher final : public IMessageDispatcher {
 public:
  explicit MessageDispatcher(VarnelObject defaultObject)
      : m_defaultObject(defaultObject), m_stop(std::make_shared<StopState>()) {}
  ~MessageDispatcher() override {
    // From inside a handler Stop cannot wait; the handlers go nevertheless.
    if (yzo::Failed(Stop())) DisconnectAll();
  }

  void Subscribe(std::unique_ptr<Subscription>& out, VarnelObject target, std::uint32_t policy, std::uint32_t kind,
                 std::uint32_t msgClass, Handler handler, std::shared_ptr<void> owner) override {
    // An earlier subscription in out ends here, before anything new is connected. If the second
    // connect throws, out still holds the first connection.
    out = std::make_unique<Subscription>();
    if (kind > kKindBoth) throw yzo::InvalidArgumentException(kSource, 377, "Invalid message type");
    const VarnelObject objects[2] = {kind == kKindDefault ? m_defaultObject : target, m_defaultObject};
    for (std::uint32_t i = 0; i < (kind == kKindBoth ? 2u : 1u); ++i) {
      ReceiverRef receiver = ReceiverFor(objects[i], policy);
      boost::signals2::connection connection = receiver->Connect(msgClass, handler, owner);
      out->Add({std::move(receiver), std::move(connection)});
    }
  }

  yzo::result_t Stop() override {
    // Set before the handler test, so a refused Stop also holds back later messages.
    m_stop->stopping.exchange(1);
    // A counted message stays in inFlight until its handler returns, so a handler that waited here
    // would wait for itself.
    if (DispatchingScope::IsDispatching(m_stop.get())) return kStopFromHandler;
    while (m_stop->inFlight.load() != 0) ::SwitchToThread();
    DisconnectAll();
    return yzo::eOk;
  }

 private:
  ReceiverRef ReceiverFor(VarnelObject object, std::uint32_t policy) {
    // The lock spans lookup and creation, so two threads asking for the same pair get one
    // receiver.
    const yzo::CriticalSectionGuard guard(m_lock);
    const std::pair<std::uintptr_t, std::uint32_t> key{reinterpret_cast<std::uintptr_t>(object), policy};
    if (const auto it = m_receivers.find(key); it != m_receivers.end()) return it->second;
    // attach takes over the count of 1 from Create. The map adds its own reference and keeps the
    // receiver until the dispatcher is destroyed, even with no subscription left.
    ReceiverRef receiver = ReceiverRef::attach(MessageReceiver::Create(object, policy, m_stop));
    m_receivers.emplace(key, receiver);
    return receiver;
  }

  void DisconnectAll() noexcept {
    const yzo::CriticalSectionGuard guard(m_lock);
    // Lock order is dispatcher first, then receiver; no receiver method takes the dispatcher's
    // lock.
    for (auto& [key, receiver] : m_receivers) receiver->DisconnectAll();
  }

  VarnelObject m_defaultObject;
  yzo::CriticalSection m_lock;
  std::map<std::pair<std::uintptr_t, std::uint32_t>, ReceiverRef> m_receivers;
  std::shared_ptr<StopState> m_stop;
};

}  // namespace

IMessageDispatcher::Subscription::Subscription() noexcept = default;

IMessageDispatcher::Subscription::~Subscription() {
  if (!m_elements) return;
  for (Element& element : *m_elements) {
    // Disconnecting comes first, since only a class with an empty signal is unregistered. It does
    // not wait for a handler already running on another thread.
    element.connection.disconnect();
    element.receiver->UnregisterIdleClasses();
  }
}

void IMessageDispatcher::Subscription::Add(Element element) {
  if (!m_elements) m_elements = std::make_unique<std::vector<Element>>();
  m_elements->push_back(std::move(element));
}

std::unique_ptr<IMessageDispatcher> CreateMessageDispatcher(VarnelObject defaultObject) {
  return std::make_unique<MessageDispatcher>(defaultObject);
}

// Disconnects at once through the destructor and leaves the pointer null; a pointer that is null
// already stays so.
void UnsubscribeAll(std::unique_ptr<IMessageDispatcher::Subscription>& subscription) noexcept { subscription.reset(); }

}  // namespace product_platform
