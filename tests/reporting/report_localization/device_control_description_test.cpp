/*
 * Checks the texts built from device control records: bus, file operation, temporary access,
 * blocked connection and wireless network. The fixture fills a table of row templates and words;
 * each test then fills records, wraps them with MakeReportEvent and either compares the whole text
 * row by row or expects a failed look-up. FileWrite supplies a complete record that both tests
 * copy and alter. The word lists lack a few values, and the failure test depends on those gaps.
 */
#include "reporting/report_localization/device_control_description.h"

#include <gtest/gtest.h>

#include <string>

#include "description_lines.h"
#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;

class DeviceControlDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    // A value that is to be shown needs its row template here, because a missing template fails
    // the whole description instead of dropping the row.
    Rows({u"EventType", u"DeviceCategory", u"DeviceType", u"DeviceId", u"DeviceVidPid", u"Decision", u"Operation",
          u"FileName", u"AccessGrantedTime", u"AccessDuration", u"BlockedConnection", u"Ssid", u"AuthType",
          u"EncryptionType"});
    Words(u"report\\event_id", {u"eNotify_DevCtl_Allowed", u"eNotify_DevCtl_Denyed", u"eNotify_DevCtl_FileOperation",
                                u"eNotify_DevCtl_TemporaryAccessActivated", u"eNotify_DevCtl_NetworkConnectionDenyed"});
    // eSystem is left out of this section, and the failure test needs it to stay out.
    Words(u"report\\user_origin", {u"eInteractive", u"eUndefined"});
    // Category, type, decision, operation, authentication and encryption words share this section.
    // DcOp_Delete is not among them; adding it would make the failed look-up in the second test
    // succeed.
    Words(u"report\\dc_params",
          {u"DcBus", u"DcDevice", u"DcBus_USB", u"DcDev_RemovableDisk", u"DcDev_WiFi", u"DcDev_NetworkAdapter",
           u"DcAllow", u"DcDeny", u"DcAllowEmergencyAccess", u"DcBlockNetworkConnection", u"DcOp_Connect",
           u"DcOp_Write", u"DcOp_Read", u"DcAuthMode_WPA2PSK", u"DcEncType_AES"});
  }
};

// Returns a file record whose rows are all filled and whose values all have words. It describes
// without error as it stands, so a failure in an altered copy comes from the alteration.
DeviceControlFileEventDetails FileWrite() {
  DeviceControlFileEventDetails r;
  r.eventId = eNotify_DevCtl_FileOperation;
  r.deviceType = DcDev_RemovableDisk;
  r.vidPid = u"VID_0781&PID_5581";
  r.deviceId = u"USBSTOR\\DISK&VEN_ACME\\0001";
  r.userName = u"ann";
  r.userOrigin = eInteractive;
  r.action = DcDeny;
  r.operation = DcOp_Write;
  r.fileName = u"E:\\report.docx";
  return r;
}

