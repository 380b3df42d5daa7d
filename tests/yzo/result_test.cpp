/*
 * Pins three code mappings by table: result code to description, Win32 error to result code, and
 * legacy code to result code. The loops print a failing code in hex, so a new case needs only a
 * new row.
 */
#include <gtest/gtest.h>

#include "yzo/result.h"

namespace {

TEST(ResultCodes, Descriptions) {
  struct Case {
    yzo::result_t code;
    const char16_t* text;
  } const cases[] = {
      {0x80000072, u"Unknown exception"},
      {0x80000047, u"Unknown result code"},
      {0x80010106, u"Wait abandoned"},
      {0x80070005, u"Unknown result code"},
      {0, u"No error"},
      {1, u"False"},
      {0x8001010a, u"Unknown result code"},
      {0x80010115, u"Memory mapping failed"},
      {0x80000221, u"Operation timeout"},
  };
  for (const auto& c : cases) EXPECT_EQ(yzo::GetResultCodeDescription(c.code), c.text) << std::hex << c.code;
  // A code without a text comes back as a null view here; for 0x80000047 the description checked
  // above is then the fallback "Unknown result code".
  EXPECT_EQ(yzo::detail::GetResultCodeText(0x80000047).data(), nullptr);
  EXPECT_EQ(yzo::detail::GetResultCodeText(0x80010102).data(), nullptr);
}

// 5 and its HRESULT form 0x80070005 must give one result, while 9999 (0x270f) is wrapped as
// 0x8007270f.
TEST(ResultCodes, Win32ErrorMapping) {
  struct Case {
    std::uint32_t error;
    yzo::result_t result;
  } const cases[] = {
      {0, 0},
      {5, 0x80000045},
      {0x80070005, 0x80000045},
      {9999, 0x8007270f},
      {0x80004005, 0x80010100},
      {0x00010000, 0},
      {2, 0x80010102},
      {267, 0x80010103},
      {1460, 0x80000221},
      {14001, 0x80010108},
      {0x80070002, 0x80010102},
  };
  for (const auto& c : cases) EXPECT_EQ(yzo::Win32ErrorToResult(c.error), c.result) << std::hex << c.error;
}

// Legacy 0, 1 and 2 all become 0, 3 becomes 1, and 0x80000046 passes through unchanged.
TEST(ResultCodes, LegacyMapping) {
  struct Case {
    std::uint32_t legacy;
    yzo::result_t result;
  } const cases[] = {
      {0, 0},
      {1, 0},
      {2, 0},
      {3, 1},
      {0x800000c2, 0x8000006b},
      {0x800000c5, 0x8000004c},
      {0x800000d1, 0x80010105},
      {0x8000d002, 0x8000004c},
      {0x80000046, 0x80000046},
  };
  for (const auto& c : cases) EXPECT_EQ(vn_yzo::VarnelErrorToYzoResult(c.legacy), c.result) << std::hex << c.legacy;
}

}  // namespace
