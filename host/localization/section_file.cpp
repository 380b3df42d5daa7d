/*
 * Parses the UTF-8 text of a section file into UTF-16 templates. ParseSection walks the text as
 * views, line by line, and converts just the key and template it stores; one bad line discards the
 * whole result.
 */
#include "host/localization/section_file.h"

#include <windows.h>

namespace refhost::localization {

namespace {

std::u16string FromUtf8(std::string_view text) {
  // MultiByteToWideChar rejects a zero length. Otherwise the first call measures and the second
  // fills the buffer.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, reinterpret_cast<wchar_t*>(out.data()), units);
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == text.npos) return {};
  // For "  ab " the first is 2 and the last 3, giving length 2.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<Templates> ParseSection(std::string_view utf8) {
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  Templates templates;
  while (!utf8.empty()) {
    const auto end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    // A last line without a newline consumes the rest, which ends the loop.
    utf8.remove_prefix(end == utf8.npos ? utf8.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string_view content = TrimBlanks(line);
    if (content.empty() || content.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == line.npos) return std::nullopt;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    std::string_view text = line.substr(equals + 1);
    // The size check keeps a lone quote as text.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (key.empty() || !templates.emplace(FromUtf8(key), FromUtf8(text)).second) return std::nullopt;
  }
  return templates;
}

}  // namespace refhost::localization
