/*
 * Checks the text built for task events and keyboard authorization events against a small table of
 * templates that the fixture sets up. Most words in the table show their own key, so the expected
 * text tells which key was looked up. TaskEvent turns one set of plain fields into an event of a
 * chosen numeric type, and the tests compare the whole description, row order included. Some steps
 * then remove or empty a key to show which lookups an event makes, so the order of steps inside
 * those tests matters.
 */
#include "reporting/report_localization/task_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description_lines.h"
#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

// Holds the table for task and keyboard events alike, because KeyboardDescriptionTest inherits
// this set-up. A word needed by a new case has to be added here first, since a missing one fails
// the description.
class TaskDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    Rows({u"EventType", u"ApplicationName", u"ApplicationPath", u"ScanOptions", u"Component", u"ResultDescription",
          u"ObjectType", u"ObjectName", u"Reason", u"Error", u"KeyboardVendor", u"KeyboardName", u"KeyboardPath"});
    Words(u"report\\event_id", {u"eNotify_Product_TaskStarted", u"eNotify_Product_TaskCompleted",
                                u"eNotify_KbdAuth_AuthorizationSucceeded"});
    Words(u"report\\user_origin", {u"eInitiator", u"eUndefined", u"eInteractive"});
    Words(u"report\\task_id", {u"eTASK_F_RUNTIME", u"eTASK_UPDATER", u"eTASK_KBDAUTH"});
    Words(u"report\\verdict", {u"eTASK_STARTED", u"eTASK_FAILED", u"eTASK_COMPLETED", u"eALLOWED"});
    Words(u"report\\object_type", {u"eTask"});
    Words(u"report\\decision_reason", {u"eNONE", u"eTASKSTOPPED"});
    // A code with its own key, such as 0x80000041, is shown as that text. 0x80000046 has no key
    // here and falls to Error_Other, where the placeholder becomes the code: "error 0x80000046".
    Section(u"report\\system_error", {{u"Error_0x80000041", u"out of memory"}, {u"Error_Other", u"error {ErrorCode}"}});
    // Scan settings: each row shows its key, each word its key.
    Templates options{{u"Separator", u"; "},
                      {u"SignatureAnalysis", u"signatures"},
                      {u"ScanTechnologies", u"ScanTechnologies:{Tolvane}/{Murrick}"}};
    // Each of these templates puts its key before the value, so ScanMode with the word
    // WorkingMode_Smart reads "ScanMode:WorkingMode_Smart". SignatureAnalysis above has no
    // placeholder and stands in the options as a bare word.
    for (const char16_t* row : {u"SettingsLevel", u"HeuristicAnalysis", u"ScanMode", u"ScanAction", u"CheckWmuf",
                                u"UseAntiphishing", u"ProtectionScope", u"AttachmentFilter", u"EmbeddingIntoSystem"})
      options[row] = std::u16string(row) + u":{RowValue}";
    // These words match the enum values that TaskEvent sets; another value there needs its word
    // here. Keys are matched as spelt, AntiphisingState included.
    for (const char16_t* word : {u"SettingsLevel_High", u"HeuristicLevel_Deep", u"WorkingMode_Smart",
                                 u"ScanAction_Inform", u"AntiphisingState_HeuristicOn", u"MailScope_AllMessages",
                                 u"MailAttachmentFilter_Rename", u"EmbeddingIntoSystem_All"})
      options[word] = word;
    Section(u"report\\scan_options_text", options);
    // These word the on/off settings: useTechnologies fills both placeholders of ScanTechnologies,
    // giving "yes/yes", while CheckWmuf reads "no" without TaskEvent setting anything for it.
    Section(u"report\\common", {{u"Yes", u"yes"}, {u"No", u"no"}});
  }
};

// Base case of the task tests: a task that started without an error. It is returned by value, so a
// test can change its own copy field by field.
TaskEventDetails StartedScan() {
  TaskEventDetails r;
  r.eventId = eNotify_Product_TaskStarted;
  r.taskId = eTASK_F_RUNTIME;
  r.userName = u"ann";
  r.userOrigin = eInitiator;
  r.applicationName = u"console.exe";
  r.applicationPath = u"C:\\Program Files\\Tool";
  // With this code no Error row is written; tests that want one put a failure code here.
  r.resultCode = yzo::eOk;
  r.verdict = eTASK_STARTED;
  r.decisionReason = eNONE;
  return r;
}

