#pragma once
// product::facade::InterfaceDisplayModeProvider: the simplified mode of the product's interface
// and whether the interface is displayed at all, read from the legacy "Product" settings at start
// and again on each settings message of that profile; changes are announced to the subscribers,
// and an interface that stops being displayed has the product restart it.
#include <cstdint>

#include "contracts/interface_display_mode.h"
#include "contracts/varnel_abi.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade {

class InterfaceDisplayModeProvider
    : public yzo::object::Combine<
          yzo::object::Ifaces<tray::ISimplifiedModeController, tray::ISimplifiedModeEvents>,
          yzo::EventDispatcher2<tray::ISimplifiedModeEventsSubscription, tray::ISimplifiedModeEvents>,
          yzo::EventDispatcher2<IInterfaceDisplayEventsSubscription, IInterfaceDisplayEvents>>,
      private yzo::ComponentServices {
 public:
  // Takes the task manager, subscribes to the legacy profile messages and reads both switches,
  // which start from the values first read without an announcement.
  explicit InterfaceDisplayModeProvider(yzo::IServiceLocator* locator);
  // The legacy subscriber goes first: no handler runs afterwards.
  ~InterfaceDisplayModeProvider();

  yzo::result_t Refresh() override;
  yzo::result_t GetCurrentState(bool* enabled) override;
  // Passed on to every simplified-mode subscriber; the provider raises its events through these.
  yzo::result_t OnActivated() override;
  yzo::result_t OnInactivated() override;

 private:
  using SimplifiedModeDispatcher =
      yzo::EventDispatcher2<tray::ISimplifiedModeEventsSubscription, tray::ISimplifiedModeEvents>;
  using DisplayDispatcher = yzo::EventDispatcher2<IInterfaceDisplayEventsSubscription, IInterfaceDisplayEvents>;

  // Reads the "Product" settings; announce is false only for the first read.
  void UpdateState(bool announce);
  yzo::result_t SetEnabled(bool value, bool announce);
  yzo::result_t SetDisplay(bool value, bool announce);
  bool GetEnabled();
  yzo::result_t OnShowInterface();
  int ProfileMsgReceive(const varnel_helpers::varnel_msg_subscriber::MsgData& message);

  VarnelObject m_taskManager = nullptr;
  yzo::CriticalSection m_enabledLock;
  yzo::CriticalSection m_displayLock;
  bool m_enabled = false;
  bool m_display = true;
  yzo::intrusive_ptr<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber> m_subscriber;
};

}  // namespace product::facade
