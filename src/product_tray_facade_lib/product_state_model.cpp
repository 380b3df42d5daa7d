/*
 * Reduces four packed sets of condition bits to one tray state code, and maps such a code to an
 * icon type. Each set is described by a constant Category, and the public overloads only choose
 * the category and forward to shared helpers. GetMostImportantState lets Pick choose one bit from
 * each set, compares the four picks by priority, where the smaller number wins, and turns the
 * winning bit into its code. GetTrayIconType is a separate step that the caller makes with that
 * code. Names are used for text and tracing and have no influence on the choice.
 */
#include "product_tray_facade_lib/product_state_model.h"

#include <algorithm>
#include <span>

#include "yzo/trace.h"

namespace product::state {
namespace {

// The names in trace lines are those of the product's own build, written out.
constexpr char kPickPrefix[] = "[`anonymous-namespace'::GetStateWithHighestPriorityOrNotFound]: ";
constexpr char kChoicePrefix[] = "[`anonymous-namespace'::GetMostImportantState]: ";

struct NamedBit {
  std::uint32_t bit;
  const char* name;
};
// A listed code is the set's base code plus the bit's position counted from one: protection bit
// 0x20 is the sixth bit, so its code is 64 + 6 = 70.
struct BitCode {
  std::uint32_t bit;
  std::uint32_t code;
};
// A smaller number is more urgent. No number occurs twice across the four tables, which keeps the
// final choice independent of the order of the sets; a new entry has to keep that.
struct BitPriority {
  std::uint32_t bit;
  std::uint32_t priority;
};

// One bit set: its names in ascending bit order, the codes of the bits that have their own, and
// the priorities in the order in which they are examined.
struct Category {
  const char* okName;
  const char* undefinedText;
  const char* typeName;
  std::span<const NamedBit> names;
  std::span<const BitCode> codes;
  std::span<const BitPriority> priorities;
  // The answer for zero and for a value without an entry in codes.
  std::uint32_t baseCode;
};

constexpr NamedBit kProductNames[] = {
    {0x1, "eProductNews"},
    {0x2, "eProductNotAutoRun"},
    {0x4, "eProductAdminPolicy"},
    {0x8, "eProductNotProtected"},
    {0x10, "eTasksDisabledByPolicy"},
    {0x20, "eProductIsBeta"},
    {0x40, "eProductNeedRestart_Obsolete"},
    {0x80, "eProductNoEula"},
    {0x100, "eProductEndOfSupport"},
};
// 0x40 has no code of its own: it gives the base code.
constexpr BitCode kProductCodes[] = {{0x1, 1},  {0x2, 2},  {0x4, 3},  {0x8, 4},
                                     {0x10, 5}, {0x20, 6}, {0x80, 8}, {0x100, 9}};
// Bits left out here (0x1, 0x4, 0x10, 0x40 and 0x80) can never be picked, even though Code still
// answers for them. If only such bits are set, Pick reports that nothing was found.
constexpr BitPriority productStatePriorities[] = {{0x100, 14}, {0x2, 39}, {0x8, 40}, {0x20, 45}};

constexpr NamedBit kProtectionNames[] = {
    {0x1, "eFirewallBlockAll"},
    {0x4, "eTasksNotRunning"},
    {0x8, "eTasksDisabled"},
    {0x10, "eTasksMalfunction"},
    {0x20, "eProtectionNotRunning"},
    {0x40, "eProtectionDisabled"},
    {0x80, "eProtectionSafeMode"},
    {0x100, "eProtectionNotInstalled"},
    {0x200, "eHighRiskTasksNotRunning"},
    {0x400, "eHighRiskTasksDisabled"},
    {0x800, "eNotImportantTasksDisabled"},
};
// 0x2 has neither a name nor a code.
constexpr BitCode kProtectionCodes[] = {{0x1, 65},  {0x4, 67},   {0x8, 68},   {0x10, 69},  {0x20, 70}, {0x40, 71},
                                        {0x80, 72}, {0x100, 73}, {0x200, 74}, {0x400, 75}, {0x800, 76}};
// Not sorted by priority: 0x400 with 22 stands before 0x40 with 20, so the first match need not be
// the best one. Bits 0x1, 0x100 and 0x800 have names and codes but no priority.
constexpr BitPriority protectionStatePriorities[] = {{0x80, 1},  {0x10, 5},   {0x20, 13}, {0x400, 22},
                                                     {0x40, 20}, {0x200, 21}, {0x8, 23},  {0x4, 38}};

constexpr NamedBit kUpdateNames[] = {
    {0x1, "eUpdateNotAuto"},
    {0x2, "eSomeBasesNeedUpdate"},
    {0x4, "eBasesVeryOldGrace"},
    {0x8, "eBasesVeryOld"},
    {0x10, "eBasesOldGrace"},
    {0x20, "eBasesOld"},
    {0x40, "eUpdateNeedReboot"},
    {0x80, "eBasesCorrupted"},
    {0x100, "eUpdateNeedConfirmation"},
    {0x200, "eCriticalUpdateNeedConfirmation"},
    {0x400, "eNotAllComponentsAreUpdated"},
};
// The two grace bits give the base code.
constexpr BitCode kUpdateCodes[] = {{0x1, 97},   {0x2, 98},    {0x8, 100},   {0x20, 102}, {0x40, 103},
                                    {0x80, 104}, {0x100, 105}, {0x200, 106}, {0x400, 107}};
// Bits 0x2, 0x4 and 0x10 have no priority, so they never decide the tray state.
constexpr BitPriority updateStatePriorities[] = {{0x8, 15},  {0x200, 16}, {0x100, 17}, {0x40, 18},
                                                 {0x80, 25}, {0x20, 26},  {0x1, 41},   {0x400, 44}};

constexpr NamedBit kThreatsNames[] = {
    {0x1, "eAntiSpamNeedTraining"},
    {0x2, "eThreatsNeedReboot"},
    {0x4, "eThreatsMalwareUntreated"},
    {0x8, "eThreatsRiskwareUntreated"},
};
constexpr BitCode kThreatsCodes[] = {{0x1, 129}, {0x2, 130}, {0x4, 131}, {0x8, 132}};
// Bit 0x1 has a code, 129, but no priority, which is why 129 is absent from the icon table.
constexpr BitPriority threatsStatePriorities[] = {{0x2, 11}, {0x4, 12}, {0x8, 24}};

constexpr Category kProduct{"eProductOk",
                            "convert to string undefined. type:'enProductState' value:",
                            "enum enProductState",
                            kProductNames,
                            kProductCodes,
                            productStatePriorities,
                            0};
constexpr Category kProtection{"eProtectionOk",
                               "convert to string undefined. type:'enProtectionState' value:",
                               "enum enProtectionState",
                               kProtectionNames,
                               kProtectionCodes,
                               protectionStatePriorities,
                               64};
constexpr Category kUpdates{"eUpdateOk",
                            "convert to string undefined. type:'enUpdateState' value:",
                            "enum enUpdateState",
                            kUpdateNames,
                            kUpdateCodes,
                            updateStatePriorities,
                            96};
constexpr Category kThreats{"eThreatsOk",
                            "convert to string undefined. type:'enThreatsState' value:",
                            "enum enThreatsState",
                            kThreatsNames,
                            kThreatsCodes,
                            threatsStatePriorities,
                            128};

struct IconType {
  std::uint32_t code;
  std::uint32_t icon;
};
// Every code that a bit with a priority can give, and 0; ascending.
constexpr IconType trayIconTypes[] = {
    {0, 0},   {2, 0},   {4, 0},   {6, 0},   {9, 1},   {67, 2},  {68, 1},  {69, 3},
    {70, 3},  {71, 3},  {72, 2},  {74, 1},  {75, 1},  {97, 0},  {100, 1}, {102, 0},
    {103, 1}, {104, 0}, {105, 1}, {106, 1}, {107, 0}, {130, 1}, {131, 1}, {132, 1},
};
// The 24 entries are code 0 and one for each bit with a priority: 4 product, 8 protection, 8
// update and 3 threat bits. Giving another bit a priority needs a new entry here and a higher
// count; without the entry GetTrayIconType would have no icon for its code.
static_assert(std::size(trayIconTypes) == 24);
// GetTrayIconType searches by halving, which misses entries in an unsorted table; this check turns
// a misplaced entry into a build error.
static_assert(std::is_sorted(std::begin(trayIconTypes), std::end(trayIconTypes),
                             [](const IconType& a, const IconType& b) { return a.code < b.code; }));

// Joins the names of the set bits in table order. Bits without a name are passed over silently, so
// protection 0x6 gives just "eTasksNotRunning", and zero gives an empty text.
std::string FlagsText(const Category& category, std::uint32_t value) {
  std::string text;
  for (const NamedBit& named : category.names) {
    if ((value & named.bit) == 0) continue;
    if (!text.empty()) text += '|';
    text += named.name;
  }
  return text;
}

// Tries the name for zero, then an exact match, then the joined names, and falls back to the
// number only when no set bit has a name. Product 0x3 gives "eProductNews|eProductNotAutoRun";
// protection 0x2 ends in "value:2".
std::string Text(const Category& category, std::uint32_t value) {
  if (value == 0) return category.okName;
  for (const NamedBit& named : category.names)
    if (named.bit == value) return named.name;
  std::string text = FlagsText(category, value);
  if (!text.empty()) return text;
  // The number is printed as signed, so 0x80000000 appears as -2147483648.
  return category.undefinedText + std::to_string(static_cast<std::int32_t>(value));
}

// Expects a single bit. A combination matches no entry and gets the base code: product 0x3 gives
// 0, not 1 or 2.
Enum Code(const Category& category, std::uint32_t bit) noexcept {
  for (const BitCode& entry : category.codes)
    if (entry.bit == bit) return static_cast<Enum>(entry.code);
  return static_cast<Enum>(category.baseCode);
}

// Chooses the set bit with the smallest priority number. For protection 0x49 the entries 0x40 (20)
// and 0x8 (23) match, so the result is {0x40, 20}, and 0x1 is left over and traced as skipped.
State Pick(const Category& category, std::uint32_t packed, yzo::ITracer* tracer) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(tracer, kPickPrefix);
  // An empty set gets a reserved priority of its own, which lets a caller tell it from a set whose
  // bits are all without priority.
  if (packed == 0) return {0, kNoStatePriority};
  std::uint32_t remaining = packed;
  const BitPriority* best = nullptr;
  // The whole list is walked, both to find the smallest number and to clear each supported bit
  // from remaining; stopping early would report supported bits as skipped.
  for (const BitPriority& entry : category.priorities) {
    if ((packed & entry.bit) == 0) continue;
    remaining &= ~entry.bit;
    if (!best || entry.priority < best->priority) best = &entry;
  }
  if (!best) {
    // An unsupported value is traced as the failure it is and counts as nothing to report.
    YZO_TRACE(tracer, yzo::eTraceWarning) << kPickPrefix << "No supported state(s) found. PackedState = 0x"
                                          << yzo::trace::hex(packed) << " of " << category.typeName;
    // The whole packed value goes back, not a single bit, so that the trace of the picks can still
    // name what was set.
    return {packed, kNotFoundPriority};
  }
  if (remaining != 0)
    YZO_TRACE(tracer, yzo::eTraceInfo) << kPickPrefix << "Skip unsupported state(s) which priority(ies) undefined: <"
                                       << category.typeName << ">" << yzo::trace::hex(remaining);
  return {best->bit, best->priority};
}

// One line of the record of the four picks.
struct CategoryPick {
  // Refers to one of the constant categories above; it supplies the names for the trace and later
  // the code of the winning bit.
  const Category& category;
  const char* word;
  State pick;
};

// Building the name can run out of memory; that passes to the caller.
yzo::TraceStream& operator<<(yzo::TraceStream& s, const CategoryPick& p) {
  // Text also copes with a pick that found nothing: product 0x5 is written as
  // "eProductNews|eProductAdminPolicy".
  return s << "\n"
           << p.word << " = "
           << "State { state =  " << Text(p.category, p.pick.state) << ", globalPriority = " << p.pick.globalPriority
           << " }";
}

}  // namespace

