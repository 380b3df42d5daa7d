/*
 * Checks the descriptions of two kinds of update events: single update steps, such as a downloaded
 * file, and whole update tasks. Downloaded and UpdateTask supply complete events, and each case
 * changes a few fields to make rows appear, vanish or change their wording. The fixture's table
 * leaves some keys out on purpose, so that the second test can show a description failing when a
 * needed key is absent.
 */
#include "reporting/report_localization/update_description.h"

#include <gtest/gtest.h>

#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;
namespace updater = product_platform::updater_verdict;

// 2023-11-14 22:13:20 UTC.
constexpr std::uint64_t kReleaseDate = (1700000000ull + 11644473600ull) * 10000000ull;

// Complete base case: with these values every optional row except Error is written. Tests change
// their own copy.
UpdateEventDetails Downloaded() {
  UpdateEventDetails r;
  r.eventId = eNotify_Update_FileDownloaded;
  r.userName = u"SYSTEM";
  r.userOrigin = eSystem;
  r.detectName = u"bases";
  r.updaterVerdict = updater::FileDownloaded;
  r.decisionReason = eNONE;
  r.objectName = u"daily.avc";
  r.objectType = eFile;
  // The value counts steps of 100 nanoseconds since 1601, as a Windows FILETIME does: 11644473600
  // seconds lead from 1601 to 1970, and the factor 10000000 turns seconds into steps.
  r.releaseDate = kReleaseDate;
  // 1536 / 1024 = 1.5, so KbSize is used and the row reads "1.5 KB".
  r.size = 1536;
  r.errorCode = 0;
  r.updateSource = reporting::UpdateSource::AdministrationServer;
  return r;
}

UpdateTaskEventDetails UpdateTask() {
  UpdateTaskEventDetails r;
  r.eventId = eNotify_Update_ErrorNetworking;
  r.taskId = eTASK_UPDATER;
  r.userName = u"ann";
  r.userOrigin = eInitiator;
  r.applicationName = u"updater.exe";
  r.applicationPath = u"C:\\Product";
  // This code has a text in the updater_error section, which is used before system_error is tried.
  r.resultCode = 0x80000101;
  r.verdict = eUPDATER_ERROR;
  r.decisionReason = eERROR;
  return r;
}

class UpdateDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    Rows({u"EventType", u"ResultDescription", u"ResultDetectName", u"Error", u"ObjectType", u"ObjectName",
          u"UpdateSource", u"Size", u"Reason", u"ReleaseDate", u"ApplicationName", u"ApplicationPath", u"Component"});
    Words(u"report\\event_id",
          {u"eNotify_Update_FileDownloaded", u"eNotify_Update_ErrorNetworking", u"eNotify_Product_TaskCompleted"});
    // PatchInstalled has no word here, and the second test relies on that.
    Words(u"report\\updater_verdict", {u"FileDownloaded", u"Error"});
    Section(u"report\\updater_error", {{u"Error_0x80000101", u"no sources"}});
    Section(u"report\\system_error", {{u"Error_Other", u"error {ErrorCode}"}});
    Words(u"report\\object_type", {u"eFile"});
    Words(u"report\\updater_source", {u"AdministrationServer", u"HX", u"None"});
    // Has to follow Words, which gives None its own key as text; this replaces that text with an
    // empty one.
    factory->SetTemplate(u"report\\updater_source", u"None", u"");
    // There is no template for megabytes, so sizes in this table have to stay below 1 MB unless a
    // failure is wanted.
    Section(u"report\\updater_params", {{u"BytesSize", u"{Size} B"}, {u"KbSize", u"{Size} KB"}});
    Words(u"report\\decision_reason", {u"eNONE", u"eERROR"});
    Words(u"report\\user_origin", {u"eSystem", u"eInitiator", u"eUndefined"});
    Words(u"report\\task_id", {u"eTASK_UPDATER"});
    Words(u"report\\verdict", {u"eUPDATER_ERROR", u"eTASK_COMPLETED"});
  }
};

