/*
 * Turns the device control records into rows of text. Each function first words the record's codes
 * into local texts, then adds the rows in display order and finally copies the result to out. The
 * four records about one device share their opening rows: WordDevice prepares the words and
 * AddDeviceRows adds them together with the identifiers. The bus event has no such identifiers and
 * builds its opening rows itself. Optional values need no branches, because a row with an empty
 * value is left out.
 */
#include "reporting/report_localization/device_control_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"
#include "yzo/format.h"

// The record layouts are what the report storage writes: every size and offset is checked.

namespace report_localization {

// Each number follows from the one before: userName at 28 takes 32 bytes, so userOrigin must be at
// 60. A changed field type shows up here as a failed build.
static_assert(sizeof(DeviceControlEventDetails) == 72 && offsetof(DeviceControlEventDetails, busType) == 24 &&
              offsetof(DeviceControlEventDetails, userName) == 28 &&
              offsetof(DeviceControlEventDetails, userOrigin) == 60 &&
              offsetof(DeviceControlEventDetails, action) == 64 &&
              offsetof(DeviceControlEventDetails, operation) == 68);
// The four device records continue at 92, which is deviceId at 60 plus its 32 bytes. A field added
// to this base would move all of theirs and break the checks below.
static_assert(offsetof(DeviceEventFields, deviceType) == 24 && offsetof(DeviceEventFields, vidPid) == 28 &&
              offsetof(DeviceEventFields, deviceId) == 60);
static_assert(sizeof(DeviceControlFileEventDetails) == 168 && offsetof(DeviceControlFileEventDetails, userName) == 92 &&
              offsetof(DeviceControlFileEventDetails, userOrigin) == 124 &&
              offsetof(DeviceControlFileEventDetails, action) == 128 &&
              offsetof(DeviceControlFileEventDetails, operation) == 132 &&
              offsetof(DeviceControlFileEventDetails, fileName) == 136);
// The 4 bytes of accessDuration end at 148; the size of 152 includes 4 bytes of padding that round
// it up to a multiple of 8.
static_assert(sizeof(DeviceTemporaryAccessEventDetails) == 152 &&
              offsetof(DeviceTemporaryAccessEventDetails, userName) == 92 &&
              offsetof(DeviceTemporaryAccessEventDetails, userOrigin) == 124 &&
              offsetof(DeviceTemporaryAccessEventDetails, action) == 128 &&
              offsetof(DeviceTemporaryAccessEventDetails, operation) == 132 &&
              offsetof(DeviceTemporaryAccessEventDetails, accessGrantedTime) == 136 &&
              offsetof(DeviceTemporaryAccessEventDetails, accessDuration) == 144);
// blockedConnection ends at 132, so here too the last 4 of the 136 bytes are padding.
static_assert(sizeof(DeviceBlockedConnectionEventDetails) == 136 &&
              offsetof(DeviceBlockedConnectionEventDetails, action) == 92 &&
              offsetof(DeviceBlockedConnectionEventDetails, operation) == 96 &&
              offsetof(DeviceBlockedConnectionEventDetails, blockedConnection) == 100);
static_assert(sizeof(WirelessNetworkEventDetails) == 144 && offsetof(WirelessNetworkEventDetails, action) == 92 &&
              offsetof(WirelessNetworkEventDetails, operation) == 96 &&
              offsetof(WirelessNetworkEventDetails, ssid) == 100 &&
              offsetof(WirelessNetworkEventDetails, authenticationMode) == 132 &&
              offsetof(WirelessNetworkEventDetails, encryptionType) == 136);

namespace {

// The words of the rows that every description of one device begins with.
struct DeviceHead {
  // These three texts fill the rows "EventType", "DeviceCategory" and "DeviceType" in this order.
  // WordDevice initializes them by position, so reordering them here means reordering them there.
  text_t eventType;
  text_t category;
  text_t deviceType;
};

// The category is the constant DcDevice and is not read from the record, so a record that is not
// about a device must not be worded here.
DeviceHead WordDevice(ILocalizerCache& cache, const DeviceEventFields& record) {
  return {ResolveEventId(cache, record.eventId), ResolveDcDeviceCategory(cache, DcDevice),
          ResolveDcDeviceType(cache, record.deviceType)};
}

// deviceId is shown before vidPid, the reverse of their order in the record, and both appear as
// stored. Since AddRow appends, this has to run before the caller adds rows of its own.
void AddDeviceRows(DescriptionLocalizer& description, const DeviceHead& head, const DeviceEventFields& record) {
  description.AddRow(u"EventType", head.eventType)
      .AddRow(u"DeviceCategory", head.category)
      .AddRow(u"DeviceType", head.deviceType)
      .AddRow(u"DeviceId", record.deviceId)
      .AddRow(u"DeviceVidPid", record.vidPid);
}

}  // namespace

void DescribeDeviceControlEvent(text_t& out, ILocalizerCache& cache, const DeviceControlEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const text_t eventType = ResolveEventId(cache, record.eventId);
  // The record has no category field, so the constant DcBus supplies it. The bus type's words then
  // go on the "DeviceType" row, and the category above them tells the reader that a bus is meant.
  const text_t category = ResolveDcDeviceCategory(cache, DcBus);
  const text_t busType = ResolveDcBusType(cache, record.busType);
  const text_t origin = ResolveUserOrigin(cache, record.userOrigin);
  const text_t decision = ResolveDcAction(cache, record.action);
  const text_t operation = ResolveDcOperation(cache, record.operation);

  description.AddRow(u"EventType", eventType).AddRow(u"DeviceCategory", category).AddRow(u"DeviceType", busType);
  AddUserInfoRow(description, record.userName, origin);
  description.AddRow(u"Decision", decision).AddRow(u"Operation", operation);
  // GetText refers to the text inside the local description, so it is copied out before that
  // object ends. Until this line out is untouched, even if a lookup throws.
  out = description.GetText();
}

void DescribeDeviceControlFileEvent(text_t& out, ILocalizerCache& cache, const DeviceControlFileEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const DeviceHead head = WordDevice(cache, record);
  const text_t origin = ResolveUserOrigin(cache, record.userOrigin);
  const text_t decision = ResolveDcAction(cache, record.action);
  const text_t operation = ResolveDcOperation(cache, record.operation);

  AddDeviceRows(description, head, record);
  AddUserInfoRow(description, record.userName, origin);
  // The file name is shown as stored, between the decision and the operation; an empty one drops
  // only its own row.
  description.AddRow(u"Decision", decision).AddRow(u"FileName", record.fileName).AddRow(u"Operation", operation);
  out = description.GetText();
}

void DescribeDeviceTemporaryAccessEvent(text_t& out, ILocalizerCache& cache,
                                        const DeviceTemporaryAccessEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const DeviceHead head = WordDevice(cache, record);
  const text_t origin = ResolveUserOrigin(cache, record.userOrigin);
  const text_t decision = ResolveDcAction(cache, record.action);
  const text_t operation = ResolveDcOperation(cache, record.operation);
  const text_t grantedTime = FormatFileTime(record.accessGrantedTime);
  // Plain digits: the row's template words the unit.
  text_t duration;
  // A duration of 0 means not set: the text stays empty and AddRow drops the row, where writing
  // the number would show a 0. A duration of 30 is passed to the template as "30".
  if (record.accessDuration != 0) yzo::WriteInteger(duration, yzo::DecimalArg(record.accessDuration));

  AddDeviceRows(description, head, record);
  AddUserInfoRow(description, record.userName, origin);
  description.AddRow(u"Decision", decision)
      .AddRow(u"Operation", operation)
      .AddRow(u"AccessGrantedTime", grantedTime)
      .AddRow(u"AccessDuration", duration);
  out = description.GetText();
}

void DescribeDeviceBlockedConnectionEvent(text_t& out, ILocalizerCache& cache,
                                          const DeviceBlockedConnectionEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const DeviceHead head = WordDevice(cache, record);
  // This record holds no user, so the description goes from the device rows straight to the
  // decision.
  const text_t decision = ResolveDcAction(cache, record.action);
  const text_t operation = ResolveDcOperation(cache, record.operation);

  AddDeviceRows(description, head, record);
  description.AddRow(u"Decision", decision)
      .AddRow(u"Operation", operation)
      .AddRow(u"BlockedConnection", record.blockedConnection);
  out = description.GetText();
}

void DescribeWirelessNetworkEvent(text_t& out, ILocalizerCache& cache, const WirelessNetworkEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const DeviceHead head = WordDevice(cache, record);
  const text_t decision = ResolveDcAction(cache, record.action);
  const text_t operation = ResolveDcOperation(cache, record.operation);
  // The two wireless settings are codes with a resolver each, while the ssid is free text and goes
  // to its row unworded.
  const text_t authentication = ResolveDcWirelessAuthenticationMode(cache, record.authenticationMode);
  const text_t encryption = ResolveDcWirelessEncryptionType(cache, record.encryptionType);

  AddDeviceRows(description, head, record);
  // As with a blocked connection there is no user row. The rows special to the network come last,
  // after the decision and operation that the other device control descriptions also show.
  description.AddRow(u"Decision", decision)
      .AddRow(u"Operation", operation)
      .AddRow(u"Ssid", record.ssid)
      .AddRow(u"AuthType", authentication)
      .AddRow(u"EncryptionType", encryption);
  out = description.GetText();
}

}  // namespace report_localization
