/*
 * Converts between UTF-16 and the bytes of a code page, and keeps wide strings whose blocks come
 * from the process heap. Decode and Encode copy UTF-16 directly; for other code pages they convert
 * in two passes, one to measure and one to write. SetText and FreeText use the same heap, so what
 * one allocates the other can release.
 */
#include "host/legacy/legacy_text.h"

#include <windows.h>

#include <cstring>

#include "host/legacy/heap.h"

namespace refhost::legacy {

namespace {

bool WindowsCodePage(varnel::codepage_t cp, UINT& out) {
  if (cp == varnel::kCodePageNarrow) {
    out = CP_ACP;
    return true;
  }
  if (cp == varnel::kCodePageText) {
    out = CP_UTF8;
    return true;
  }
  // Only positive numbers may reach the cast, as a negative one would turn into a huge UINT.
  // UTF-16 is refused because the callers handle it before they ask.
  if (cp > 0 && cp != varnel::kCodePageUtf16 && ::IsValidCodePage(static_cast<UINT>(cp))) {
    out = static_cast<UINT>(cp);
    return true;
  }
  return false;
}

}  // namespace

bool SetText(WideStrData& s, std::u16string_view text) {
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  // Capacity leaves out the terminator: 5 units take (5 + 1) * 2 = 12 bytes and give capacity 5. A
  // null block is allocated even for an empty text, so that the terminator has a place.
  if (!s.data || s.capacity < length) {
    void* block = Heap::Process().Realloc(s.data, (length + 1) * 2);
    if (!block) return false;
    s.data = static_cast<char16_t*>(block);
    s.capacity = length;
  }
  std::memmove(s.data, text.data(), length * 2);
  s.data[length] = 0;
  s.length = length;
  return true;
}

void FreeText(WideStrData& s) noexcept {
  if (s.data) Heap::Process().Free(s.data);
  s = WideStrData{};
}

bool Decode(const void* text, std::uint32_t count, varnel::codepage_t cp, std::u16string& out) {
  out.clear();
  if (!text) return true;
  if (cp == varnel::kCodePageUtf16) {
    const auto* units = static_cast<const char16_t*>(text);
    out.assign(units, count ? count : std::char_traits<char16_t>::length(units));
    return true;
  }
  UINT windowsCp = 0;
  if (!WindowsCodePage(cp, windowsCp)) return false;
  const char* bytes = static_cast<const char*>(text);
  const int n = static_cast<int>(count ? count : std::strlen(bytes));
  // MultiByteToWideChar fails for a length of 0, so an empty text succeeds here instead.
  if (n == 0) return true;
  const int units = ::MultiByteToWideChar(windowsCp, 0, bytes, n, nullptr, 0);
  if (units <= 0) return false;
  out.resize(static_cast<std::size_t>(units));
  return ::MultiByteToWideChar(windowsCp, 0, bytes, n, reinterpret_cast<wchar_t*>(out.data()), units) == units;
}

bool Encode(std::u16string_view text, varnel::codepage_t cp, std::string& bytes) {
  if (cp == varnel::kCodePageUtf16) {
    bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    bytes.append(2, '\0');
    return true;
  }
  UINT windowsCp = 0;
  if (!WindowsCodePage(cp, windowsCp)) return false;
  bytes.clear();
  if (!text.empty()) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int n =
        ::WideCharToMultiByte(windowsCp, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    bytes.resize(static_cast<std::size_t>(n));
    if (::WideCharToMultiByte(windowsCp, 0, wide, static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr) !=
        n)
      return false;
  }
  // An explicit length makes the conversion leave out the terminator, so it is added here.
  bytes.push_back('\0');
  return true;
}

}  // namespace refhost::legacy