TEST_F(UpdateDescriptionTest, DescribesUpdatesAndUpdateTasksRowByRow) {
  UpdateEventDetails failed = Downloaded();
  failed.updaterVerdict = updater::Error;
  failed.detectName.clear();
  failed.errorCode = 0x80000101;
  // Zero means no size and, in the next line, no date: both rows are left out.
  failed.size = 0;
  failed.releaseDate = 0;
  failed.userName.clear();

  // The verdict stays FileDownloaded while the error code is set, which shows that the Error row
  // follows the code and not the verdict.
  UpdateEventDetails otherError = Downloaded();
  otherError.errorCode = 0x80000046;  // no updater text: the system error text
  // The largest size still given in bytes: "1023 B".
  otherError.size = 1023;
  otherError.updateSource = reporting::UpdateSource::None;  // worded empty
  otherError.userName.clear();

  UpdateTaskEventDetails completed = UpdateTask();
  completed.eventId = eNotify_Product_TaskCompleted;
  // Zero removes the Error row, which for update tasks comes last, after Reason; for single update
  // steps it stands before the object rows.
  completed.resultCode = 0;
  completed.verdict = eTASK_COMPLETED;
  completed.decisionReason = eNONE;
  completed.applicationPath.clear();

  // The expected date goes through the same formatter as the description, so the cases check that
  // the right value reaches the row, not how a date is spelt.
  const std::u16string releaseDate = Text(FormatFileTime(kReleaseDate));
  const DescribedEvent events[] = {
      {"a file downloaded", MakeReportEvent(Downloaded()),
       u"EventType=eNotify_Update_FileDownloaded\r\nResultDescription=FileDownloaded\r\nResultDetectName=bases\r\n"
       u"ObjectType=eFile\r\nObjectName=daily.avc\r\nUpdateSource=AdministrationServer\r\nSize=1.5 KB\r\n"
       u"Reason=eNONE\r\nUserInfo=SYSTEM/eSystem\r\nReleaseDate=" +
           releaseDate},
      {"an updater error without size or date", MakeReportEvent(failed),
       u"EventType=eNotify_Update_FileDownloaded\r\nResultDescription=Error\r\nError=no sources\r\nObjectType=eFile\r\n"
       u"ObjectName=daily.avc\r\nUpdateSource=AdministrationServer\r\nReason=eNONE"},
      {"an error the updater has no text for", MakeReportEvent(otherError),
       u"EventType=eNotify_Update_FileDownloaded\r\nResultDescription=FileDownloaded\r\nResultDetectName=bases\r\n"
       u"Error=error 0x80000046\r\nObjectType=eFile\r\nObjectName=daily.avc\r\nSize=1023 B\r\nReason=eNONE\r\n"
       u"ReleaseDate=" +
           releaseDate},
      {"an update task that failed", MakeReportEvent(UpdateTask()),
       u"EventType=eNotify_Update_ErrorNetworking\r\nApplicationName=updater.exe\r\nApplicationPath=C:\\Product\r\n"
       u"UserInfo=ann/eInitiator\r\nComponent=eTASK_UPDATER\r\nResultDescription=eUPDATER_ERROR\r\nReason=eERROR\r\n"
       u"Error=no sources"},
      {"an update task that completed", MakeReportEvent(completed),
       u"EventType=eNotify_Product_TaskCompleted\r\nApplicationName=updater.exe\r\nUserInfo=ann/eInitiator\r\n"
       u"Component=eTASK_UPDATER\r\nResultDescription=eTASK_COMPLETED\r\nReason=eNONE"},
  };
  ExpectDescriptions(events);
}

// Each removal lasts until the end of the test, so a later case must not depend on a key taken out
// earlier.
TEST_F(UpdateDescriptionTest, AMissingTemplateOrWordFailsTheWholeDescription) {
  UpdateEventDetails large = Downloaded();
  large.size = 5u << 20;  // MbSize, which the section lacks
  ExpectLookupFailure(MakeReportEvent(large));

  UpdateEventDetails unworded = Downloaded();
  // The verdict value itself is valid and only its word is absent, yet no partial text is
  // accepted.
  unworded.updaterVerdict = updater::PatchInstalled;
  ExpectLookupFailure(MakeReportEvent(unworded));

  factory->RemoveKey(u"report\\description_rows", u"ReleaseDate");
  ExpectLookupFailure(MakeReportEvent(Downloaded()));
  // With a zero date the removed row is never asked for, so the description succeeds again.
  UpdateEventDetails undated = Downloaded();
  undated.releaseDate = 0;
  EXPECT_NE(Describe(MakeReportEvent(undated)), u"");

  factory->RemoveKey(u"report\\system_error", u"Error_Other");
  UpdateTaskEventDetails task = UpdateTask();
  // Neither error section has a key for this code, and the general text has just been removed. The
  // ReleaseDate row taken out earlier plays no part, as update tasks do not show one.
  task.resultCode = 0x80000046;
  ExpectLookupFailure(MakeReportEvent(task));
}

}  // namespace
