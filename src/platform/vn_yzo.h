#pragma once
// Conversions between the legacy framework and the framework: result codes and strings.
#include <cstdint>
#include <functional>

#include "contracts/varnel_abi.h"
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

// Lends a legacy string object to call (a legacy operation that writes its text into the object)
// and puts the text written into out; a string object that cannot be made or a failing call throws
// yzo::CheckResultFailedException with the mapped result, out left as it was.
void TextFromStringObject(yzo::types::basic_string_t<char16_t>& out,
                          const std::function<varnel::result_t(VarnelObject)>& call);

}  // namespace vn_yzo
