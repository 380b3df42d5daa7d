/*
 * Checks the text form of UUIDs and the creation of new ones. The text tests compare exact output
 * for known bytes and make sure refused calls leave the buffer as it was. The creation tests run
 * first against the system's own call and then against UuidFake, which is patched into the
 * executable's import of UuidCreateSequential so that the returned status can be chosen.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/uuid_helpers.h"
#include "host/windows/import_patch.h"
#include "yzo/windows_error.h"

namespace {

constexpr char kCountingText[] = "00010203-0405-0607-0809-0A0B0C0D0E0F";

TEST(UuidText, BytesInMemoryOrderUpperCase) {
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  char out[36];
  EXPECT_EQ(UuidToChars(bytes, bytes + 16, out, out + 36), 16u);
  EXPECT_EQ(std::string(out, 36), kCountingText);

  // UUID begins with little-endian integers, so bytes 00 01 02 03 make Data1 0x03020100. The
  // expected text still starts with 00010203: the bytes are printed in memory order, not as field
  // values.
  UUID uuid;
  std::memcpy(&uuid, bytes, sizeof(uuid));
  EXPECT_EQ(UuidToString(uuid), kCountingText);

  std::memset(&uuid, 0xAB, sizeof(uuid));
  EXPECT_EQ(UuidToString(uuid), "ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB");
}

TEST(UuidText, TooFewBytesOrTooLittleRoomWriteNothing) {
  const std::uint8_t bytes[16] = {};
  char out[40];
  // The buffer is four longer than the text and filled with stars, so a partial write or one past
  // position 36 would show.
  std::memset(out, '*', sizeof(out));
  EXPECT_EQ(UuidToChars(bytes, bytes + 15, out, out + 36), 0u);
  EXPECT_EQ(UuidToChars(bytes, bytes + 16, out, out + 35), 0u);
  EXPECT_EQ(UuidToChars(bytes, bytes, out, out + 36), 0u);
  EXPECT_EQ(std::string(out, sizeof(out)), std::string(sizeof(out), '*'));
}

TEST(SequentialUuid, RealUuidsAreNewAndSequential) {
  const UUID first = CreateSequentialUuid();
  const UUID second = CreateSequentialUuid();
  EXPECT_NE(std::memcmp(&first, &second, sizeof(UUID)), 0);
  // Version 1 (time based) in the high nibble of the seventh byte.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&first)[7] >> 4, 1);
  EXPECT_EQ(UuidToString(first).size(), 36u);
}

struct UuidFake {
  // Static because the patched import is a plain function pointer and carries no object with it.
  static inline RPC_STATUS status = RPC_S_OK;
  static RPC_STATUS RPC_ENTRY Create(UUID* out) {
    // The bytes are filled whatever the status, so an accepted status must yield the 5A text.
    std::memset(out, 0x5A, sizeof(UUID));
    return status;
  }
};

TEST(SequentialUuid, LocalOnlyStatusesAreAcceptedOthersThrow) {
  auto patch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "rpcrt4.dll", "UuidCreateSequential",
                                           reinterpret_cast<void*>(&UuidFake::Create));
  ASSERT_TRUE(patch);
  for (const RPC_STATUS status : {RPC_S_OK, RPC_S_UUID_LOCAL_ONLY, RPC_S_UUID_NO_ADDRESS}) {
    UuidFake::status = status;
    EXPECT_EQ(UuidToString(CreateSequentialUuid()), "5A5A5A5A-5A5A-5A5A-5A5A-5A5A5A5A5A5A") << status;
  }

  UuidFake::status = RPC_S_INVALID_ARG;
  try {
    CreateSequentialUuid();
    FAIL();
  } catch (const windows_helpers::WindowsErrorException& e) {
    EXPECT_STREQ(e.GetFile(), "helpers");
    EXPECT_EQ(e.GetLine(), 15u);
    EXPECT_EQ(e.GetSystemCode(), static_cast<std::uint32_t>(RPC_S_INVALID_ARG));
    EXPECT_EQ(e.GetResult(), yzo::eInvalidArgument);
    const std::u16string message(e.Message().view());
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. RPC_S_INVALID_ARG is 87, hence 0x57.
    EXPECT_EQ(message.rfind(u"System error: 0x00000057. ", 0), 0u);
    const std::u16string tail = u". Expression: 'result' failed to create UUID";
    // Without this check the unsigned subtraction below would wrap for a short message.
    ASSERT_GE(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
  }
}

}  // namespace
