#pragma once
// product::facade::tray::PasswordProtectionStateImpl: whether password protection is on and its
// state word, read from the legacy "Product" profile when built and whenever that profile's
// settings change, and announced to every subscriber when either changes.
#include <cstdint>

#include "contracts/password_protection.h"
#include "contracts/varnel_abi.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade::tray {

class PasswordProtectionStateImpl
    : public yzo::object::Combine<
          yzo::object::Ifaces<IPasswordProtectionStateController, IPasswordProtectionStateProvider,
                              IPasswordProtectionStateEvents>,
          yzo::EventDispatcher2<IPasswordProtectionStateEventsSubscription, IPasswordProtectionStateEvents>>,
      private yzo::ComponentServices {
 public:
  // Takes its services and the task manager, subscribes to the profile messages and reads the
  // profile once; a failure of any of it ends the construction.
  explicit PasswordProtectionStateImpl(yzo::IServiceLocator* locator);

  yzo::result_t Refresh() override;
  yzo::result_t GetEnabled(bool* enabled) override;
  // Passed on to every subscriber; the component raises its events through these.
  yzo::result_t OnActivated() override;
  yzo::result_t OnInactivated() override;
  yzo::result_t OnStateChanged(const std::uint32_t& state) override;

 private:
  using MsgData = varnel_helpers::varnel_msg_subscriber::MsgData;

  yzo::result_t GetState(std::uint32_t* state);
  yzo::result_t SetEnabled(bool enabled);
  yzo::result_t SetState(const std::uint32_t& state);
  yzo::result_t UpdateState();
  // A legacy error code for the legacy runtime.
  int ProfileMsgReceive(const MsgData& message);

  IPasswordProtectionStateEvents* Events() noexcept { return this; }

  // Kept for the object's life; legacy handles are not reference-counted and never closed.
  VarnelObject m_taskManager = nullptr;
  yzo::CriticalSection m_enabledLock;
  bool m_enabled = false;
  yzo::CriticalSection m_stateLock;
  std::uint32_t m_state = 0;
  // Last, so that it goes first: no message arrives once the rest starts to go.
  yzo::intrusive_ptr<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber> m_subscriber;
};

}  // namespace product::facade::tray