// The numeric id picks the event type, so one set of fields can be described as many types. Record
// is a template over that id: TaskEventRecord for tasks without scan settings, ScanTaskEventRecord
// for those with them.
template <template <std::uint32_t> class Record, std::uint32_t TypeId>
yzo::anyptr TaskEvent(const TaskEventDetails& fields) {
  Record<TypeId> record;
  // Assigning through the base reference copies only the TaskEventDetails part, so what the record
  // adds, such as scanSettings, keeps its initial state until it is set below.
  static_cast<TaskEventDetails&>(record) = fields;
  // Decided at compile time for each record type. For a record without scanSettings the block is
  // discarded, so its member accesses do not have to compile.
  if constexpr (requires { record.scanSettings; }) {
    // The same values go to every scan type, also those settings that a type does not show. The
    // expected ScanOptions text therefore proves which settings each type picks.
    record.scanSettings.settingsLevel = reporting::SettingsLevel::High;
    record.scanSettings.heuristicLevel = reporting::HeuristicLevel::Deep;
    record.scanSettings.workingMode = reporting::WorkingMode::Smart;
    record.scanSettings.scanAction = reporting::ScanAction::Inform;
    record.scanSettings.antiphishingState = reporting::AntiphisingState::HeuristicOn;
    record.scanSettings.mailScope = reporting::MailScope::AllMessages;
    record.scanSettings.attachmentFilter = reporting::MailAttachmentFilter::Rename;
    record.scanSettings.embeddingIntoSystem = reporting::EmbeddingIntoSystem::All;
    record.scanSettings.useTechnologies = true;
  }
  return MakeReportEvent(record);
}

// Expands the id list into one event per type id, in the order given, with the same fields in
// each.
template <std::uint32_t... TypeIds>
std::vector<yzo::anyptr> PlainTaskEvents(const TaskEventDetails& fields) {
  return {TaskEvent<TaskEventRecord, TypeIds>(fields)...};
}

