#pragma once
// The host's temporary-password storage (0xfb3bca76) and password-data reader (0xa168546f): a
// session's password is a data object that the reader turns into its areas and expiration.
#include <cstdint>
#include <map>
#include <mutex>

#include "contracts/temporary_password.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

// The storage's data object: answers IPasswordData unless made as a foreign object.
class PasswordData final : public HostObject<tovzel_common::IPasswordData> {
 public:
  explicit PasswordData(tovzel_common::TemporaryPasswordData record) : record(record) {}
  const tovzel_common::TemporaryPasswordData record;
};

class TemporaryPasswords final
    : public HostObject<tovzel_common::ITemporaryPasswordStorage, tovzel_common::IPasswordDataReader> {
 public:
  enum class Operation { kGetPasswordData, kReadPasswordData };
  // How a session's password is stored.
  enum class Form {
    kData,         // found, with a data object the reader understands
    kForeignData,  // found, with an object that does not answer IPasswordData
    kNoData,       // found, without a data object (the reader reads a null object)
  };

  void SetPassword(std::uint64_t session, tovzel_common::TemporaryPasswordData record, Form form = Form::kData);
  // What ReadPasswordData gives for a null object.
  void SetNullDataRecord(tovzel_common::TemporaryPasswordData record);
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // Data objects handed out and not released yet.
  std::uint32_t DataObjectsOut() const;

  yzo::result_t GetPasswordData(std::uint64_t sessionId, bool* found, yzo::IObject** data) override;
  yzo::result_t ReadPasswordData(tovzel_common::IPasswordData* data,
                                 tovzel_common::TemporaryPasswordData* record) override;

 private:
  struct Stored {
    Form form;
    Ref<PasswordData> data;
  };
  mutable std::mutex m_mutex;
  std::map<std::uint64_t, Stored> m_passwords;
  tovzel_common::TemporaryPasswordData m_nullRecord;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
