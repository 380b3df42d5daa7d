#pragma once
// An outside encryptor for the emergency access container (0x95686cf2): Encrypt writes a
// four-byte mark and the input with every byte mixed with a position-dependent mask; Decrypt
// undoes it and refuses input without the mark (0x80000046). Each operation can be made to fail.
#include <cstdint>
#include <mutex>

#include "contracts/encryptor.h"
#include "host/framework/host_object.h"

namespace refhost {

class Encryptor final : public HostObject<emergency_container::external::IEncryptor> {
 public:
  enum class Operation { kEncrypt, kDecrypt };
  using Bytes = yzo::types::vector_t<std::uint8_t>;

  // The operation answers code, leaving out as it was, until StopFailing.
  void FailWith(Operation operation, yzo::result_t code);
  void StopFailing();
  std::uint32_t Calls(Operation operation) const;

  // out is replaced by the whole result through out's own allocator.
  yzo::result_t Encrypt(const Bytes* in, Bytes* out) override;
  yzo::result_t Decrypt(const Bytes* in, Bytes* out) override;

 private:
  ~Encryptor() override;
  // Counts the call; the failure set for operation, or 0.
  yzo::result_t Enter(Operation operation);

  mutable std::mutex m_mutex;
  yzo::result_t m_failures[2] = {yzo::eOk, yzo::eOk};
  std::uint32_t m_calls[2] = {0, 0};
};

}  // namespace refhost
