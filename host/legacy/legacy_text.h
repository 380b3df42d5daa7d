#pragma once
// Texts of the reference legacy runtime: its code pages (1200 UTF-16, -12 the system's ANSI code
// page, -14 UTF-8, and Windows code page numbers as they are) and the legacy wide string as the
// runtime writes it.
#include <cstdint>
#include <string>
#include <string_view>

#include "contracts/varnel_abi.h"

namespace refhost::legacy {

// The module's cWideStr as the runtime sees it: {data, length, capacity} on the legacy heap.
struct WideStrData {
  char16_t* data;
  std::uint32_t length;
  std::uint32_t capacity;
};
static_assert(sizeof(WideStrData) == 12);

inline std::u16string_view ViewOf(const WideStrData& s) noexcept {
  return s.data ? std::u16string_view(s.data, s.length) : std::u16string_view();
}
// Replaces the text, growing the block on the legacy heap when needed; false when it cannot grow.
bool SetText(WideStrData& s, std::u16string_view text);
// Frees the block and zeroes the three words.
void FreeText(WideStrData& s) noexcept;

// count code units of text in cp (UTF-16 units for 1200, bytes otherwise; 0: up to a zero
// unit); false for an unknown code page or a text that does not convert.
bool Decode(const void* text, std::uint32_t count, varnel::codepage_t cp, std::u16string& out);
// The text in cp, with a zero terminator of the code page's unit size.
bool Encode(std::u16string_view text, varnel::codepage_t cp, std::string& bytes);
inline std::uint32_t UnitSize(varnel::codepage_t cp) noexcept { return cp == varnel::kCodePageUtf16 ? 2 : 1; }

}  // namespace refhost::legacy
