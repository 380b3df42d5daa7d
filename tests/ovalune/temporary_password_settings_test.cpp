// Temporary password settings through the real DLL: a session's password with its expiration and
// its areas, read from the host's storage and reader.
#include <gtest/gtest.h>

#include <cstring>

#include "contracts/temporary_password.h"
#include "host/product/temporary_passwords.h"
#include "module_fixture.h"

namespace {

using tovzel_common::TemporaryPasswordData;
using tovzel_common::TemporaryPasswordInfo;
using Form = refhost::TemporaryPasswords::Form;
using Operation = refhost::TemporaryPasswords::Operation;

constexpr yzo::clsid_t kSettings = 0x5ec5f6c1;
// Stored expirations count from an earlier zero than a FILETIME but in steps of the same size, so
// the conversion is a plain subtraction of this value. Anything smaller has no FILETIME.
constexpr std::uint64_t kEpoch = 5748192000000000;  // 1601-01-01 in framework ticks
// 2021-03-05 14:07:09 UTC as a FILETIME.
constexpr std::uint64_t kMarch2021 = 132594268290000000;

// The order here fixes the columns of the expected rows below: index 0 is onSaveSettings, 5 is
// onUninstall, and 10 and 11 are the backup and parent-control areas.
std::vector<bool> Bools(const TemporaryPasswordInfo::Areas& a) {
  return {a.onSaveSettings,      a.onExitApp,       a.onStopProtection,   a.onStopControl,
          a.onExitPolicy,        a.onUninstall,     a.onStartFDERecovery, a.onOpenReports,
          a.onRestoreFromBackup, a.onQOAdminChange, a.onManageBackup,     a.onManageParentControl};
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 bits is
// undefined.
std::uint64_t Ticks(const FILETIME& ft) { return (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

class TemporaryPasswordRoad : public ModuleClassTest {
 protected:
  void SetUp() override {
    // One object serves as both storage and reader. The casts choose the base that belongs to each
    // id, as the two interface pointers of one object can differ.
    host.locator().Register(tovzel_common::ITemporaryPasswordStorage::iid,
                            static_cast<tovzel_common::ITemporaryPasswordStorage*>(passwords.get()));
    host.locator().Register(tovzel_common::IPasswordDataReader::iid,
                            static_cast<tovzel_common::IPasswordDataReader*>(passwords.get()));
    settings = Create<tovzel_common::ITemporaryPasswordSettings>(kSettings);
    ASSERT_TRUE(settings) << std::hex << lastResult;
  }
  void Release() override {
    settings.reset();
    // Each data object that the storage gave out must have come back once the settings object is
    // gone.
    EXPECT_EQ(passwords->DataObjectsOut(), 0u);
  }

  refhost::Ref<refhost::TemporaryPasswords> passwords = refhost::Make<refhost::TemporaryPasswords>();
  refhost::Ref<tovzel_common::ITemporaryPasswordSettings> settings;
};

TEST_F(TemporaryPasswordRoad, APasswordIsReadWithItsExpirationAndAreas) {
  // The bits do not follow the order of the columns: 0x4 is bit 2 but sets column 5. 0x8000393F
  // has bits 0 to 5, 8 and 11 to 13 for the first ten columns, while its bit 31 sets none; 0xC000
  // has bits 14 and 15 for the last two.
  const struct {
    std::uint32_t areas;
    std::vector<bool> bools;
    const char* text;
  } cases[] = {
      {0x8000393F, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, "areas = eAllPswrdEnabled"},
      {0xC000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, "areas = eNoMask|eOnManageBackup|eOnManageParentControl"},
      {0, std::vector<bool>(12, false), "areas = eNoMask"},
      {3, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "areas = eNoMask|eOnSaveSettings|eOnExitApp"},
      {0x4, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, "areas = eOnUninstall"},
  };
  // Every case gets a session of its own, counted from 1, so the five cases end with the session
  // id 5 that is looked for in the trace after the loop.
  std::uint64_t session = 1;
  for (const auto& c : cases) {
    passwords->SetPassword(session, {c.areas, kEpoch + kMarch2021});
    TemporaryPasswordInfo info;
    ASSERT_EQ(settings->GetSettings(session, info), 0u);
    EXPECT_TRUE(info.hasPassword);
    EXPECT_EQ(Ticks(info.expiration), kMarch2021);
    EXPECT_EQ(Bools(info.areas), c.bools) << std::hex << c.areas;
    EXPECT_TRUE(Traced(700, std::string("[product::facade::TemporaryPasswordSettings::GetSettings] password data: "
                                        "expiration = 05.03.2021 14:07:09; ") +
                                c.text))
        << c.text;
    ++session;
  }
  EXPECT_TRUE(Traced(700, "[product::facade::TemporaryPasswordSettings::GetSettings] session id = 5"));
}

TEST_F(TemporaryPasswordRoad, WithoutAPasswordOrItsDataTheRecordIsLeftAlone) {
  passwords->SetPassword(2, {3, kEpoch}, Form::kForeignData);
  passwords->SetPassword(3, {3, kEpoch}, Form::kNoData);
  // This is what the reader answers for a null object. Its area bit and time differ from the 3
  // stored for session 3, so the result shows where the data came from.
  passwords->SetNullDataRecord({0x1, kEpoch});
  // Session 1 has no password at all and session 2 has data of a foreign kind; both count as
  // success without a password.
  for (const std::uint64_t session : {std::uint64_t(1), std::uint64_t(2)}) {
    TemporaryPasswordInfo info;
    std::memset(&info.areas, 0, sizeof(info.areas));
    ASSERT_EQ(settings->GetSettings(session, info), 0u);
    EXPECT_FALSE(info.hasPassword) << session;
  }
  // Found without a data object: the reader reads the null object.
  TemporaryPasswordInfo info;
  ASSERT_EQ(settings->GetSettings(3, info), 0u);
  EXPECT_TRUE(info.hasPassword);
  // The null record's time is kEpoch, and kEpoch - kEpoch gives 0.
  EXPECT_EQ(Ticks(info.expiration), 0u);
  EXPECT_TRUE(info.areas.onSaveSettings);
}

TEST_F(TemporaryPasswordRoad, FailuresAndTimesBefore1601GiveTheirCodes) {
  // The two times lie at both ends of what cannot be converted: one tick before 1601, and the
  // largest 64-bit value.
  passwords->SetPassword(1, {3, kEpoch - 1});
  passwords->SetPassword(2, {3, 0xFFFFFFFFFFFFFFFFull});
  // The trace text needs the time in calendar form, so both rounds must give the same code whether
  // that text is wanted or not.
  for (const bool traced : {true, false}) {
    host.tracer().EnableLevel(700, traced);
    for (const std::uint64_t session : {std::uint64_t(1), std::uint64_t(2)}) {
      // A last error left behind by an earlier call has no say in the result.
      ::SetLastError(ERROR_FILE_NOT_FOUND);
      TemporaryPasswordInfo info;
      EXPECT_EQ(settings->GetSettings(session, info), 0x80000046u) << session << traced;
      EXPECT_FALSE(info.hasPassword);
    }
  }
  host.tracer().EnableLevel(700, true);
  EXPECT_TRUE(Traced(700, "expiration = (no calendar time: 5748191999999999)"));
  EXPECT_TRUE(Traced(300, "Invalid utc timestamp for windows platform"));

  passwords->failures()[Operation::kGetPasswordData].FailAll(0x80000045);
  TemporaryPasswordInfo info;
  EXPECT_EQ(settings->GetSettings(1, info), 0x80000045u);
  // The four calls are those of the loop above, two sessions in two rounds; the failed storage
  // call has added none.
  EXPECT_EQ(passwords->failures()[Operation::kReadPasswordData].Calls(), 4u) << "the reader is not called";
  EXPECT_TRUE(Traced(300, "At temporary_password_settings_impl(36)"));
  passwords->failures().Stop();
  // The password gets a valid time again, so the reader's failure is the only one left to cause
  // the code.
  passwords->SetPassword(1, {3, kEpoch});
  passwords->failures()[Operation::kReadPasswordData].FailAll(0x80000045);
  EXPECT_EQ(settings->GetSettings(1, info), 0x80000045u);
  EXPECT_TRUE(Traced(300, "At temporary_password_settings_impl(43)"));
  passwords->failures().Stop();
}

}  // namespace
