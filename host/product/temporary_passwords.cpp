/*
 * Plays a store of per-session passwords together with the reader that decodes them. SetPassword
 * keeps one data object per session, GetPasswordData hands that object out, and ReadPasswordData
 * accepts it back and copies out its record. The map of sessions and the record for null data
 * share one mutex.
 */
#include "host/product/temporary_passwords.h"

namespace refhost {
namespace {

// An object of the storage that is no password data.
class ForeignObject final : public HostObject<yzo::IObject> {};

}  // namespace

void TemporaryPasswords::SetPassword(std::uint64_t session, tovzel_common::TemporaryPasswordData record, Form form) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_passwords[session] = {form, Make<PasswordData>(record)};
}

void TemporaryPasswords::SetNullDataRecord(tovzel_common::TemporaryPasswordData record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nullRecord = record;
}

// The map itself holds one reference to each object, so everything above one is out with callers:
// a count of 3 adds 2. An object replaced by a later SetPassword leaves the map and is no longer
// counted.
std::uint32_t TemporaryPasswords::DataObjectsOut() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::uint32_t out = 0;
  for (const auto& [session, stored] : m_passwords) out += stored.data->RefCount() - 1;
  return out;
}

yzo::result_t TemporaryPasswords::GetPasswordData(std::uint64_t sessionId, bool* found, yzo::IObject** data) {
  if (const yzo::result_t failure = m_failures[Operation::kGetPasswordData].Check()) return failure;
  if (!found || !data) return yzo::eInvalidArgument;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_passwords.find(sessionId);
  *found = it != m_passwords.end();
  *data = nullptr;
  // An unknown session is a success with found false and a null object, not an error.
  if (!*found) return yzo::eOk;
  switch (it->second.form) {
    case Form::kData:
      *data = static_cast<tovzel_common::IPasswordData*>(Ref<PasswordData>(it->second.data).detach());
      break;
    // detach gives the caller the only reference; the object is not in the map, so DataObjectsOut
    // does not see it.
    case Form::kForeignData: *data = Make<ForeignObject>().detach(); break;
    case Form::kNoData: break;
  }
  return yzo::eOk;
}

yzo::result_t TemporaryPasswords::ReadPasswordData(tovzel_common::IPasswordData* data,
                                                   tovzel_common::TemporaryPasswordData* record) {
  if (const yzo::result_t failure = m_failures[Operation::kReadPasswordData].Check()) return failure;
  if (!record) return yzo::eInvalidArgument;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!data) {
    *record = m_nullRecord;
    return yzo::eOk;
  }
  for (const auto& [session, stored] : m_passwords) {
    // Matches by object identity, not content, so an object whose session has since been given a
    // new password ends in eNotFound.
    if (static_cast<tovzel_common::IPasswordData*>(stored.data.get()) != data) continue;
    *record = stored.data->record;
    return yzo::eOk;
  }
  return yzo::eNotFound;
}

}  // namespace refhost
