#pragma once
// The tray's dump-writing setting (offered by the module): whether the product writes crash
// dumps, with change events to every session.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include "yzo/interfaces.h"

namespace product::facade::tray {

struct IDebugInformationController : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x030842b3;
  // slot 3: raises the current flag again.
  virtual yzo::result_t Refresh() = 0;
};

struct IDebugInformationEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3ea9b87c;
  // slot 3
  virtual yzo::result_t OnChangedDumpWriting(const bool& enabled) = 0;
};

struct IDebugInformationEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xcc41d6c3;
  // slots 3 and 4
  virtual yzo::result_t Subscribe(IDebugInformationEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IDebugInformationEvents* subscriber) = 0;
};

}  // namespace product::facade::tray
