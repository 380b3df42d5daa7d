/*
 * Checks the functions that reduce four packed status words to one tray code. For each word the
 * bit with the smallest priority number is picked, the four picks are compared on one shared
 * scale, and the winner is translated into a tray code, which in turn gives an icon type. Bits
 * without a priority are skipped and traced, and a word made up of such bits cannot win. The
 * functions get their input as arguments and accept a null tracer, so the tests need no host.
 */
#include "product_tray_facade_lib/product_state_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/framework/tracer.h"

namespace {

using namespace product::state;

// Part of the literal trace text, with the unnamed namespace in the spelling MSVC uses.
constexpr char kChoice[] = "[`anonymous-namespace'::GetMostImportantState]: ";
constexpr char kPick[] = "[`anonymous-namespace'::GetStateWithHighestPriorityOrNotFound]: ";

// Filters by level and keeps the order of the lines, which the comparison of the whole sequence
// relies on.
std::vector<std::string> LinesAt(const refhost::Tracer& tracer, std::uint32_t level) {
  std::vector<std::string> out;
  for (const auto& line : tracer.Lines())
    if (line.level == level) out.push_back(line.text);
  return out;
}

// Casts plain numbers, so that the tests can also pass bits and combinations without an
// enumerator.
Enum Choose(std::uint32_t product, std::uint32_t protection, std::uint32_t threats, std::uint32_t updates,
            yzo::ITracer* tracer) {
  return GetMostImportantState(static_cast<enProductState>(product), static_cast<enProtectionState>(protection),
                               static_cast<enThreatsState>(threats), static_cast<enUpdateState>(updates), tracer);
}

TEST(ProductStateModel, MostImportantStateOverTheSharedScale) {
  // The smaller priority number wins across the four words. In {0x2, 0x4, 0x8, 0x1} the picks have
  // 39, 38, 24 and 41, so the threats word decides and the code is 132. If no word offers a
  // prioritised bit, the code is 0.
  const struct {
    std::uint32_t product, protection, threats, updates;
    std::uint32_t code;
  } cases[] = {
      {0, 0, 0, 0, 0},           {0x1, 0, 0, 0, 0},  // eProductNews has no priority
      {0x40, 0, 0, 0, 0},                            // nor has the obsolete restart bit
      {0, 0x84, 0, 0, 72},                           // safe mode (1) beats tasks not running (38)
      {0x100, 0, 0, 0x8, 9},                         // end of support (14) beats very old bases (15)
      {0, 0x10, 0x2, 0, 69},                         // malfunction (5) beats reboot for threats (11)
      {0, 0, 0, 0x14, 0},                            // the grace bits alone are unsupported
      {0, 0, 0, 0x34, 102},                          // old bases chosen, the grace bits skipped
      {0x2, 0x4, 0x8, 0x1, 132},                     // riskware (24) beats 38, 39 and 41
      {0x20, 0, 0, 0x400, 107},                      // not all updated (44) beats beta (45)
      {0x2, 0x400, 0, 0, 75},                        // high-risk tasks disabled (22) beats not auto-run (39)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(Choose(c.product, c.protection, c.threats, c.updates, nullptr)), c.code)
        << std::hex << c.product << " " << c.protection << " " << c.threats << " " << c.updates;
  }
}

TEST(ProductStateModel, ChoiceTracesItsStepsAndTheRecordOfThePicks) {
  auto tracer = refhost::Make<refhost::Tracer>();
  // 0x181 is 0x100, 0x80 and 0x1: safe mode 0x80 is picked and the other two are reported as 101.
  // In the same way 0x34 yields 0x20 and reports 14; both remainders are in hexadecimal.
  EXPECT_EQ(static_cast<std::uint32_t>(Choose(0, 0x181, 0, 0x34, tracer.get())), 72u);
  const std::vector<std::string> info = LinesAt(*tracer, yzo::eTraceInfo);
  // A word without problems carries 4294967294, which is 2^32 - 2, so it loses to any real
  // priority. Here 1 beats 26 and the protection word decides.
  const std::string record = std::string(kChoice) +
                             "\nproduct = State { state =  eProductOk, globalPriority = 4294967294 }"
                             "\nprotection = State { state =  eProtectionSafeMode, globalPriority = 1 }"
                             "\nthreats = State { state =  eThreatsOk, globalPriority = 4294967294 }"
                             "\nupdates = State { state =  eBasesOld, globalPriority = 26 }";
  // The picks run in the order product, protection, threats, updates, each between its own begin
  // and end. The skip line appears just for the two words that have bits left over.
  const std::vector<std::string> expected = {
      std::string(kChoice) + " begin",
      std::string(kChoice) + "productState = 0x0, protectionState = 0x181, threatsState = 0x0, updatesState = 0x34",
      std::string(kPick) + " begin",
      std::string(kPick) + " end",
      std::string(kPick) + " begin",
      std::string(kPick) + "Skip unsupported state(s) which priority(ies) undefined: <enum enProtectionState>101",
      std::string(kPick) + " end",
      std::string(kPick) + " begin",
      std::string(kPick) + " end",
      std::string(kPick) + " begin",
      std::string(kPick) + "Skip unsupported state(s) which priority(ies) undefined: <enum enUpdateState>14",
      std::string(kPick) + " end",
      record,
      std::string(kChoice) + "state = 72",
      std::string(kChoice) + " end",
  };
  EXPECT_EQ(info, expected);
  // Skipped bits next to a supported one are plain information; a warning needs a word in which
  // nothing is supported.
  EXPECT_TRUE(LinesAt(*tracer, yzo::eTraceWarning).empty());
}

TEST(ProductStateModel, UnsupportedValueIsAWarningAndNoState) {
  auto tracer = refhost::Make<refhost::Tracer>();
  const State pick = GetStateWithHighestPriorityOrNotFound(eProductNews, tracer.get());
  // The pick keeps the value it was given, so the priority is what tells the caller that nothing
  // was found.
  EXPECT_EQ(pick.state, 0x1u);
  EXPECT_EQ(pick.globalPriority, kNotFoundPriority);
  EXPECT_EQ(LinesAt(*tracer, yzo::eTraceWarning),
            std::vector<std::string>{std::string(kPick) +
                                     "No supported state(s) found. PackedState = 0x1 of enum enProductState"});

  tracer->Clear();
  EXPECT_EQ(static_cast<std::uint32_t>(Choose(0x1, 0, 0, 0, tracer.get())), 0u);
  // The prefix belongs to the searched text, because a record of the picks contains "state = " as
  // well.
  for (const std::string& line : tracer->Texts())
    EXPECT_EQ(line.find(std::string(kChoice) + "state = "), std::string::npos);
  // An empty word is a valid answer with kNoStatePriority and differs from a word whose bits are
  // unknown, which gives kNotFoundPriority.
  EXPECT_EQ(GetStateWithHighestPriorityOrNotFound(eProtectionOk, nullptr).globalPriority, kNoStatePriority);
}

// Bits without a code of their own fall back to one number per word: 0 for product, 64 for
// protection, 96 for updates and 128 for threats. That is why the two grace bits share 96.
TEST(ProductStateModel, TrayStateCodesOfSingleBits) {
  EXPECT_EQ(ToTrayStateCode(eProductNeedRestart_Obsolete), Enum{0});
  EXPECT_EQ(ToTrayStateCode(eProductEndOfSupport), Enum{9});
  EXPECT_EQ(ToTrayStateCode(static_cast<enProtectionState>(0x2)), Enum{64});
  EXPECT_EQ(ToTrayStateCode(eNotImportantTasksDisabled), Enum{76});
  EXPECT_EQ(ToTrayStateCode(eBasesVeryOldGrace), Enum{96});
  EXPECT_EQ(ToTrayStateCode(eBasesOldGrace), Enum{96});
  EXPECT_EQ(ToTrayStateCode(eNotAllComponentsAreUpdated), Enum{107});
  EXPECT_EQ(ToTrayStateCode(eThreatsRiskwareUntreated), Enum{132});
  EXPECT_EQ(ToTrayStateCode(static_cast<enThreatsState>(0x10)), Enum{128});
}

TEST(ProductStateModel, RemoveDisabledStatesAsksEachBitsCode) {
  std::vector<std::uint32_t> asked;
  // 0x82 is asked about from the lowest bit up: 0x2 as code 64, then 0x80 as code 72. The
  // predicate answers true for 72, so 0x80 is removed and 0x2 stays.
  const enProtectionState left = RemoveDisabledStates(static_cast<enProtectionState>(0x82), [&](Enum code) {
    asked.push_back(code);
    return code == Enum{72};
  });
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{64, 72}));
  EXPECT_EQ(static_cast<std::uint32_t>(left), 0x2u);
  // 0x80000014 consists of bits 31, 4 and 2, which are asked about as 96 and removed. The empty
  // result shows that the walk includes the highest bit.
  EXPECT_EQ(RemoveDisabledStates(static_cast<enUpdateState>(0x80000014), [](Enum code) { return code == Enum{96}; }),
            enUpdateState{});
}