std::string ToString(enProductState value) { return Text(kProduct, value); }
std::string ToString(enProtectionState value) { return Text(kProtection, value); }
std::string ToString(enUpdateState value) { return Text(kUpdates, value); }
std::string ToString(enThreatsState value) { return Text(kThreats, value); }

// Unlike ToString, these give an empty text for zero and for values without any named bit, so a
// caller must expect one.
std::string FlagsToString(enProductState value) { return FlagsText(kProduct, value); }
std::string FlagsToString(enProtectionState value) { return FlagsText(kProtection, value); }
std::string FlagsToString(enUpdateState value) { return FlagsText(kUpdates, value); }
std::string FlagsToString(enThreatsState value) { return FlagsText(kThreats, value); }

Enum ToTrayStateCode(enProductState bit) noexcept { return Code(kProduct, bit); }
Enum ToTrayStateCode(enProtectionState bit) noexcept { return Code(kProtection, bit); }
Enum ToTrayStateCode(enUpdateState bit) noexcept { return Code(kUpdates, bit); }
Enum ToTrayStateCode(enThreatsState bit) noexcept { return Code(kThreats, bit); }

State GetStateWithHighestPriorityOrNotFound(enProductState packed, yzo::ITracer* tracer) {
  return Pick(kProduct, packed, tracer);
}
State GetStateWithHighestPriorityOrNotFound(enProtectionState packed, yzo::ITracer* tracer) {
  return Pick(kProtection, packed, tracer);
}
State GetStateWithHighestPriorityOrNotFound(enUpdateState packed, yzo::ITracer* tracer) {
  return Pick(kUpdates, packed, tracer);
}
State GetStateWithHighestPriorityOrNotFound(enThreatsState packed, yzo::ITracer* tracer) {
  return Pick(kThreats, packed, tracer);
}

