/*
 * Hashes a block of bytes to 32 bits with MurmurHash2 and a fixed seed, mixing four bytes at a
 * time and then the one to three left over.
 */
#include "yzo/types/basic_string.h"

namespace yzo::detail {

std::uint32_t MurmurHash2(const void* data, std::uint32_t length) noexcept {
  constexpr std::uint32_t m = 0x5bd1e995;
  constexpr int r = 24;
  std::uint32_t h = 0xc70f6907u ^ length;
  const auto* p = static_cast<const unsigned char*>(data);
  while (length >= 4) {
    std::uint32_t k;
    // memcpy keeps the read legal at unaligned addresses.
    std::memcpy(&k, p, 4);
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    p += 4;
    length -= 4;
  }
  switch (length) {
    case 3: h ^= std::uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: h ^= std::uint32_t(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

}  // namespace yzo::detail
