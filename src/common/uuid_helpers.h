#pragma once
// New sequential UUIDs and their canonical text: 36 upper-case hexadecimal characters in groups
// of 8-4-4-4-12 joined by '-', the bytes in memory order, no braces.
#include <rpc.h>

#include <cstdint>

#include "yzo/types/basic_string.h"

// A new sequential UUID; unique on this computer only when Windows has no network address for it.
// Any other failure throws windows_helpers::WindowsErrorException (source "helpers").
UUID CreateSequentialUuid();

// The text of 16 bytes at [first, last) into [out, outEnd). Returns 16 after writing 36
// characters; 0, with nothing written, when the bytes are fewer than 16 or the output holds
// fewer than 36 characters.
std::uint32_t UuidToChars(const std::uint8_t* first, const std::uint8_t* last, char* out, char* outEnd) noexcept;

// The text of a UUID (36 characters).
yzo::types::basic_string_t<char> UuidToString(const UUID& uuid);
