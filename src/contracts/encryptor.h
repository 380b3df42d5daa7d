#pragma once
// The outside encryptor: the asymmetric part of packing a container, supplied by whoever makes
// the composer (the device control facade on the protected computer, the administration side on
// its own).
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/vector.h"

namespace emergency_container::external {

struct IEncryptor : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x95686cf2;
  // A non-negative result means out holds the whole result and nothing else.
  virtual yzo::result_t Encrypt(const yzo::types::vector_t<std::uint8_t>* in,
                                yzo::types::vector_t<std::uint8_t>* out) = 0;
  virtual yzo::result_t Decrypt(const yzo::types::vector_t<std::uint8_t>* in,
                                yzo::types::vector_t<std::uint8_t>* out) = 0;
};

}  // namespace emergency_container::external
