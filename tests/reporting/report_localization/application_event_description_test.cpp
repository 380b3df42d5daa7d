/*
 * Fills sample event records about applications, wraps them with MakeReportEvent and compares the
 * text they produce with strings written out in full. The fixture's templates print a row as its
 * key and value and a word as its own key, so an expected text shows which rows a record yields
 * and in what order. Helpers fill the fields that several samples share, and a test then overrides
 * the few that matter to its case. SetUp's tables are the whole vocabulary: a word or row that a
 * sample needs and the tables lack makes its description fail, which the second test relies on.
 */
#include "reporting/report_localization/application_event_description.h"

#include <gtest/gtest.h>

#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;
namespace reason = tovzel_common::secure_desktop_request_reason;

// The value-initialisation gives fields not set here their defaults, so a sample differs only in
// pid, name and path.
ApplicationInfo Application(std::uint64_t pid, const char16_t* name, const char16_t* path) {
  ApplicationInfo application{};
  application.pid = pid;
  application.name = name;
  application.path = path;
  return application;
}

// This record holds the application's name and path as fields of its own and sets no pid, so its
// texts have no ApplicationPID row. Its rows also come in another order than those of the other
// records: Component follows EventType at once, and UserInfo comes after the object rows.
ApplicationObjectEventDetails BlockedWrite() {
  ApplicationObjectEventDetails r;
  r.eventId = eNotify_Product_ActionBlockedBySelfDefence;
  r.taskId = eTASK_SELFPROT;
  r.applicationName = u"tool.exe";
  r.applicationPath = u"C:\\Tools";
  r.objectType = eRegKey;
  r.objectName = u"Run";
  r.objectPath = u"HKLM\\Software";
  r.object = u"HKLM\\Software\\Run";
  // This code has its own entry in report\system_error, "Error_0x80000041", so the last row reads
  // "Result=no memory".
  r.resultCode = 0x80000041;
  r.userName = u"ann";
  r.userOrigin = eInteractive;
  return r;
}

// Works for a record type that has these members, and returns the changed copy. Fields that belong
// to one type only, such as storageId or sslError, are left for the caller to set afterwards.
template <class R>
R WithApplicationHead(R r, enNotifyIds eventId, enTaskID taskId) {
  r.eventId = eventId;
  r.taskId = taskId;
  r.application = Application(1234, u"gui.exe", u"C:\\Product");
  // Only the SSL event is expected to print this text, as its "Application" row. The other samples
  // carry it too, so their expected texts also check that it stays out.
  r.applicationText = u"Product GUI";
  r.userName = u"ann";
  r.userOrigin = eSystem;
  return r;
}

// TypeId selects the record type. Both types used below carry the same fields and are held to the
// same expected text.
template <std::uint32_t TypeId>
ApplicationEventRecord<TypeId> ApplicationEvent() {
  auto r = WithApplicationHead(ApplicationEventRecord<TypeId>{}, eNotify_Hips_AppPlacedInTrustedGroup, eTASK_HIPS);
  // A pid of 0 leaves out the ApplicationPID row, where 1234 would give "ApplicationPID=1234".
  r.application.pid = 0;
  r.object = u"Trusted";
  return r;
}

// The number selects the Reason row: 0 gives eSSL_INCORRECT_CERTIFICATE, 1 gives
// eSSL_DECODING_ERROR, and 2, which has no wording of its own, gives eNONE.
SslConnectionEventDetails SslEvent(std::uint32_t sslError) {
  auto r = WithApplicationHead(SslConnectionEventDetails{}, eNotify_Product_SslConnectionBrokenEvent, eTASK_HTTP);
  r.object = u"https://bank.example";
  r.sslError = sslError;
  return r;
}

class ApplicationEventDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    // UserInfo and Result are not listed because Rows adds them itself, with patterns other than
    // "{RowValue}".
    Rows({u"EventType", u"Component", u"Application", u"ApplicationName", u"ApplicationPath", u"ApplicationPID",
          u"ApplicationModule", u"ApplicationFunction", u"Object", u"ObjectType", u"ObjectPath", u"ObjectName",
          u"ResultDescription", u"Reason"});
    Words(u"report\\event_id", {u"eNotify_Product_ActionBlockedBySelfDefence", u"eNotify_Product_ThreatsUntreated",
                                u"eNotify_Product_ReportCleaned", u"eNotify_Product_SettingsChanged",
                                u"eNotify_Hips_AppPlacedInTrustedGroup", u"eNotify_Hips_AppActivityRuleApplied",
                                u"eNotify_Product_SslConnectionBrokenEvent"});
    Words(u"report\\task_id", {u"eTASK_SELFPROT", u"eTASK_PROTECTION", u"eTASK_HIPS", u"eTASK_HTTP"});
    Words(u"report\\user_origin", {u"eInteractive", u"eSystem"});
    Words(u"report\\object_type", {u"eRegKey"});
    // Storages and secure-desktop reasons take their words from this one section. rcsBackup and
    // Exit must stay out of it, since the failure test uses them as missing words.
    Words(u"report\\object_name_by_event_id", {u"rcsQuarantine", u"PauseProtection"});
    Words(u"report\\common", {u"InputSuccess"});
    Words(u"report\\app_function_code", {u"SysWritingToProcessMemory"});
    Words(u"report\\decision_reason", {u"eSSL_INCORRECT_CERTIFICATE", u"eSSL_DECODING_ERROR", u"eNONE"});
    // Error_Other words the codes that have no entry of their own: 0x80000046 becomes "error
    // 0x80000046".
    Section(u"report\\system_error", {{u"Error_0x80000041", u"no memory"}, {u"Error_Other", u"error {ErrorCode}"}});
  }
};

TEST_F(ApplicationEventDescriptionTest, DescribesEachKindRowByRow) {
  ApplicationObjectEventDetails succeeded = BlockedWrite();
  // A result of 1 counts as success although it is not zero, so no Result row is expected. The
  // emptied path and user name drop their rows as well, and UserInfo goes even though userOrigin
  // is still set.
  succeeded.resultCode = 1;
  succeeded.objectPath.clear();
  succeeded.userName.clear();
  ApplicationObjectEventDetails otherError = BlockedWrite();
  otherError.resultCode = 0x80000046;
  otherError.applicationPath.clear();

  auto cleaned = WithApplicationHead(ClearStorageEventDetails{}, eNotify_Product_ReportCleaned, eTASK_PROTECTION);
  cleaned.storageId = rcsQuarantine;
  auto untreated = WithApplicationHead(ClearStorageEventDetails{}, eNotify_Product_ThreatsUntreated, eTASK_PROTECTION);
  untreated.storageId = static_cast<ClearStorageIDs>(9);  // not worded: only event 217 words a storage

  auto secure = WithApplicationHead(SecureDesktopEventDetails{}, eNotify_Product_SettingsChanged, eTASK_PROTECTION);
  secure.requestReason = reason::PauseProtection;
  secure.credentialResult = reporting::InputCredentialResult::InputSuccess;

  auto function =
      WithApplicationHead(ApplicationFunctionEventDetails{}, eNotify_Hips_AppActivityRuleApplied, eTASK_HIPS);
  function.module = u"inject.dll";
  function.functionCode = reporting::AppResult::SysWritingToProcessMemory;
  function.object = u"lsass.exe";

  // Ends with a separator so that the Component row can be appended directly. The two storage
  // events and the secure-desktop request share it.
  const std::u16string applicationHead =
      u"ApplicationName=gui.exe\r\nApplicationPath=C:\\Product\r\nApplicationPID=1234\r\nUserInfo=ann/eSystem\r\n";
  const std::u16string sslHead =
      u"EventType=eNotify_Product_SslConnectionBrokenEvent\r\nApplication=Product GUI\r\nApplicationName=gui.exe\r\n"
      u"ApplicationPath=C:\\Product\r\nApplicationPID=1234\r\nUserInfo=ann/eSystem\r\nComponent=eTASK_HTTP\r\n"
      u"Object=https://bank.example\r\n";
  const std::u16string trusted =
      u"EventType=eNotify_Hips_AppPlacedInTrustedGroup\r\nApplicationName=gui.exe\r\nApplicationPath=C:\\Product\r\n"
      u"UserInfo=ann/eSystem\r\nComponent=eTASK_HIPS\r\nObject=Trusted";

  const DescribedEvent events[] = {
      {"an object event that failed", MakeReportEvent(BlockedWrite()),
       u"EventType=eNotify_Product_ActionBlockedBySelfDefence\r\nComponent=eTASK_SELFPROT\r\nApplicationName=tool."
       u"exe\r\n"
       u"ApplicationPath=C:\\Tools\r\nObject=HKLM\\Software\\Run\r\nObjectType=eRegKey\r\n"
       u"ObjectPath=HKLM\\Software\r\nObjectName=Run\r\nUserInfo=ann/eInteractive\r\nResult=no memory"},
      {"an object event that succeeded", MakeReportEvent(succeeded),
       u"EventType=eNotify_Product_ActionBlockedBySelfDefence\r\nComponent=eTASK_SELFPROT\r\nApplicationName=tool."
       u"exe\r\n"
       u"ApplicationPath=C:\\Tools\r\nObject=HKLM\\Software\\Run\r\nObjectType=eRegKey\r\nObjectName=Run"},
      {"an object event with an error of no text of its own", MakeReportEvent(otherError),
       u"EventType=eNotify_Product_ActionBlockedBySelfDefence\r\nComponent=eTASK_SELFPROT\r\nApplicationName=tool."
       u"exe\r\n"
       u"Object=HKLM\\Software\\Run\r\nObjectType=eRegKey\r\nObjectPath=HKLM\\Software\r\nObjectName=Run\r\n"
       u"UserInfo=ann/eInteractive\r\nResult=error 0x80000046"},
      {"the reports cleaned", MakeReportEvent(cleaned),
       u"EventType=eNotify_Product_ReportCleaned\r\n" + applicationHead +
           u"Component=eTASK_PROTECTION\r\nObject=rcsQuarantine"},
      {"a storage event other than the clean-up", MakeReportEvent(untreated),
       u"EventType=eNotify_Product_ThreatsUntreated\r\n" + applicationHead + u"Component=eTASK_PROTECTION"},
      {"a secure-desktop request", MakeReportEvent(secure),
       u"EventType=eNotify_Product_SettingsChanged\r\n" + applicationHead +
           u"Component=eTASK_PROTECTION\r\nObject=PauseProtection\r\nResultDescription=InputSuccess"},
      {"an application event, first type", MakeReportEvent(ApplicationEvent<0xba8688a5>()), trusted},
      {"an application event, second type", MakeReportEvent(ApplicationEvent<0xfd3cb1ba>()), trusted},
      {"an application's operation", MakeReportEvent(function),
       u"EventType=eNotify_Hips_AppActivityRuleApplied\r\nApplicationName=gui.exe\r\nApplicationPath=C:\\Product\r\n"
       u"ApplicationPID=1234\r\nApplicationModule=inject.dll\r\nApplicationFunction=SysWritingToProcessMemory\r\n"
       u"Object=lsass.exe\r\nUserInfo=ann/eSystem\r\nComponent=eTASK_HIPS"},
      {"an incorrect certificate", MakeReportEvent(SslEvent(0)), sslHead + u"Reason=eSSL_INCORRECT_CERTIFICATE"},
      {"a decoding error", MakeReportEvent(SslEvent(1)), sslHead + u"Reason=eSSL_DECODING_ERROR"},
      {"an SSL error of no known kind", MakeReportEvent(SslEvent(2)), sslHead + u"Reason=eNONE"},
  };
  ExpectDescriptions(events);
}