TEST(ProductStateModel, TextsOfValues) {
  EXPECT_EQ(ToString(eProductOk), "eProductOk");
  EXPECT_EQ(ToString(eProtectionSafeMode), "eProtectionSafeMode");
  EXPECT_EQ(ToString(static_cast<enProductState>(0x3)), "eProductNews|eProductNotAutoRun");
  // With no named bit in the value, the text gives the type and the number in decimal: 0x200 is
  // 512.
  EXPECT_EQ(ToString(static_cast<enProductState>(0x200)),
            "convert to string undefined. type:'enProductState' value:512");
  // Bit 0x2 has no name here and is left out silently, because 0x4 beside it has one.
  EXPECT_EQ(ToString(static_cast<enProtectionState>(0x6)), "eTasksNotRunning");
  EXPECT_EQ(ToString(static_cast<enThreatsState>(0x6)), "eThreatsNeedReboot|eThreatsMalwareUntreated");
  EXPECT_EQ(ToString(static_cast<enThreatsState>(0x10)), "convert to string undefined. type:'enThreatsState' value:16");
  // The number is printed as signed, so the highest bit comes out as -2147483648.
  EXPECT_EQ(ToString(static_cast<enThreatsState>(0x80000000)),
            "convert to string undefined. type:'enThreatsState' value:-2147483648");
  EXPECT_EQ(ToString(static_cast<enUpdateState>(0x1000)),
            "convert to string undefined. type:'enUpdateState' value:4096");
  EXPECT_EQ(FlagsToString(static_cast<enUpdateState>(0x24)), "eBasesVeryOldGrace|eBasesOld");
}

