#pragma once
// The product state model: texts, tray-state codes and priorities of the four state bit sets, the
// icon type of each tray-state code, and the choice of the one condition that the tray shows.
// Everything here is constant data and functions without shared state.
#include <cstdint>
#include <optional>
#include <string>

#include "contracts/product_state.h"
#include "yzo/interfaces.h"

namespace product::state {

// Reserved results of one category's pick; both lose against every real priority.
constexpr std::uint32_t kNoStatePriority = 0xFFFFFFFE;   // the category's value is 0
constexpr std::uint32_t kNotFoundPriority = 0xFFFFFFFF;  // no set bit has a priority

// The pick of one category: the chosen bit (or, for the reserved cases, the value) and its
// priority on the scale shared by all categories, where the smaller number wins.
struct State {
  std::uint32_t state;
  std::uint32_t globalPriority;
};

// The name of a named value, else the names of its named bits joined by "|", else
// "convert to string undefined. type:'<enumeration>' value:" and the value as a signed number.
std::string ToString(enProductState value);
std::string ToString(enProtectionState value);
std::string ToString(enUpdateState value);
std::string ToString(enThreatsState value);
// The names of the named non-zero bits that are set, in ascending bit order, joined by "|".
std::string FlagsToString(enProductState value);
std::string FlagsToString(enProtectionState value);
std::string FlagsToString(enUpdateState value);
std::string FlagsToString(enThreatsState value);

// The tray-state code of one bit; a bit without a code of its own gives the category's base code.
Enum ToTrayStateCode(enProductState bit) noexcept;
Enum ToTrayStateCode(enProtectionState bit) noexcept;
Enum ToTrayStateCode(enUpdateState bit) noexcept;
Enum ToTrayStateCode(enThreatsState bit) noexcept;

// Clears each set bit whose tray-state code isSwitchedOff(code) answers true for; bits are judged
// one by one, from bit 0 up.
template <class E, class IsSwitchedOff>
E RemoveDisabledStates(E value, IsSwitchedOff&& isSwitchedOff) {
  std::uint32_t remaining = value;
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
    if ((value & bit) != 0 && isSwitchedOff(ToTrayStateCode(static_cast<E>(bit)))) remaining &= ~bit;
  return static_cast<E>(remaining);
}

// The set bit with the best priority, inside a level-700 trace scope; 0 gives the no-state pick, a
// value without a bit that has a priority the not-found pick (with a level-500 line).
State GetStateWithHighestPriorityOrNotFound(enProductState packed, yzo::ITracer* tracer);
State GetStateWithHighestPriorityOrNotFound(enProtectionState packed, yzo::ITracer* tracer);
State GetStateWithHighestPriorityOrNotFound(enUpdateState packed, yzo::ITracer* tracer);
State GetStateWithHighestPriorityOrNotFound(enThreatsState packed, yzo::ITracer* tracer);

// The tray-state code of the most important condition of the four categories, 0 when none has
// one; every step is traced at level 700.
Enum GetMostImportantState(enProductState product, enProtectionState protection, enThreatsState threats,
                           enUpdateState updates, yzo::ITracer* tracer);

// The icon type (0 to 3) of a tray-state code; none for a code that is never shown.
std::optional<std::uint32_t> GetTrayIconType(Enum code) noexcept;

}  // namespace product::state
