#include "product_connector_facade/connection/connection_state_text.h"

#include "contracts/connection_events.h"

namespace product_connector_facade {

const char* ConnectionStateText(std::uint32_t state) noexcept {
  switch (state) {
    case product::facade::eConnecting: return "Connecting";
    case product::facade::eConnected: return "Connected";
    case product::facade::eClosing: return "Closing";
    case product::facade::eClosed: return "Closed";
    case product::facade::eAbnormalClosed: return "AbnormalClosed";
    default: return "";
  }
}

}  // namespace product_connector_facade