TEST_F(TaskDescriptionTest, DescribesTaskEventsRowByRow) {
  TaskEventDetails failed = StartedScan();
  failed.eventId = eNotify_Product_TaskCompleted;
  failed.taskId = eTASK_UPDATER;
  // An empty name or path drops its row instead of leaving a row without a value.
  failed.applicationName.clear();
  failed.applicationPath.clear();
  // An undefined origin is still written, as "ann/eUndefined", while there is a user name.
  failed.userOrigin = eUndefined;
  failed.verdict = eTASK_FAILED;
  failed.decisionReason = eTASKSTOPPED;
  failed.resultCode = 0x80000041;
  TaskEventDetails failedOtherwise = failed;
  // Without a user name the whole UserInfo row goes, although the origin is still set.
  failedOtherwise.userName.clear();
  failedOtherwise.resultCode = 0x80000046;
  TaskEventDetails returnedFalse = failed;
  // The verdict is still eTASK_FAILED and only the Error row disappears, so that row hangs on the
  // result code and not on the verdict.
  returnedFalse.resultCode = yzo::eFalse;

  // Component and ObjectName both show the word of the task id. The four scan cases differ only in
  // type id: SettingsLevel, HeuristicAnalysis and ScanAction appear in each, ScanMode only for
  // file scans and ProtectionScope only for mail.
  const DescribedEvent events[] = {
      {"a task without scan settings", TaskEvent<TaskEventRecord, 0x3240ea9c>(StartedScan()),
       Lines({u"EventType=eNotify_Product_TaskStarted", u"ApplicationName=console.exe",
              u"ApplicationPath=C:\\Program Files\\Tool", u"UserInfo=ann/eInitiator", u"Component=eTASK_F_RUNTIME",
              u"ResultDescription=eTASK_STARTED", u"ObjectType=eTask", u"ObjectName=eTASK_F_RUNTIME",
              u"Reason=eNONE"})},
      {"a failure with its own error text, no application", TaskEvent<TaskEventRecord, 0xeae962fd>(failed),
       Lines({u"EventType=eNotify_Product_TaskCompleted", u"UserInfo=ann/eUndefined", u"Component=eTASK_UPDATER",
              u"ResultDescription=eTASK_FAILED", u"ObjectType=eTask", u"ObjectName=eTASK_UPDATER",
              u"Reason=eTASKSTOPPED", u"Error=out of memory"})},
      {"a failure worded by the general error text", TaskEvent<TaskEventRecord, 0x7ce192c6>(failedOtherwise),
       Lines({u"EventType=eNotify_Product_TaskCompleted", u"Component=eTASK_UPDATER", u"ResultDescription=eTASK_FAILED",
              u"ObjectType=eTask", u"ObjectName=eTASK_UPDATER", u"Reason=eTASKSTOPPED", u"Error=error 0x80000046"})},
      {"the result False is no error", TaskEvent<TaskEventRecord, 0xcb26492d>(returnedFalse),
       Lines({u"EventType=eNotify_Product_TaskCompleted", u"UserInfo=ann/eUndefined", u"Component=eTASK_UPDATER",
              u"ResultDescription=eTASK_FAILED", u"ObjectType=eTask", u"ObjectName=eTASK_UPDATER",
              u"Reason=eTASKSTOPPED"})},
      {"file scan settings", TaskEvent<ScanTaskEventRecord, 0x453f42a3>(StartedScan()),
       Lines({u"EventType=eNotify_Product_TaskStarted", u"ApplicationName=console.exe",
              u"ApplicationPath=C:\\Program Files\\Tool", u"UserInfo=ann/eInitiator",
              u"ScanOptions=SettingsLevel:SettingsLevel_High; signatures; HeuristicAnalysis:HeuristicLevel_Deep; "
              u"ScanMode:WorkingMode_Smart; ScanTechnologies:yes/yes; ScanAction:ScanAction_Inform",
              u"Component=eTASK_F_RUNTIME", u"ResultDescription=eTASK_STARTED", u"ObjectType=eTask",
              u"ObjectName=eTASK_F_RUNTIME", u"Reason=eNONE"})},
      {"web scan settings", TaskEvent<ScanTaskEventRecord, 0x16288bde>(StartedScan()),
       Lines({u"EventType=eNotify_Product_TaskStarted", u"ApplicationName=console.exe",
              u"ApplicationPath=C:\\Program Files\\Tool", u"UserInfo=ann/eInitiator",
              u"ScanOptions=SettingsLevel:SettingsLevel_High; CheckWmuf:no; HeuristicAnalysis:HeuristicLevel_Deep; "
              u"UseAntiphishing:AntiphisingState_HeuristicOn; ScanAction:ScanAction_Inform",
              u"Component=eTASK_F_RUNTIME", u"ResultDescription=eTASK_STARTED", u"ObjectType=eTask",
              u"ObjectName=eTASK_F_RUNTIME", u"Reason=eNONE"})},
      {"mail scan settings", TaskEvent<ScanTaskEventRecord, 0x6c1e173a>(StartedScan()),
       Lines({u"EventType=eNotify_Product_TaskStarted", u"ApplicationName=console.exe",
              u"ApplicationPath=C:\\Program Files\\Tool", u"UserInfo=ann/eInitiator",
              u"ScanOptions=SettingsLevel:SettingsLevel_High; ProtectionScope:MailScope_AllMessages; "
              u"AttachmentFilter:MailAttachmentFilter_Rename; HeuristicAnalysis:HeuristicLevel_Deep; "
              u"ScanAction:ScanAction_Inform; EmbeddingIntoSystem:EmbeddingIntoSystem_All",
              u"Component=eTASK_F_RUNTIME", u"ResultDescription=eTASK_STARTED", u"ObjectType=eTask",
              u"ObjectName=eTASK_F_RUNTIME", u"Reason=eNONE"})},
      {"basic scan settings", TaskEvent<ScanTaskEventRecord, 0x8f66048c>(StartedScan()),
       Lines({u"EventType=eNotify_Product_TaskStarted", u"ApplicationName=console.exe",
              u"ApplicationPath=C:\\Program Files\\Tool", u"UserInfo=ann/eInitiator",
              u"ScanOptions=SettingsLevel:SettingsLevel_High; HeuristicAnalysis:HeuristicLevel_Deep; "
              u"ScanAction:ScanAction_Inform",
              u"Component=eTASK_F_RUNTIME", u"ResultDescription=eTASK_STARTED", u"ObjectType=eTask",
              u"ObjectName=eTASK_F_RUNTIME", u"Reason=eNONE"})},
  };
  ExpectDescriptions(events);
}

