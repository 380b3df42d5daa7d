/*
 * Turns UTF-16 text, result codes and trace lines into the console output that the scenarios
 * share.
 */
#include <windows.h>

#include <cstdio>

#include "scenario.h"
#include "yzo/result.h"

namespace demo {

std::string ToUtf8(std::u16string_view text) {
  // WideCharToMultiByte treats a length of zero as an error.
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  // The first call only measures. The length is passed explicitly, so no terminator is counted.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string Hex(std::uint32_t value) {
  // Two characters for "0x", eight digits and the terminator make 11.
  char text[11];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(value));
  return text;
}

std::string ResultText(std::uint32_t result) {
  return Hex(result) + " (" + ToUtf8(yzo::GetResultCodeDescription(result)) + ")";
}

void PrintTraceLines(refhost::Tracer& tracer, const char* indent) {
  for (const refhost::Tracer::Line& line : tracer.Lines())
    std::printf("%s[%u] %s\n", indent, static_cast<unsigned>(line.level), line.text.c_str());
  // Makes the next call print only newer lines.
  tracer.Clear();
}

}  // namespace demo