TEST(ProductStateModel, IconTypesOfExactlyTheShownCodes) {
  // Counts over the codes 0 to 511, so an icon added to or lost from any of them changes the
  // total.
  std::uint32_t withIcon = 0;
  for (std::uint32_t code = 0; code < 0x200; ++code)
    if (GetTrayIconType(static_cast<Enum>(code))) ++withIcon;
  EXPECT_EQ(withIcon, 24u);
  // These codes have no icon type, although 76 is a code that a protection bit can map to.
  for (std::uint32_t code : {65u, 73u, 76u, 98u, 129u}) EXPECT_FALSE(GetTrayIconType(static_cast<Enum>(code))) << code;
  EXPECT_EQ(GetTrayIconType(Enum{0}), 0u);
  EXPECT_EQ(GetTrayIconType(Enum{69}), 3u);
  EXPECT_EQ(GetTrayIconType(Enum{72}), 2u);
  EXPECT_EQ(GetTrayIconType(Enum{9}), 1u);
  // Every bit that can be chosen has a code with an icon.
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
    // A priority below kNoStatePriority marks a bit that can win the choice, and just those bits
    // must lead to an icon. The loop ends after bit 31, when the unsigned shift gives 0.
    if (GetStateWithHighestPriorityOrNotFound(static_cast<enUpdateState>(bit), nullptr).globalPriority <
        kNoStatePriority) {
      EXPECT_TRUE(GetTrayIconType(ToTrayStateCode(static_cast<enUpdateState>(bit)))) << bit;
    }
    if (GetStateWithHighestPriorityOrNotFound(static_cast<enProtectionState>(bit), nullptr).globalPriority <
        kNoStatePriority) {
      EXPECT_TRUE(GetTrayIconType(ToTrayStateCode(static_cast<enProtectionState>(bit)))) << bit;
    }
  }
}

}  // namespace
