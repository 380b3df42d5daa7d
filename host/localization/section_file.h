#pragma once
// The reference host's localization folder: one UTF-8 text file per section, the section name's
// backslashes being folder separators and ".txt" appended ("report\description_rows" is
// <folder>\report\description_rows.txt). A file holds one template per line:
//
//   # a comment line
//   Key=Template text with {Name} parameters
//   Comma=", "
//
// Blank lines and lines whose first non-blank character is '#' are skipped. The key is the text
// before the first '=' without surrounding blanks; the template is everything after it up to the
// end of the line, exactly. A template written between double quotes loses the quotes, so that it
// can begin or end with blanks. In a template, {Name} is the request's parameter Name, asked of
// the module's parameter resolver, and "{{" and "}}" stand for the braces themselves. A line
// without '=', an empty key or a key written twice makes the whole file unreadable. An optional
// UTF-8 byte order mark is skipped.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "contracts/localization_manager.h"

namespace refhost::localization {

// The templates of one section by key.
using Templates = std::map<std::u16string, std::u16string, std::less<>>;

// The templates of a section file's text; none when the text breaks the rules above.
std::optional<Templates> ParseSection(std::string_view utf8);

// One template with its parameters filled in by resolve(name, value&) -> result. A failure of
// resolve, or an unclosed '{', leaves out unchanged and answers the failure (0x80000046 for the
// unclosed brace).
template <class Resolve>
yzo::result_t ExpandTemplate(std::u16string_view text, Resolve&& resolve, std::u16string& out) {
  std::u16string expanded;
  expanded.reserve(text.size());
  std::u16string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if ((c == u'{' || c == u'}') && i + 1 < text.size() && text[i + 1] == c) {
      expanded.push_back(c);
      ++i;
      continue;
    }
    if (c != u'{') {
      expanded.push_back(c);
      continue;
    }
    const auto close = text.find(u'}', i + 1);
    if (close == text.npos) return yzo::eInvalidArgument;
    value.clear();
    const yzo::result_t r = resolve(text.substr(i + 1, close - i - 1), value);
    if (yzo::Failed(r)) return r;
    expanded.append(value);
    i = close;
  }
  out.swap(expanded);
  return yzo::eOk;
}

}  // namespace refhost::localization
