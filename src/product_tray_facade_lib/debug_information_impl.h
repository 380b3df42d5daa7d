#pragma once
// product::facade::tray::DebugInformationImpl: whether the product writes crash dumps, read from
// the product's application settings when built and whenever the legacy "Product" profile's
// settings change, and announced to every subscriber when it changes.
#include "contracts/debug_information.h"
#include "contracts/product_settings_service.h"
#include "contracts/varnel_abi.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade::tray {

class DebugInformationImpl
    : public yzo::object::Combine<yzo::object::Ifaces<IDebugInformationController, IDebugInformationEvents>,
                                  yzo::EventDispatcher2<IDebugInformationEventsSubscription, IDebugInformationEvents>>,
      private yzo::ComponentServices {
 public:
  // Takes its services and the task manager, subscribes to the profile messages and reads the
  // flag once; a failure of any of it ends the construction.
  explicit DebugInformationImpl(yzo::IServiceLocator* locator);

  yzo::result_t Refresh() override;
  // Passed on to every subscriber; the component raises its event through it.
  yzo::result_t OnChangedDumpWriting(const bool& enabled) override;

  // The dump-writing group of the application settings that the settings service holds: no
  // service, a failed read, no record (0x80000071) or a record of another type throw.
  static ApplicationSettings::DumpWriting GetDumpWritingSettings(yzo::IServiceLocator* locator);

 private:
  using MsgData = varnel_helpers::varnel_msg_subscriber::MsgData;

  bool GetEnabledDumpWriting();
  void SetEnabledDumpWriting(bool enabled);
  void UpdateData();
  // A legacy error code for the legacy runtime.
  int ProfileMsgReceive(const MsgData& message);

  IDebugInformationEvents* Events() noexcept { return this; }

  // Kept for the object's life; legacy handles are not reference-counted and never closed.
  VarnelObject m_taskManager = nullptr;
  yzo::CriticalSection m_flagLock;
  bool m_enabled = false;
  // Last, so that it goes first: no message arrives once the rest starts to go.
  yzo::intrusive_ptr<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber> m_subscriber;
};

}  // namespace product::facade::tray
