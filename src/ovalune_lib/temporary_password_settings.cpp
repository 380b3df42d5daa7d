#include "ovalune_lib/temporary_password_settings.h"

#include <windows.h>

#include <cstdio>
#include <limits>

#include "reporting/report_localization/enum_text.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/datetime.h"
#include "yzo/trace.h"

OVALUNE_DEFINE_ENUM_TEXTS(enAskPasswordMode, OVALUNE_ASK_PASSWORD_MODE_MEMBERS, 14, FlagsToString)

namespace product::facade {
namespace {

using tovzel_common::TemporaryPasswordInfo;

constexpr char kSource[] = "temporary_password_settings_impl";
constexpr std::uint32_t kLineGetPasswordData = 36;
constexpr std::uint32_t kLineReadPasswordData = 43;
constexpr char kGetSettings[] = "[product::facade::TemporaryPasswordSettings::GetSettings] ";

// The FILETIME of a framework time; a time before 1601 throws TimeSystemError with 0x80000046.
FILETIME ToFileTime(std::uint64_t expiration) {
  // Ticks from 2^63 on are no framework time the runtime converts: they count as before 1601.
  const auto time = expiration > static_cast<std::uint64_t>(std::numeric_limits<yzo::datetime::utc_time_t>::max())
                        ? yzo::datetime::utc_time_t(-1)
                        : static_cast<yzo::datetime::utc_time_t>(expiration);
  return yzo::datetime::UtcTimeToFileTime(time);
}

// "dd.mm.yyyy hh:mm:ss" in UTC; a value that has no calendar form gets a text that says so, so
// that the trace never changes the call's result.
std::string ExpirationText(std::uint64_t expiration) {
  SYSTEMTIME st{};
  try {
    const FILETIME ft = ToFileTime(expiration);
    if (!::FileTimeToSystemTime(&ft, &st)) return "(no calendar time: " + std::to_string(expiration) + ")";
  } catch (...) {
    return "(no calendar time: " + std::to_string(expiration) + ")";
  }
  char text[32];
  std::snprintf(text, sizeof(text), "%02u.%02u.%04u %02u:%02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute,
                st.wSecond);
  return text;
}

// Each bool of the record's areas and the bit it stands for, in the record's order.
using Areas = TemporaryPasswordInfo::Areas;
constexpr struct {
  bool Areas::*field;
  enAskPasswordMode bit;
} kAreaBits[] = {
    {&Areas::onSaveSettings, eOnSaveSettings},
    {&Areas::onExitApp, eOnExitApp},
    {&Areas::onStopProtection, eOnStopProtection},
    {&Areas::onStopControl, eOnStopControl},
    {&Areas::onExitPolicy, eOnExitPolicy},
    {&Areas::onUninstall, eOnUninstall},
    {&Areas::onStartFDERecovery, eOnStartFDERecovery},
    {&Areas::onOpenReports, eOnOpenReports},
    {&Areas::onRestoreFromBackup, eOnRestoreFromBackup},
    {&Areas::onQOAdminChange, eOnQOAdminChange},
    {&Areas::onManageBackup, eOnManageBackup},
    {&Areas::onManageParentControl, eOnManageParentControl},
};

bool Has(std::uint32_t areas, enAskPasswordMode bit) noexcept {
  const auto mask = static_cast<std::uint32_t>(bit);
  return (areas & mask) == mask;
}

}  // namespace

TemporaryPasswordSettings::TemporaryPasswordSettings(yzo::IServiceLocator* locator)
    : m_reader(yzo::GetInterface<tovzel_common::IPasswordDataReader>(locator)),
      m_storage(yzo::GetInterface<tovzel_common::ITemporaryPasswordStorage>(locator)),
      m_tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

yzo::result_t TemporaryPasswordSettings::GetSettings(std::uint64_t sessionId, TemporaryPasswordInfo& info) {
  return yzo::CallWithBoundary(m_tracer.get(), nullptr, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetSettings << "session id = " << sessionId;
    bool found = false;
    yzo::intrusive_ptr<yzo::IObject> data;
    YZO_CHECK_RESULT_AT(kSource, kLineGetPasswordData,
                        m_storage->GetPasswordData(sessionId, &found, data.put()));
    if (!found) return;
    yzo::intrusive_ptr<tovzel_common::IPasswordData> passwordData;
    if (data) {
      passwordData = yzo::QueryAs<tovzel_common::IPasswordData>(data.get());
      if (!passwordData) return;
    }
    tovzel_common::TemporaryPasswordData record;
    YZO_CHECK_RESULT_AT(kSource, kLineReadPasswordData, m_reader->ReadPasswordData(passwordData.get(), &record));
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetSettings
                                         << "password data: expiration = " << ExpirationText(record.expiration)
                                         << "; areas = " << ToString(static_cast<enAskPasswordMode>(record.areas));
    // Converted before info is touched: a time the runtime refuses leaves info as it was.
    const FILETIME expiration = ToFileTime(record.expiration);
    info.hasPassword = true;
    info.expiration = expiration;
    for (const auto& [field, bit] : kAreaBits) info.areas.*field = Has(record.areas, bit);
  });
}

}  // namespace product::facade
