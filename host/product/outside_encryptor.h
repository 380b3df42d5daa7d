#pragma once
// An outside encryptor for the emergency access container (0x95686cf2): Encrypt writes a
// four-byte mark and the input with every byte mixed with a position-dependent mask; Decrypt
// undoes it and refuses input without the mark (0x80000046). Each operation can be made to fail.
#include <cstdint>

#include "contracts/encryptor.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class Encryptor final : public HostObject<emergency_container::external::IEncryptor> {
 public:
  enum class Operation { kEncrypt, kDecrypt };
  using Bytes = yzo::types::vector_t<std::uint8_t>;

  // A failing operation answers the code and leaves out as it was.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // out is replaced by the whole result through out's own allocator.
  yzo::result_t Encrypt(const Bytes* in, Bytes* out) override;
  yzo::result_t Decrypt(const Bytes* in, Bytes* out) override;

 private:
  ~Encryptor() override;

  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