// One type serves as the yardstick, its exact text being checked in the test above, and the other
// ids are held to it. A new task type without scan settings belongs in this list.
TEST_F(TaskDescriptionTest, EveryTaskTypeWithoutScanSettingsGetsTheSameRows) {
  const std::u16string expected = Describe(TaskEvent<TaskEventRecord, 0x3240ea9c>(StartedScan()));
  // Stops here if the yardstick itself shows scan settings, because comparing the other types with
  // it would then prove nothing.
  ASSERT_EQ(expected.find(u"ScanOptions"), std::u16string::npos);
  const std::vector<yzo::anyptr> events =
      PlainTaskEvents<0x3240ea9c, 0x7ce192c6, 0xcb26492d, 0x1f66c928, 0x312dda07, 0x575007d1, 0x88169d40, 0x8cd4b4cd,
                      0x9e48f23a, 0xa4d5cdb8, 0xb102a917, 0xc1946b9c, 0xc323d0a3, 0xcb5785af, 0xce68ef6b, 0xd1eb2f48,
                      0xe64f8eca, 0xeae962fd>(StartedScan());
  for (const yzo::anyptr& event : events) EXPECT_EQ(Describe(event), expected) << std::hex << event.type_id();
}

TEST_F(TaskDescriptionTest, AMissingRowOrSettingsWordFailsTheDescription) {
  // The key stays removed for the rest of this test. The basic settings are enough to hit it,
  // since they include ScanAction.
  factory->RemoveKey(u"report\\scan_options_text", u"ScanAction_Inform");
  ExpectLookupFailure(TaskEvent<ScanTaskEventRecord, 0x8f66048c>(StartedScan()));
  // A task without scan settings never asks for them.
  EXPECT_NE(Describe(TaskEvent<TaskEventRecord, 0x3240ea9c>(StartedScan())), u"");

  TaskEventDetails failed = StartedScan();
  // The same type id was described just above with a good result code, so the failure below comes
  // from the Error row that this code asks for.
  failed.resultCode = 0x80000041;
  factory->RemoveKey(u"report\\description_rows", u"Error");
  ExpectLookupFailure(TaskEvent<TaskEventRecord, 0x3240ea9c>(failed));
}

// Adds nothing to the inherited table; the separate class gives the keyboard tests their own suite
// name in GoogleTest.
class KeyboardDescriptionTest : public TaskDescriptionTest {};

// Keyboard events name their verdict row Result, where task events use ResultDescription, and they
// have no object or reason rows.
TEST_F(KeyboardDescriptionTest, ListsVendorNameAndPathThenTheUserAndTheResult) {
  KeyboardEventDetails keyboard;
  keyboard.eventId = eNotify_KbdAuth_AuthorizationSucceeded;
  keyboard.taskId = eTASK_KBDAUTH;
  keyboard.keyboardVendor = u"Acme";
  keyboard.keyboardPath = u"HID\\VID_046D&PID_C31C";
  keyboard.keyboardName = u"USB Keyboard";
  keyboard.verdict = eALLOWED;
  keyboard.userName = u"ann";
  keyboard.userOrigin = eInteractive;
  // Clearing vendor and user must remove exactly those two rows and leave the order of the others
  // as it was.
  KeyboardEventDetails unnamed = keyboard;
  unnamed.keyboardVendor.clear();
  unnamed.userName.clear();

  const DescribedEvent events[] = {
      {"every value set", MakeReportEvent(keyboard),
       Lines({u"EventType=eNotify_KbdAuth_AuthorizationSucceeded", u"Component=eTASK_KBDAUTH", u"KeyboardVendor=Acme",
              u"KeyboardName=USB Keyboard", u"KeyboardPath=HID\\VID_046D&PID_C31C", u"UserInfo=ann/eInteractive",
              u"Result=eALLOWED"})},
      {"no vendor, no user", MakeReportEvent(unnamed),
       Lines({u"EventType=eNotify_KbdAuth_AuthorizationSucceeded", u"Component=eTASK_KBDAUTH",
              u"KeyboardName=USB Keyboard", u"KeyboardPath=HID\\VID_046D&PID_C31C", u"Result=eALLOWED"})},
  };
  ExpectDescriptions(events);

  // A verdict worded empty leaves the result row out.
  factory->SetTemplate(u"report\\verdict", u"eALLOWED", u"");
  // The keyboard event is unchanged since the first case, so the lost Result row is due to the
  // emptied word alone.
  EXPECT_EQ(
      Describe(MakeReportEvent(keyboard)),
      Lines({u"EventType=eNotify_KbdAuth_AuthorizationSucceeded", u"Component=eTASK_KBDAUTH", u"KeyboardVendor=Acme",
             u"KeyboardName=USB Keyboard", u"KeyboardPath=HID\\VID_046D&PID_C31C", u"UserInfo=ann/eInteractive"}));
}

}  // namespace
