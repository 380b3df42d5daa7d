/*
 * Helpers that check and read legacy profile records, decide which profile changes matter, and
 * convert legacy text for traces.
 */
#include "product_tray_facade_lib/profile_messages.h"

#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/exception.h"

namespace product::facade::tray {
namespace {
// The message's buffer holds no profile record.
constexpr yzo::result_t kNotAProfile = 0x8000005d;
}  // namespace

// The reference returned points into the message's own buffer, so it must not be used after that
// buffer is gone.
const cProfileBase& ProfileOf(const varnel_helpers::varnel_msg_subscriber::MsgData& message, const char* source,
                              std::uint32_t line) {
  const auto* record = static_cast<const cSerializable*>(message.buffer);
  // Beyond the size word, the record must be a profile before it is read as one.
  if (message.size != varnel::kSerializableSize || !record || !record->IsBasedOn(cProfileBase::kSerId))
    throw yzo::ResultCodeException(source, line, kNotAProfile);
  return static_cast<const cProfileBase&>(*record);
}

// "Product" counts whatever its flags are. With both flags 0, a profile named "Updater" gives true
// and "Protection" false; with either flag set, any name but "Product" gives false.
bool IsProductOrTaskChange(const cProfileBase& profile) noexcept {
  if (profile.m_sName.Equals("Product")) return true;
  return profile.m_nFlag2 == 0 && profile.m_nFlag1 == 0 && !profile.m_sName.Equals("Protection");
}

// The legacy error code is returned as it is, for the caller to check or convert.
varnel::result_t ReadProfile(VarnelObject taskManager, const char* name, cSerializable* record) noexcept {
  return varnel::TaskManagerOps(taskManager).GetProfileInfo(taskManager, name, record);
}

yzo::types::basic_string_t<char> NarrowName(const cWideStr& text) {
  yzo::types::basic_string_t<char> narrow;
  vn_yzo::VarnelStringToStdString(narrow, text);
  return narrow;
}

}  // namespace product::facade::tray
