#pragma once
// The expected text of a description written line by line.
#include <initializer_list>
#include <string>
#include <string_view>

namespace loctest {

// The lines joined by "\r\n", the separator of every description.
inline std::u16string Lines(std::initializer_list<std::u16string_view> lines) {
  std::u16string text;
  bool first = true;
  for (const std::u16string_view line : lines) {
    if (!first) text.append(u"\r\n");
    first = false;
    text.append(line);
  }
  return text;
}

}  // namespace loctest
