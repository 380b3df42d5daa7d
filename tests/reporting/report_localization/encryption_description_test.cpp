/*
 * Checks the texts built from wiping and encryption records. Four helpers build a wiped object, a
 * wipe run, a disk event and a file event; the tests change single fields and compare the complete
 * text or expect a failed look-up. The fixture's words differ from their keys in places, such as
 * encrypt for OperationType_Encryption, so the expected texts show which key was used. Empty or
 * zero values lose their row, while a value that is worded but has no word fails the whole
 * description.
 */
#include "reporting/report_localization/encryption_description.h"

#include <gtest/gtest.h>

#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace ee = EncryptionEvents;

// 2023-11-14 22:13:20 UTC.
constexpr std::uint64_t kPbaTime = (1700000000ull + 11644473600ull) * 10000000ull;

// Builds a failed wipe with a user, so both the result and the user row appear. The code
// 0x80000045 is worded through the key Error_0x80000045 as access denied.
WipeObjectEventDetails WipedFile() {
  WipeObjectEventDetails r;
  r.eventId = eNotify_WIPE_Object_Deletion_Failed;
  r.taskId = eTASK_WIPE;
  r.userName = u"ann";
  r.userOrigin = eInitiator;
  r.resultCode = 0x80000045;
  r.wipeObjectType = product::task::wipe::ObjectType::File;
  r.wipeObjectPath = u"C:\\Secret\\plan.docx";
  return r;
}

// Sets the three counters and leaves user and origin at their defaults. A zero counter loses its
// row: 5, 5, 0 gives no row for failures, and 12345678901, 0, 7 gives none for deletions.
WipeSummaryEventDetails WipeRun(std::uint64_t processed, std::uint64_t deleted, std::uint64_t failed) {
  WipeSummaryEventDetails r;
  r.eventId = eNotify_WIPE_Statistics;
  r.taskId = eTASK_WIPE;
  // The counter is 64 bits wide; the case with 12345678901 goes beyond the 32-bit limit of
  // 4294967295 and must be printed in full.
  r.processedCount = processed;
  r.deletedCount = deleted;
  r.failedCount = failed;
  return r;
}

// Fills all the optional rows of a disk event. Its text has two EncryptionReason rows, one worded
// from reason and one made from the patch id, so clearing either field leaves the other row in
// place.
DiskEncryptionEventDetails DiskEvent() {
  DiskEncryptionEventDetails r;
  r.eventId = eNotify_FLDE_DiskEncryptionError;
  r.userName = u"ann";
  r.userOrigin = eInteractive;
  r.operation = ee::OperationType::Encryption;
  r.reason = ee::ReasonType::FDE_BadSectorsFound;
  r.deviceId = u"PCI\\DISK0";
  r.deviceName = u"System disk";
  r.diskType = ee::DiskType::Fixed;
  // kPbaTime counts 100-nanosecond units from 1601. It adds the 11644473600 seconds between 1601
  // and 1970 to Unix time 1700000000 and multiplies by 10000000, which gives 133444736000000000.
  r.pbaEventTime = kPbaTime;
  r.pbaLogin = u"ann.pba";
  r.failArea = u"sector 1024";
  r.incompatiblePatchId = u"KB5001";
  return r;
}

// Builds a file event with a value for each row. Unlike a disk event, which is worded as FDE in
// any case, it takes its type from encryptionTypeFlag, where 1 is shown as FLE.
FileEncryptionEventDetails FileEvent() {
  FileEncryptionEventDetails r;
  r.eventId = eNotify_FLE_FileEncryptionFailed;
  r.userName = u"bob";
  r.userOrigin = eSystem;
  r.operation = ee::OperationType::Decryption;
  r.reason = ee::ReasonType::FLE_AccessDenied;
  r.deviceId = u"USB\\STICK";
  r.deviceName = u"Stick";
  r.diskType = ee::DiskType::Removable;
  r.filePath = u"E:\\report.xlsx";
  r.applicationPath = u"C:\\Office\\excel.exe";
  r.encryptionTypeFlag = 1;
  return r;
}

class EncryptionDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    Rows({u"EventType", u"Component", u"WipeObjectType", u"WipeObjectPath", u"WipeOperationResult",
          u"WipeObjectsProcessed", u"WipeObjectsDeleted", u"WipeObjectsFailedDeleted", u"EncryptionOperation",
          u"EncryptionReason", u"EncryptionDeviceName", u"EncryptionDeviceId", u"EncryptionDeviceType",
          u"EncryptionType", u"EncryptionPBALogin", u"EncryptionPBAEventTime", u"EncryptionFailArea",
          u"EncryptionFilePath", u"EncryptionApplicationPath"});
    Words(u"report\\event_id",
          {u"eNotify_WIPE_Object_Deletion_Failed", u"eNotify_WIPE_Object_Deleted", u"eNotify_WIPE_Statistics",
           u"eNotify_FLDE_DiskEncryptionError", u"eNotify_FLE_FileEncryptionFailed"});
    Words(u"report\\task_id", {u"eTASK_WIPE"});
    Words(u"report\\user_origin", {u"eInitiator", u"eInteractive", u"eSystem", u"eUndefined"});
    // Wipe_SymLink is absent on purpose of the failure test: a wiped symbolic link must find no
    // word here.
    Words(u"report\\object_type", {u"Wipe_File", u"Wipe_Directory"});
    Section(u"report\\system_error", {{u"Error_0x80000045", u"access denied"}, {u"Error_Other", u"error"}});
    // The prefix in each key keeps apart types, operations and devices that share this section.
    // DeviceType_Token has no entry, which the failure test uses, and the patch text carries a
    // placeholder that the patch id replaces.
    Section(u"report\\encryption_common", {{u"EncryptionType_FDE", u"FDE"},
                                           {u"EncryptionType_FLE", u"FLE"},
                                           {u"OperationType_Encryption", u"encrypt"},
                                           {u"OperationType_Decryption", u"decrypt"},
                                           {u"DeviceType_Fixed", u"fixed"},
                                           {u"DeviceType_Removable", u"removable"},
                                           {u"ReasonIncompatiblePatch", u"patch {IncompatiblePatchId}"}});
    Words(u"report\\encryption_reason", {u"FDE_BadSectorsFound", u"FLE_AccessDenied"});
  }
};

