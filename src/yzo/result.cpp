/*
 * Turns numeric result codes into English text and translates foreign error numbers into result
 * codes. Bits 16 to 30 of a code choose the text table: 0 the framework one, 1 the platform one.
 * Windows errors go through a map of their own first and then through rules based on their range.
 * The tables are constant and searched from the top, so the lookups share no mutable state.
 */
#include "yzo/result.h"

#include <algorithm>
#include <iterator>

namespace yzo {
namespace {

struct CodeText {
  result_t code;
  std::string_view text;
};

// A row here needs zero in bits 16 to 30, because both lookups search this table for such codes
// alone. Rows may stand in any order while each code appears once.
constexpr CodeText kFrameworkTexts[] = {
    {0x00000000, "No error"},
    {0x00000001, "False"},
    {0x80000001, "Interface not supported"},
    {0x80000040, "Unexpected"},
    {0x80000041, "Out of memory"},
    {0x80000042, "Not supported"},
    {0x80000043, "Not implemented"},
    {0x80000044, "Buffer too small"},
    {0x80000045, "Access denied"},
    {0x80000046, "Invalid argument"},
    {0x8000004a, "Not matched"},
    {0x8000004b, "Unspecified error"},
    {0x8000004c, "Not found"},
    {0x8000004d, "Found"},
    {0x8000004f, "Locked"},
    {0x80000050, "Not locked"},
    {0x80000051, "Operation cancelled"},
    {0x80000057, "Method not found"},
    {0x80000058, "Stack is empty"},
    {0x80000059, "Media error"},
    {0x8000005a, "Invalid signature"},
    {0x8000005b, "Invalid version"},
    {0x8000005c, "Invalid size"},
    {0x8000005d, "Invalid type"},
    {0x8000005e, "Invalid index"},
    {0x80000062, "Out of space"},
    {0x80000063, "Not ready"},
    {0x80000064, "Less than"},
    {0x80000065, "More than"},
    {0x80000066, "Prohibited"},
    {0x80000067, "Already done"},
    {0x80000068, "Need reboot"},
    {0x80000069, "Bases corrupted"},
    {0x8000006a, "Invalid state"},
    {0x8000006b, "Not initialized"},
    {0x8000006c, "Insufficient resources"},
    {0x80000071, "Invalid result"},
    {0x80000072, "Unknown exception"},
    {0x80000076, "Meta information not found"},
    {0x80000077, "Numerical type overflow"},
    {0x80000100, "Class not found"},
    {0x80000101, "Settings are required"},
    {0x80000102, "Unexpected settings"},
    {0x80000103, "Wrong settings type"},
    {0x80000104, "Wrong settings revision"},
    {0x80000105, "Settings not found"},
    {0x80000106, "Object is untrusted"},
    {0x80000180, "Property not found"},
    {0x80000221, "Operation timeout"},
};

// Searched when bits 16 to 30 hold 1, so a row outside 0x0001xxxx and 0x8001xxxx would not be
// found.
constexpr CodeText kPlatformTexts[] = {
    {0x80010100, "Unspecified platform error"},
    {0x80010101, "Invalid handle"},
    {0x80010102, "File not found"},
    {0x80010103, "Path not found"},
    {0x80010104, "Sharing violation"},
    {0x80010105, "Already exists"},
    {0x80010106, "Wait abandoned"},
    {0x80010107, "Symbol not found"},
    {0x80010108, "Sxs is incorrect"},
    {0x80010109, "Invalid path name"},
    {0x80010110, "Cannot open an anonymous level security token"},
    {0x80010111, "Password is invalid"},
    {0x80010112, "Module not found"},
    {0x80010113, "System image bad signature"},
    {0x80010114, "Cloud file request aborted"},
    {0x80010115, "Memory mapping failed"},
};

constexpr std::string_view kUnknown = "Unknown result code";

template <std::size_t N>
std::string_view Find(const CodeText (&table)[N], result_t code) noexcept {
  for (const auto& row : table)
    if (row.code == code) return row.text;
  // A miss is a view with null data, which GetResultCodeTextAny tests to tell it from a listed
  // text.
  return {};
}

struct ErrorMap {
  std::uint32_t error;
  result_t result;
};

// Several errors may share a result, as 32 and 33 both give 0x80010104, so the map cannot be
// reversed. A row here takes precedence over the range rules in Win32ErrorToResult.
constexpr ErrorMap kWin32Map[] = {
    {0, 0},
    {1, 0x80000042},
    {50, 0x80000042},
    {2, 0x80010102},
    {3, 0x80010103},
    {53, 0x80010103},
    {267, 0x80010103},
    {5, 0x80000045},
    {6, 0x80010101},
    {8, 0x80000041},
    {21, 0x80000063},
    {24, 0x8000005c},
    {31, 0x8000004b},
    {32, 0x80010104},
    {33, 0x80010104},
    {80, 0x80010105},
    {183, 0x80010105},
    {87, 0x80000046},
    {160, 0x80000046},
    {111, 0x80000044},
    {122, 0x80000044},
    {234, 0x80000044},
    {112, 0x80000062},
    {123, 0x80010109},
    {126, 0x80010112},
    {127, 0x80010107},
    {393, 0x80010114},
    {637, 0x80010113},
    {995, 0x80000051},
    {1168, 0x8000004c},
    {1347, 0x80010110},
    {1413, 0x8000005e},
    {1450, 0x8000006c},
    {1460, 0x80000221},
    {1630, 0x8000005d},
    {14001, 0x80010108},
};

}  // namespace

namespace detail {

std::string_view GetResultCodeText(result_t code) noexcept {
  // The mask drops the top bit: 0x80000046 gives 0 and is looked up, while 0x80010102 gives 1 and
  // yields an empty view.
  if (((code >> 16) & 0x7fff) != 0) return {};
  return Find(kFrameworkTexts, code);
}

std::string_view GetResultCodeTextAny(result_t code) noexcept {
  std::string_view text;
  switch ((code >> 16) & 0x7fff) {
    case 0: text = Find(kFrameworkTexts, code); break;
    case 1: text = Find(kPlatformTexts, code); break;
    default: break;
  }
  return text.data() ? text : kUnknown;
}

}  // namespace detail

std::u16string GetResultCodeDescription(result_t code) {
  const std::string_view text = detail::GetResultCodeTextAny(code);
  return std::u16string(text.begin(), text.end());  // the texts are plain ASCII
}

// An unlisted error below 0x10000 is wrapped, so 1000 becomes 0x800703e8. Larger values without
// the top bit count as success. An HRESULT that carries a Win32 error is unwrapped and mapped
// again: 0x80070005 becomes 5 and then 0x80000045. Other failures, such as 0x80004005, become
// ePlatformUnspecified.
result_t Win32ErrorToResult(std::uint32_t error) noexcept {
  for (;;) {
    for (const auto& row : kWin32Map)
      if (row.error == error) return row.result;
    if (error < 0x10000) return 0x80070000u | error;
    if ((error & 0x80000000u) == 0) return 0;
    if (((error >> 16) & 0xfff) == 0x007) {
      // What remains is below 0x10000, so the second pass returns and the loop cannot run a third
      // time.
      error &= 0xffff;
      continue;
    }
    return ePlatformUnspecified;
  }
}

}  // namespace yzo

namespace vn_yzo {

// Codes 1 and 2 both become success and 3 becomes 0x00000001. A code that is not listed, 0
// included, passes through unchanged.
yzo::result_t VarnelErrorToYzoResult(std::uint32_t legacy) noexcept {
  switch (legacy) {
    case 1:
    case 2: return 0;
    case 3: return 1;
    case 0x800000c2: return 0x8000006b;
    case 0x800000c5: return 0x8000004c;
    case 0x800000d1: return 0x80010105;
    case 0x8000d002: return 0x8000004c;
    default: return legacy;
  }
}

}  // namespace vn_yzo