TEST_F(DeviceControlDescriptionTest, DescribesEachRecordWithItsRowsInOrder) {
  // No category is set: the expected DeviceCategory=DcBus follows from the record type. The
  // DeviceType row takes busType here, where the other records use deviceType.
  DeviceControlEventDetails bus;
  bus.eventId = eNotify_DevCtl_Denyed;
  bus.busType = DcBus_USB;
  bus.userName = u"ann";
  bus.userOrigin = eInteractive;
  bus.action = DcDeny;
  bus.operation = DcOp_Connect;

  // Emptying the two texts must remove the DeviceVidPid and UserInfo rows, while DeviceId stays
  // because that field is kept.
  DeviceControlFileEventDetails fileWithoutIds = FileWrite();
  fileWithoutIds.vidPid.clear();
  fileWithoutIds.userName.clear();
  // The origin is looked up even with an empty user name, so it has to be a value with a word in
  // the user_origin section.
  fileWithoutIds.userOrigin = eUndefined;

  DeviceTemporaryAccessEventDetails access;
  access.eventId = eNotify_DevCtl_TemporaryAccessActivated;
  access.deviceType = DcDev_RemovableDisk;
  access.deviceId = u"USBSTOR\\0002";
  access.userName = u"bob";
  access.userOrigin = eInteractive;
  access.action = DcAllowEmergencyAccess;
  access.operation = DcOp_Read;
  // Copied once the common fields are set, so the two cases differ only in time and duration.
  // Without them the expected text ends at the Operation row.
  DeviceTemporaryAccessEventDetails timedAccess = access;
  // The expected line passes this value through FormatFileTime too, so the case proves where the
  // row stands and what feeds it, not how a date is written.
  timedAccess.accessGrantedTime = 133000000000000000;
  timedAccess.accessDuration = 24;

  // The device id is not set, so only the DeviceVidPid row identifies the device. The wireless
  // record below is the reverse case, with an id and no DeviceVidPid row.
  DeviceBlockedConnectionEventDetails blocked;
  blocked.eventId = eNotify_DevCtl_NetworkConnectionDenyed;
  blocked.deviceType = DcDev_NetworkAdapter;
  blocked.vidPid = u"VID_0B95&PID_1790";
  blocked.action = DcBlockNetworkConnection;
  blocked.operation = DcOp_Connect;
  blocked.blockedConnection = u"Ethernet 2";

  WirelessNetworkEventDetails wireless;
  wireless.eventId = eNotify_DevCtl_Allowed;
  wireless.deviceType = DcDev_WiFi;
  wireless.deviceId = u"PCI\\VEN_8086";
  wireless.action = DcAllow;
  wireless.operation = DcOp_Connect;
  wireless.ssid = u"Office";
  wireless.authenticationMode = DcAuthMode_WPA2PSK;
  wireless.encryptionType = DcEncType_AES;

  // Each entry holds a label, an event and its full text, so an extra, missing or misplaced row
  // shows up. The order depends on the record: a file operation puts FileName before Operation,
  // whereas the access, connection and wireless rows follow Operation.
  const DescribedEvent events[] = {
      {"bus: always the category DcBus and a bus type", MakeReportEvent(bus),
       Lines({u"EventType=eNotify_DevCtl_Denyed", u"DeviceCategory=DcBus", u"DeviceType=DcBus_USB",
              u"UserInfo=ann/eInteractive", u"Decision=DcDeny", u"Operation=DcOp_Connect"})},
      {"file operation, every value set", MakeReportEvent(FileWrite()),
       Lines({u"EventType=eNotify_DevCtl_FileOperation", u"DeviceCategory=DcDevice", u"DeviceType=DcDev_RemovableDisk",
              u"DeviceId=USBSTOR\\DISK&VEN_ACME\\0001", u"DeviceVidPid=VID_0781&PID_5581", u"UserInfo=ann/eInteractive",
              u"Decision=DcDeny", u"FileName=E:\\report.docx", u"Operation=DcOp_Write"})},
      {"file operation without ids and user", MakeReportEvent(fileWithoutIds),
       Lines({u"EventType=eNotify_DevCtl_FileOperation", u"DeviceCategory=DcDevice", u"DeviceType=DcDev_RemovableDisk",
              u"DeviceId=USBSTOR\\DISK&VEN_ACME\\0001", u"Decision=DcDeny", u"FileName=E:\\report.docx",
              u"Operation=DcOp_Write"})},
      {"temporary access without time and duration", MakeReportEvent(access),
       Lines({u"EventType=eNotify_DevCtl_TemporaryAccessActivated", u"DeviceCategory=DcDevice",
              u"DeviceType=DcDev_RemovableDisk", u"DeviceId=USBSTOR\\0002", u"UserInfo=bob/eInteractive",
              u"Decision=DcAllowEmergencyAccess", u"Operation=DcOp_Read"})},
      {"temporary access with time and duration", MakeReportEvent(timedAccess),
       Lines({u"EventType=eNotify_DevCtl_TemporaryAccessActivated", u"DeviceCategory=DcDevice",
              u"DeviceType=DcDev_RemovableDisk", u"DeviceId=USBSTOR\\0002", u"UserInfo=bob/eInteractive",
              u"Decision=DcAllowEmergencyAccess", u"Operation=DcOp_Read",
              u"AccessGrantedTime=" + Text(FormatFileTime(timedAccess.accessGrantedTime)), u"AccessDuration=24"})},
      {"blocked connection: no user row", MakeReportEvent(blocked),
       Lines({u"EventType=eNotify_DevCtl_NetworkConnectionDenyed", u"DeviceCategory=DcDevice",
              u"DeviceType=DcDev_NetworkAdapter", u"DeviceVidPid=VID_0B95&PID_1790",
              u"Decision=DcBlockNetworkConnection", u"Operation=DcOp_Connect", u"BlockedConnection=Ethernet 2"})},
      {"wireless network: no user row", MakeReportEvent(wireless),
       Lines({u"EventType=eNotify_DevCtl_Allowed", u"DeviceCategory=DcDevice", u"DeviceType=DcDev_WiFi",
              u"DeviceId=PCI\\VEN_8086", u"Decision=DcAllow", u"Operation=DcOp_Connect", u"Ssid=Office",
              u"AuthType=DcAuthMode_WPA2PSK", u"EncryptionType=DcEncType_AES"})},
  };
  ExpectDescriptions(events);
}

TEST_F(DeviceControlDescriptionTest, AValueWithoutAWordOrAMissingRowFailsTheDescription) {
  // Each of these three copies has a single value without a word, so none can hide the failure of
  // another.
  DeviceControlFileEventDetails undeclared = FileWrite();
  undeclared.action = static_cast<tDcAction>(7);  // composes DcAllow|DcDeny|DcUnspecified|...
  DeviceControlFileEventDetails unworded = FileWrite();
  unworded.operation = DcOp_Delete;
  // With the name empty no UserInfo row would appear, yet the missing word for eSystem must still
  // fail the text.
  DeviceControlFileEventDetails originWithoutUser = FileWrite();
  originWithoutUser.userName.clear();
  originWithoutUser.userOrigin = eSystem;  // worded although no user row is shown
  for (const DeviceControlFileEventDetails& record : {undeclared, unworded, originWithoutUser})
    ExpectLookupFailure(MakeReportEvent(record));

  // Removal comes last because it breaks every later description of a record with a file name. The
  // unaltered record then fails on the template alone.
  factory->RemoveKey(u"report\\description_rows", u"FileName");
  ExpectLookupFailure(MakeReportEvent(FileWrite()));
}

}  // namespace
