/*
 * Turns an enumeration value into text from a table of its members: the name of an exact match, or
 * else the names of the members whose bits it contains.
 */
#include "reporting/report_localization/enum_text.h"

#include <algorithm>

namespace report_localization {

std::string EnumToString(const EnumTable& table, std::int32_t value) {
  const EnumMember* last = table.byValue + table.count;
  const EnumMember* found =
      std::lower_bound(table.byValue, last, value, [](const EnumMember& m, std::int32_t v) { return m.value < v; });
  if (found != last && found->value == value) return found->name;
  std::string text = EnumToFlagsString(table, value);
  if (!text.empty()) return text;
  text = "convert to string undefined. type:'";
  text += table.typeName;
  text += "' value:";
  text += std::to_string(value);
  return text;
}

std::string EnumToFlagsString(const EnumTable& table, std::int32_t value) {
  std::string text;
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::uint32_t i = 0; i < table.count; ++i) {
    const auto member = static_cast<std::uint32_t>(table.declared[i].value);
    // Every bit of the member must be set, so 5 matches members 1 and 4 but not 3; a member of
    // value 0 matches any value.
    if ((bits & member) != member) continue;
    if (!text.empty()) text += '|';
    text += table.declared[i].name;
  }
  return text;
}

}  // namespace report_localization
