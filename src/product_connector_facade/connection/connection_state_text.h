#pragma once
// The names of the connector's connection states in trace lines.
#include <cstdint>

namespace product_connector_facade {

// "Connecting", "Connected", "Closing", "Closed", "AbnormalClosed"; empty for any other value.
const char* ConnectionStateText(std::uint32_t state) noexcept;

}  // namespace product_connector_facade