// Example: product 0x2 (39), protection 0x20 (13), threats 0x4 (12) and updates 0 make the threats
// pick win, which gives code 131 and, through GetTrayIconType, icon 1.
Enum GetMostImportantState(enProductState product, enProtectionState protection, enThreatsState threats,
                           enUpdateState updates, yzo::ITracer* tracer) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(tracer, kChoicePrefix);
  YZO_TRACE(tracer, yzo::eTraceInfo) << kChoicePrefix << "productState = 0x" << yzo::trace::hex(product)
                                     << ", protectionState = 0x" << yzo::trace::hex(protection) << ", threatsState = 0x"
                                     << yzo::trace::hex(threats) << ", updatesState = 0x" << yzo::trace::hex(updates);
  // The braces fix the order of evaluation, so the trace lines of the four picks come out as
  // product, protection, threats, updates.
  const CategoryPick picks[] = {
      {kProduct, "product", GetStateWithHighestPriorityOrNotFound(product, tracer)},
      {kProtection, "protection", GetStateWithHighestPriorityOrNotFound(protection, tracer)},
      {kThreats, "threats", GetStateWithHighestPriorityOrNotFound(threats, tracer)},
      {kUpdates, "updates", GetStateWithHighestPriorityOrNotFound(updates, tracer)},
  };
  YZO_TRACE(tracer, yzo::eTraceInfo) << kChoicePrefix << picks[0] << picks[1] << picks[2] << picks[3];
  // The first of equal priorities wins; only the reserved values can be equal.
  const auto* winner = &picks[0];
  // This works only while both reserved priorities are larger than every number in the tables,
  // whose highest is 45; a smaller one would let an empty set beat a real condition.
  for (const auto& p : picks)
    if (p.pick.globalPriority < winner->pick.globalPriority) winner = &p;
  // A reserved value as the smallest means that no set offered a bit with a priority. Empty sets
  // and sets with only unsupported bits both end as code 0.
  if (winner->pick.globalPriority == kNoStatePriority || winner->pick.globalPriority == kNotFoundPriority)
    return static_cast<Enum>(0);
  const Enum code = Code(winner->category, winner->pick.state);
  YZO_TRACE(tracer, yzo::eTraceInfo) << kChoicePrefix << "state = " << static_cast<std::uint32_t>(code);
  return code;
}

std::optional<std::uint32_t> GetTrayIconType(Enum code) noexcept {
  const auto it = std::lower_bound(std::begin(trayIconTypes), std::end(trayIconTypes), static_cast<std::uint32_t>(code),
                                   [](const IconType& entry, std::uint32_t c) { return entry.code < c; });
  // The search stops at the first entry not below the code, which may be a different one: 5 lands
  // on the entry for 6, and anything above 132 on the end. No value means an unlisted code,
  // whereas icon 0 is a real answer.
  if (it == std::end(trayIconTypes) || it->code != code) return std::nullopt;
  return it->icon;
}

}  // namespace product::state
