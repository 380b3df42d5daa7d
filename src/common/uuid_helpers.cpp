/*
 * Creates sequential UUIDs and formats them as text. UuidToString views the UUID as raw bytes and
 * lets UuidToChars write into a stack buffer, whose content it then copies into the string.
 */
#include "common/uuid_helpers.h"

#include "yzo/check.h"

namespace {

constexpr char kSource[] = "helpers";
constexpr std::uint32_t kUuidBytes = 16;
constexpr std::uint32_t kUuidChars = 36;

}  // namespace

UUID CreateSequentialUuid() {
  UUID uuid{};
  const RPC_STATUS result = ::UuidCreateSequential(&uuid);
  // Both warnings still give a usable UUID.
  if (result != RPC_S_UUID_NO_ADDRESS && result != RPC_S_UUID_LOCAL_ONLY)
    YZO_CHECK_STATUS_MSG_AT(kSource, 15, result, "result", " failed to create UUID");
  return uuid;
}

std::uint32_t UuidToChars(const std::uint8_t* first, const std::uint8_t* last, char* out, char* outEnd) noexcept {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (last - first < static_cast<std::ptrdiff_t>(kUuidBytes)) return 0;
  if (outEnd - out < static_cast<std::ptrdiff_t>(kUuidChars)) return 0;
  // Two digits for each of 16 bytes plus four dashes give the 36 characters checked above.
  for (std::uint32_t i = 0; i < kUuidBytes; ++i) {
    // Groups of 4, 2, 2, 2 and 6 bytes.
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    *out++ = kDigits[first[i] >> 4];
    *out++ = kDigits[first[i] & 0xF];
  }
  return kUuidBytes;
}

yzo::types::basic_string_t<char> UuidToString(const UUID& uuid) {
  yzo::types::basic_string_t<char> text;
  // Memory order shows on little-endian Windows: a Data1 of 0x12345678 prints as 78563412.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&uuid);
  char chars[kUuidChars];
  // chars has no terminating zero, so the length is passed explicitly.
  if (UuidToChars(bytes, bytes + sizeof(UUID), chars, chars + kUuidChars) == kUuidBytes) text.assign(chars, kUuidChars);
  return text;
}
