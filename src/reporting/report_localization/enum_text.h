#pragma once
// The one mechanism behind every report enumeration's text converters: a table of the members in
// declaration order (a copy sorted by value answers exact look-ups) and a flags pass over it.
// Each enumeration is declared from one member list, X(name, value) ..., that makes both its
// C++ members and its table, so a member's name is written once.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// Expands a member list into enumerators, and into table entries.
#define OVALUNE_ENUM_MEMBER(name, value) name = value,
#define OVALUNE_ENUM_ENTRY(name, value) {value, #name},

// Defines ToString and the flags function (FlagsFunction) of Type over the table of its member
// list; count is the number of members the enumeration declares.
#define OVALUNE_DEFINE_ENUM_TEXTS(Type, MEMBERS, count, FlagsFunction) \
  static report_localization::EnumTable TableOf(const Type&) { \
    static constexpr report_localization::EnumMember members[] = {MEMBERS(OVALUNE_ENUM_ENTRY)}; \
    static_assert(sizeof(members) / sizeof(members[0]) == (count)); \
    static constexpr auto table = report_localization::MakeEnumTable(#Type, members); \
    return table; \
  } \
  std::string ToString(const Type& value) { \
    return report_localization::EnumToString(TableOf(value), static_cast<std::int32_t>(value)); \
  } \
  std::string FlagsFunction(const Type& value) { \
    return report_localization::EnumToFlagsString(TableOf(value), static_cast<std::int32_t>(value)); \
  }

namespace report_localization {

struct EnumMember {
  std::int32_t value;
  const char* name;
};

// An enumeration's members in declaration order, and the same members ordered by value.
struct EnumTable {
  const char* typeName;  // the qualified name written into the undefined text
  const EnumMember* declared;
  const EnumMember* byValue;
  std::uint32_t count;
};

template <std::size_t N>
struct EnumTableData {
  const char* typeName;
  std::array<EnumMember, N> declared;
  std::array<EnumMember, N> byValue;

  constexpr operator EnumTable() const noexcept {
    return {typeName, declared.data(), byValue.data(), static_cast<std::uint32_t>(N)};
  }
};

// Builds the table at compile time; two members with one value do not compile.
template <std::size_t N>
constexpr EnumTableData<N> MakeEnumTable(const char* typeName, const EnumMember (&members)[N]) {
  EnumTableData<N> data{typeName, {}, {}};
  std::copy(members, members + N, data.declared.begin());
  data.byValue = data.declared;
  std::sort(data.byValue.begin(), data.byValue.end(),
            [](const EnumMember& a, const EnumMember& b) { return a.value < b.value; });
  for (std::size_t i = 1; i < N; ++i)
    if (data.byValue[i - 1].value == data.byValue[i].value) throw std::logic_error("two members share a value");
  return data;
}

// The member's name for a value that a member equals; otherwise the flags text; when that is
// empty, "convert to string undefined. type:'<type>' value:" and the value in signed decimal.
std::string EnumToString(const EnumTable& table, std::int32_t value);
// The names of the members whose every bit is set in value, in declaration order, joined by "|".
std::string EnumToFlagsString(const EnumTable& table, std::int32_t value);

}  // namespace report_localization
