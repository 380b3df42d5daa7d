#pragma once
// Conversions between the legacy framework and the framework: result codes and strings.
#include <cstdint>

#include "yzo/result.h"
#include "yzo/types/basic_string.h"

struct cWideStr;

namespace vn_yzo {

// A framework result as the legacy runtime expects it back from handlers.
std::uint32_t YzoResultToVarnelError(yzo::result_t result) noexcept;

// The string's text as a framework string without allocator; std::bad_alloc when it cannot be
// sized, std::bad_cast for any other failure.
void VarnelStringToYzoString(yzo::types::basic_string_t<char16_t>& out, const cWideStr& text);
// The string's text in the runtime's text code page (-14); empty when it does not convert.
void VarnelStringToStdString(yzo::types::basic_string_t<char>& out, const cWideStr& text);

}  // namespace vn_yzo
