/*
 * Turns a connection state value into a fixed literal for trace output; an unknown value gives an
 * empty string and not null, so callers can stream the result without a check.
 */
#include "product_connector_facade/connection/connection_state_text.h"

#include "contracts/connection_events.h"

namespace product_connector_facade {

const char* ConnectionStateText(std::uint32_t state) noexcept {
  switch (state) {
    case product::facade::eConnectionConnecting: return "Connecting";
    case product::facade::eConnectionConnected: return "Connected";
    case product::facade::eConnectionClosing: return "Closing";
    case product::facade::eConnectionClosed: return "Closed";
    case product::facade::eConnectionAbnormalClosed: return "AbnormalClosed";
    default: return "";
  }
}

}  // namespace product_connector_facade