// Each case needs a key that the tables lack and that the test has not asked for before, which
// fits the default result code of ExpectLookupFailure. The first two use words that SetUp leaves
// out, and the other two remove a key first. A removal lasts until the end of the test, so a case
// added later must not need the removed keys.
TEST_F(ApplicationEventDescriptionTest, AMissingTemplateOrWordFailsTheWholeDescription) {
  auto cleaned = WithApplicationHead(ClearStorageEventDetails{}, eNotify_Product_ReportCleaned, eTASK_PROTECTION);
  cleaned.storageId = rcsBackup;
  ExpectLookupFailure(MakeReportEvent(cleaned));

  auto secure = WithApplicationHead(SecureDesktopEventDetails{}, eNotify_Product_SettingsChanged, eTASK_PROTECTION);
  secure.requestReason = reason::Exit;
  ExpectLookupFailure(MakeReportEvent(secure));

  // With the fallback gone, 0x80000046 has neither a text of its own nor a general one.
  factory->RemoveKey(u"report\\system_error", u"Error_Other");
  ApplicationObjectEventDetails failed = BlockedWrite();
  failed.resultCode = 0x80000046;
  ExpectLookupFailure(MakeReportEvent(failed));

  // A row that has a value but no template fails the whole description; it is not skipped.
  factory->RemoveKey(u"report\\description_rows", u"ApplicationModule");
  auto function =
      WithApplicationHead(ApplicationFunctionEventDetails{}, eNotify_Hips_AppActivityRuleApplied, eTASK_HIPS);
  function.module = u"inject.dll";
  function.functionCode = reporting::AppResult::SysWritingToProcessMemory;
  ExpectLookupFailure(MakeReportEvent(function));
}

}  // namespace