TEST_F(EncryptionDescriptionTest, DescribesWipingAndEncryptionRowByRow) {
  // A result code of 0 removes the WipeOperationResult row. The user name is cleared too, but the
  // origin keeps eInitiator, which has a word, because wipe descriptions look it up regardless.
  WipeObjectEventDetails deleted = WipedFile();
  deleted.eventId = eNotify_WIPE_Object_Deleted;
  deleted.resultCode = 0;
  deleted.wipeObjectType = product::task::wipe::ObjectType::Directory;
  deleted.userName.clear();

  // Apart from the id and the origin, this record keeps its defaults, so the text shrinks to the
  // event type and the fixed encryption type.
  DiskEncryptionEventDetails bare;
  bare.eventId = eNotify_FLDE_DiskEncryptionError;
  bare.userOrigin = static_cast<enUserOrigin>(9);  // never worded without a user
  DiskEncryptionEventDetails loginWithoutTime = DiskEvent();
  // Unknown removes only the worded reason, so the patch row becomes the sole EncryptionReason.
  // The login row must survive although the time of 0 removes the row after it.
  loginWithoutTime.reason = ee::ReasonType::Unknown;
  loginWithoutTime.pbaEventTime = 0;
  loginWithoutTime.failArea.clear();

  // A flag of 0 and the two None values must skip their rows without a look-up, since the fixture
  // has no words for None and asking for one would fail the text.
  FileEncryptionEventDetails untyped = FileEvent();
  untyped.encryptionTypeFlag = 0;
  untyped.operation = ee::OperationType::None;
  untyped.diskType = ee::DiskType::None;
  untyped.userName.clear();

  // Rows are joined with a carriage return and line feed, and the last row has no line break after
  // it. A trailing break would fail these comparisons.
  const DescribedEvent events[] = {
      {"a wipe that failed", MakeReportEvent(WipedFile()),
       u"EventType=eNotify_WIPE_Object_Deletion_Failed\r\nComponent=eTASK_WIPE\r\nWipeObjectType=Wipe_File\r\n"
       u"WipeObjectPath=C:\\Secret\\plan.docx\r\nWipeOperationResult=access denied\r\nUserInfo=ann/eInitiator"},
      {"a wipe that succeeded", MakeReportEvent(deleted),
       u"EventType=eNotify_WIPE_Object_Deleted\r\nComponent=eTASK_WIPE\r\nWipeObjectType=Wipe_Directory\r\n"
       u"WipeObjectPath=C:\\Secret\\plan.docx"},
      {"a wipe run without failures", MakeReportEvent(WipeRun(5, 5, 0)),
       u"EventType=eNotify_WIPE_Statistics\r\nComponent=eTASK_WIPE\r\nWipeObjectsProcessed=5\r\n"
       u"WipeObjectsDeleted=5"},
      {"a wipe run with failures", MakeReportEvent(WipeRun(12345678901ull, 0, 7)),
       u"EventType=eNotify_WIPE_Statistics\r\nComponent=eTASK_WIPE\r\nWipeObjectsProcessed=12345678901\r\n"
       u"WipeObjectsFailedDeleted=7"},
      {"a disk encryption error", MakeReportEvent(DiskEvent()),
       u"EventType=eNotify_FLDE_DiskEncryptionError\r\nEncryptionOperation=encrypt\r\n"
       u"EncryptionReason=FDE_BadSectorsFound\r\nEncryptionReason=patch KB5001\r\nEncryptionDeviceName=System disk\r\n"
       u"EncryptionDeviceId=PCI\\DISK0\r\nEncryptionDeviceType=fixed\r\nEncryptionType=FDE\r\n"
       u"UserInfo=ann/eInteractive\r\nEncryptionPBALogin=ann.pba\r\nEncryptionPBAEventTime=" +
           Text(FormatFileTime(kPbaTime)) + u"\r\nEncryptionFailArea=sector 1024"},
      {"a disk event with nothing but its id", MakeReportEvent(bare),
       u"EventType=eNotify_FLDE_DiskEncryptionError\r\nEncryptionType=FDE"},
      {"a pre-boot login without its time", MakeReportEvent(loginWithoutTime),
       u"EventType=eNotify_FLDE_DiskEncryptionError\r\nEncryptionOperation=encrypt\r\nEncryptionReason=patch KB5001\r\n"
       u"EncryptionDeviceName=System disk\r\nEncryptionDeviceId=PCI\\DISK0\r\nEncryptionDeviceType=fixed\r\n"
       u"EncryptionType=FDE\r\nUserInfo=ann/eInteractive\r\nEncryptionPBALogin=ann.pba"},
      {"a file encryption failure", MakeReportEvent(FileEvent()),
       u"EventType=eNotify_FLE_FileEncryptionFailed\r\nEncryptionFilePath=E:\\report.xlsx\r\n"
       u"EncryptionOperation=decrypt\r\nEncryptionReason=FLE_AccessDenied\r\nEncryptionDeviceName=Stick\r\n"
       u"EncryptionDeviceId=USB\\STICK\r\nEncryptionDeviceType=removable\r\nEncryptionType=FLE\r\n"
       u"EncryptionApplicationPath=C:\\Office\\excel.exe\r\nUserInfo=bob/eSystem"},
      {"a file event that names no type", MakeReportEvent(untyped),
       u"EventType=eNotify_FLE_FileEncryptionFailed\r\nEncryptionFilePath=E:\\report.xlsx\r\n"
       u"EncryptionReason=FLE_AccessDenied\r\nEncryptionDeviceName=Stick\r\nEncryptionDeviceId=USB\\STICK\r\n"
       u"EncryptionApplicationPath=C:\\Office\\excel.exe"},
  };
  ExpectDescriptions(events);
}

TEST_F(EncryptionDescriptionTest, AMissingTemplateOrWordFailsTheWholeDescription) {
  WipeObjectEventDetails symlink = WipedFile();
  symlink.wipeObjectType = product::task::wipe::ObjectType::SymLink;
  ExpectLookupFailure(MakeReportEvent(symlink));

  // The wipe descriptions word the user's origin even without a user.
  WipeSummaryEventDetails run = WipeRun(1, 1, 0);
  run.userOrigin = static_cast<enUserOrigin>(9);
  ExpectLookupFailure(MakeReportEvent(run));

  // The operation, reason and user of this record all have words, so the device type Token is the
  // only cause of the failure.
  DiskEncryptionEventDetails disk = DiskEvent();
  disk.diskType = ee::DiskType::Token;
  ExpectLookupFailure(MakeReportEvent(disk));

  // Key removals last until the end of the test, so the cases that need a key run before it is
  // taken away.
  factory->RemoveKey(u"report\\encryption_common", u"ReasonIncompatiblePatch");
  ExpectLookupFailure(MakeReportEvent(DiskEvent()));
  disk = DiskEvent();
  // With no patch id the removed template is not needed, and the event can be described again.
  // This must run while EncryptionType_FDE is still in the table.
  disk.incompatiblePatchId.clear();
  EXPECT_NE(Describe(MakeReportEvent(disk)), u"");

  // The type of a disk event is always worded.
  factory->RemoveKey(u"report\\encryption_common", u"EncryptionType_FDE");
  DiskEncryptionEventDetails bare;
  bare.eventId = eNotify_FLDE_DiskEncryptionError;
  ExpectLookupFailure(MakeReportEvent(bare));
}

}  // namespace
