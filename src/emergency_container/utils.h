#pragma once
// Texts of the container's records and algorithms.
#include <cstdint>

#include "emergency_container/container_records.h"
#include "yzo/types/basic_string.h"

namespace emergency_container {

// The record as one line for traces: every field but userName, numbers in decimal.
yzo::types::wstring_t ToString(const ContainerData& data);

// "Undefined", "Rc4" or "Aes256"; any other value throws yzo::CheckFailedException.
yzo::types::wstring_t AlgorithmName(std::uint32_t algorithm);

// The algorithm as one a packet can be made with or read by: Rc4 or Aes256. Any other value
// (Undefined included) throws yzo::ResultCodeException with 0x80000042, so that a packet is never
// made or read as empty blobs.
EncryptionAlgorithm RequirePacketAlgorithm(std::uint32_t algorithm);

}  // namespace emergency_container
