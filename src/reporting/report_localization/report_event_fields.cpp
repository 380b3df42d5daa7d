// The field tables through which the host's serializers write and read the report event records
// (the offline report store keeps events in that form). Every field of a record is listed, those
// of its bases and of its nested structures included (named "outer.inner"), so that a record
// reads back equal to the one written.
#include <cstddef>
#include <type_traits>

#include "reporting/report_localization/application_control_description.h"
#include "reporting/report_localization/application_event_description.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/device_control_description.h"
#include "reporting/report_localization/encryption_description.h"
#include "reporting/report_localization/firewall_description.h"
#include "reporting/report_localization/network_attack_description.h"
#include "reporting/report_localization/service_description.h"
#include "reporting/report_localization/task_description.h"
#include "reporting/report_localization/update_description.h"
#include "reporting/report_localization/web_control_description.h"

// The records derive from one another without virtual bases, where offsetof is exact.

namespace report_localization {

namespace {

using yzo::SerFieldDescriptor;

// Picks the type code for a field from its C++ type alone, at compile time. Strings and bool are
// matched by type, everything else by size, so an enumeration or a signed integer gets the
// unsigned code of its width: a four-byte enumeration yields eSerUInt32. A type of another size
// stops the build; the assertion depends on T, so it fires only when such a type is really used.
template <class T>
constexpr std::uint32_t CodeOf() noexcept {
  // The string and bool tests have to come before the size tests. A bool is normally one byte and
  // would otherwise be coded as eSerByte, and a string object would be judged by the size of its
  // handle rather than by its text.
  if constexpr (std::is_same_v<T, text_t>)
    return yzo::eSerWideString;
  else if constexpr (std::is_same_v<T, bool>)
    return yzo::eSerBool;
  else if constexpr (sizeof(T) == 1)
    return yzo::eSerByte;
  else if constexpr (sizeof(T) == 2)
    return yzo::eSerUInt16;
  else if constexpr (sizeof(T) == 4)
    return yzo::eSerUInt32;
  else if constexpr (sizeof(T) == 8)
    return yzo::eSerUInt64;
  else
    static_assert(sizeof(T) == 0, "a field of a type the serializers do not know");
}

// A value of the record named as its member, or by name: its type code from its type.
#define OVALUNE_NAMED_FIELD(R, member, name) \
  yzo::SerField(CodeOf<std::remove_cvref_t<decltype(static_cast<R*>(nullptr)->member)>>(), name, 0, \
                offsetof(R, member), sizeof(static_cast<R*>(nullptr)->member))
// The member expression itself becomes the field's name, which is how nested fields get their
// dotted names: application.pid is named "application.pid". Renaming a member in a header
// therefore also renames the field in its table. The null record pointer in the expansion appears
// only inside decltype and sizeof, which do not evaluate it.
#define OVALUNE_FIELD(R, member) OVALUNE_NAMED_FIELD(R, member, #member)
// A vector of values or of records; helper is the vector's SerVectorHelper.
#define OVALUNE_VECTOR(R, member, code, flags, helper) \
  yzo::SerField(code, #member, yzo::eSerFlagVector | (flags), offsetof(R, member), \
                sizeof(static_cast<R*>(nullptr)->member), &helper)

// One helper object per vector type, shared by every field of that type; sha256 and md5, for
// instance, both point to the one for byte vectors. The tables keep its address, so it needs
// static storage, and constinit makes sure it is ready before any dynamic initialisation runs.
template <class V>
constinit yzo::SerVectorHelperImpl<V> kValues{};

// The leading fields of every record.
#define OVALUNE_HEAD(R) \
  OVALUNE_FIELD(R, eventId), OVALUNE_FIELD(R, severity), OVALUNE_FIELD(R, taskId), OVALUNE_FIELD(R, timestamp)
// Kept apart from the head because some records carry no user, such as ServiceUrlEventDetails, and
// because the tables that do have one list it at different places.
#define OVALUNE_USER(R) OVALUNE_FIELD(R, userName), OVALUNE_FIELD(R, userOrigin)
// Flattens a nested application structure into the fields of the outer record; a is the name of
// the member that holds it. With a as application, the offsets are counted from the start of R and
// the names run from "application.applicationType" to "application.path". The reserved member is
// listed as well, so that its value is carried over with the rest.
#define OVALUNE_APPLICATION(R, a) \
  OVALUNE_FIELD(R, a.applicationType), OVALUNE_FIELD(R, a.reserved), OVALUNE_FIELD(R, a.pid), \
      OVALUNE_FIELD(R, a.name), OVALUNE_FIELD(R, a.path)
// Flattens a nested address in the same way. The member's name stays in the field's name, so a
// record can hold two addresses without a clash: "remoteAddress.ipv4" and "localAddress.ipv4" in
// the firewall record.
#define OVALUNE_IP(R, a) \
  OVALUNE_FIELD(R, a.ipv6High), OVALUNE_FIELD(R, a.ipv6Low), OVALUNE_FIELD(R, a.ipv4), OVALUNE_FIELD(R, a.version)

// The fields shared by the detection records. Like the other list macros it leaves out the end
// entry, so that a table can append its own fields before closing. The two hashes are vectors of
// bytes: their code describes one element, while the vector flag and the helper deal with the
// container.
#define OVALUNE_DETECT_FIELDS(R) \
  OVALUNE_HEAD(R), OVALUNE_USER(R), OVALUNE_FIELD(R, detectType), OVALUNE_FIELD(R, detectName), \
      OVALUNE_FIELD(R, verdict), OVALUNE_FIELD(R, detectDanger), OVALUNE_FIELD(R, detectStatus), \
      OVALUNE_FIELD(R, decisionReason), OVALUNE_FIELD(R, objectType), OVALUNE_FIELD(R, objectName), \
      OVALUNE_FIELD(R, objectPath), \
      OVALUNE_VECTOR(R, sha256, yzo::eSerByte, 0, kValues<yzo::types::vector_t<std::uint8_t>>), \
      OVALUNE_VECTOR(R, md5, yzo::eSerByte, 0, kValues<yzo::types::vector_t<std::uint8_t>>), \
      OVALUNE_FIELD(R, basesTime)
// Extends the detection fields with the application and the remote session. The two reserved
// elements are separate fields with names given by hand, since the name made from the member
// expression would contain the index brackets. An element added to that array would need an entry
// of its own here.
#define OVALUNE_APPLICATION_DETECT_FIELDS(R) \
  OVALUNE_DETECT_FIELDS(R), OVALUNE_APPLICATION(R, application), \
      OVALUNE_NAMED_FIELD(R, remoteSession.reserved[0], "remoteSession.reserved0"), \
      OVALUNE_NAMED_FIELD(R, remoteSession.reserved[1], "remoteSession.reserved1"), \
      OVALUNE_FIELD(R, remoteSession.sessionId), OVALUNE_FIELD(R, remoteSession.hostName), \
      OVALUNE_FIELD(R, remoteSession.hostIpAddress)
// The common part of the six records that begin with an application, its text and the user. A
// field added here enters all six tables, so each of those records must have a member of that name
// or the build fails.
#define OVALUNE_APPLICATION_HEAD_FIELDS(R) \
  OVALUNE_HEAD(R), OVALUNE_APPLICATION(R, application), OVALUNE_FIELD(R, applicationText), OVALUNE_USER(R)
// Names the device but not the user, because two of the four tables built on it have no user
// fields. DeviceControlEventDetails does not use this list: it has a bus type in place of the
// device's type and identifiers.
#define OVALUNE_DEVICE_FIELDS(R) \
  OVALUNE_HEAD(R), OVALUNE_FIELD(R, deviceType), OVALUNE_FIELD(R, vidPid), OVALUNE_FIELD(R, deviceId)
// Shared by the disk and the file encryption records, which then add what is particular to each.
#define OVALUNE_ENCRYPTION_FIELDS(R) \
  OVALUNE_HEAD(R), OVALUNE_USER(R), OVALUNE_FIELD(R, operation), OVALUNE_FIELD(R, reason), OVALUNE_FIELD(R, deviceId), \
      OVALUNE_FIELD(R, deviceName), OVALUNE_FIELD(R, diskType)
// Shared by the two network attack records. Both also have basesTime and attackType, but each
// table lists these itself, since NetworkAttackEventDetails places the attacker's address and the
// local port before them.
#define OVALUNE_NETWORK_ATTACK_FIELDS(R) \
  OVALUNE_HEAD(R), OVALUNE_USER(R), OVALUNE_FIELD(R, verdict), OVALUNE_FIELD(R, decisionReason), \
      OVALUNE_FIELD(R, ipProtocol), OVALUNE_FIELD(R, ethernetProtocol), OVALUNE_FIELD(R, detectName)
// Shared by the plain task record, which adds nothing to it, and the scan task record, which
// appends its settings.
#define OVALUNE_TASK_FIELDS(R) \
  OVALUNE_HEAD(R), OVALUNE_USER(R), OVALUNE_FIELD(R, applicationName), OVALUNE_FIELD(R, applicationPath), \
      OVALUNE_FIELD(R, resultCode), OVALUNE_FIELD(R, verdict), OVALUNE_FIELD(R, decisionReason)

// Records held in vectors: plain structures without a type id of their own.
constexpr SerFieldDescriptor kIpAddressFields[] = {OVALUNE_FIELD(IpAddress, ipv6High),
                                                   OVALUNE_FIELD(IpAddress, ipv6Low), OVALUNE_FIELD(IpAddress, ipv4),
                                                   OVALUNE_FIELD(IpAddress, version), yzo::SerFieldTableEnd()};
// The typed operations for IpAddress, which the descriptor below refers to by address. It is
// constant-initialised but not const, so the descriptor can be constexpr while pointing to it.
constinit yzo::SerObjDescriptorImpl<IpAddress> kIpAddressOperations{};
// Ties together what describes one vector element: the id 0 for a record without a type id, the
// name, the size of the structure, its field table and its operations. The field offsets count
// from the start of the element, not from the record that owns the vector.
constexpr yzo::SerObjDescriptor kIpAddressDescriptor{0, "IpAddress", sizeof(IpAddress), kIpAddressFields,
                                                     &kIpAddressOperations};
// The vector helper takes the address of a descriptor pointer, not the descriptor's own address,
// so the pointer has to be a named object of static storage rather than a temporary.
constexpr const yzo::SerObjDescriptor* kIpAddressRegistered = &kIpAddressDescriptor;
// The helper for vectors of addresses. The chain runs from the additionalIps field to this helper,
// through the registered pointer to the descriptor, and from there to the field table of a single
// address.
constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<IpAddress>> kIpAddresses{&kIpAddressRegistered};

// The element table for MacSpoofingEntry. The nested address is flattened to "ip.ipv4" and so on,
// while mac is written out by hand to state its code openly. On a little-endian machine the bytes
// 01 02 03 04 05 06 00 00 are handled as the word 0x0000060504030201. The member has to stay eight
// bytes long for that code to fit; macLength travels as a field of its own.
constexpr SerFieldDescriptor kMacSpoofingEntryFields[] = {
    OVALUNE_FIELD(MacSpoofingEntry, time), OVALUNE_IP(MacSpoofingEntry, ip),
    // The eight bytes as one little-endian word: the form keeps every byte.
    yzo::SerField(yzo::eSerUInt64, "mac", 0, offsetof(MacSpoofingEntry, mac), sizeof(MacSpoofingEntry::mac)),
    OVALUNE_FIELD(MacSpoofingEntry, macLength), OVALUNE_FIELD(MacSpoofingEntry, status), yzo::SerFieldTableEnd()};
// Plays the same part for MacSpoofingEntry as kIpAddressOperations does for addresses: static
// storage whose address the constexpr descriptor can hold.
constinit yzo::SerObjDescriptorImpl<MacSpoofingEntry> kMacSpoofingEntryOperations{};
// Size, fields and operations must all belong to the same structure. Pairing another record's
// table with this size would make the offsets point at the wrong members.
constexpr yzo::SerObjDescriptor kMacSpoofingEntryDescriptor{0, "MacSpoofingEntry", sizeof(MacSpoofingEntry),
                                                            kMacSpoofingEntryFields, &kMacSpoofingEntryOperations};
// A named pointer again, because the helper below stores or reads through the address of the
// pointer itself.
constexpr const yzo::SerObjDescriptor* kMacSpoofingEntryRegistered = &kMacSpoofingEntryDescriptor;
// The helper for the entries of MacSpoofingEventDetails; it leads to the element table above just
// as kIpAddresses leads to that of an address.
constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<MacSpoofingEntry>> kMacSpoofingEntries{
    &kMacSpoofingEntryRegistered};

}  // namespace

// The basic detection record, with nothing beyond the shared list. The end entry closes the table
// and must stay last in every one of these arrays, after all real fields.
const SerFieldDescriptor DetectEventDetails::kFields[] = {OVALUNE_DETECT_FIELDS(DetectEventDetails),
                                                          yzo::SerFieldTableEnd()};
// The shared list is expanded again for this type instead of reusing the table of
// DetectEventDetails, so that each offset is computed within the record actually stored, inherited
// members included.
const SerFieldDescriptor ApplicationDetectEventDetails::kFields[] = {
    OVALUNE_APPLICATION_DETECT_FIELDS(ApplicationDetectEventDetails), yzo::SerFieldTableEnd()};
// The application detection fields plus the resource group. A new member of this record needs its
// own entry before the end entry; otherwise it is neither written nor read back.
const SerFieldDescriptor HipsResourceEventDetails::kFields[] = {
    OVALUNE_APPLICATION_DETECT_FIELDS(HipsResourceEventDetails), OVALUNE_FIELD(HipsResourceEventDetails, resourceGroup),
    yzo::SerFieldTableEnd()};
// Built on the plain detection list, so it has neither the application nor the remote session. The
// source and target processes and objects, with their hashes, are fields directly in the record
// and therefore have undotted names.
const SerFieldDescriptor AdaptiveAnomalyEventDetails::kFields[] = {
    OVALUNE_DETECT_FIELDS(AdaptiveAnomalyEventDetails),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, ruleName),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, ruleValue),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, ruleValueText),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, sourceProcess),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, sourceProcessHash),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, sourceObject),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, sourceObjectHash),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, targetProcess),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, targetProcessHash),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, targetObject),
    OVALUNE_FIELD(AdaptiveAnomalyEventDetails, targetObjectHash),
    yzo::SerFieldTableEnd()};
// Takes only the head and the user from the shared lists. Its hash is a single field, sha256Text,
// unlike the byte vector sha256 of the detection records, and the application is given by name and
// value rather than by a nested structure.
const SerFieldDescriptor AppControlEventDetails::kFields[] = {
    OVALUNE_HEAD(AppControlEventDetails),
    OVALUNE_FIELD(AppControlEventDetails, objectName),
    OVALUNE_FIELD(AppControlEventDetails, objectVersion),
    OVALUNE_FIELD(AppControlEventDetails, productName),
    OVALUNE_FIELD(AppControlEventDetails, objectPath),
    OVALUNE_FIELD(AppControlEventDetails, vendorName),
    OVALUNE_FIELD(AppControlEventDetails, sha256Text),
    OVALUNE_FIELD(AppControlEventDetails, applicationName),
    OVALUNE_FIELD(AppControlEventDetails, applicationValue),
    OVALUNE_FIELD(AppControlEventDetails, qoCategoryName),
    OVALUNE_FIELD(AppControlEventDetails, qoCategorySource),
    OVALUNE_USER(AppControlEventDetails),
    OVALUNE_FIELD(AppControlEventDetails, ruleCategory),
    OVALUNE_FIELD(AppControlEventDetails, ruleSpecificCategory),
    OVALUNE_FIELD(AppControlEventDetails, ruleTesting),
    OVALUNE_FIELD(AppControlEventDetails, result),
    OVALUNE_FIELD(AppControlEventDetails, reportComment),
    yzo::SerFieldTableEnd()};

// The application appears here as two direct members, name and path, so OVALUNE_APPLICATION does
// not fit: there is no nested structure to flatten. The member object is listed separately from
// objectName and objectPath.
const SerFieldDescriptor ApplicationObjectEventDetails::kFields[] = {
    OVALUNE_HEAD(ApplicationObjectEventDetails),
    OVALUNE_FIELD(ApplicationObjectEventDetails, applicationName),
    OVALUNE_FIELD(ApplicationObjectEventDetails, applicationPath),
    OVALUNE_FIELD(ApplicationObjectEventDetails, objectType),
    OVALUNE_FIELD(ApplicationObjectEventDetails, objectName),
    OVALUNE_FIELD(ApplicationObjectEventDetails, objectPath),
    OVALUNE_FIELD(ApplicationObjectEventDetails, object),
    OVALUNE_FIELD(ApplicationObjectEventDetails, resultCode),
    OVALUNE_USER(ApplicationObjectEventDetails),
    yzo::SerFieldTableEnd()};
// The shared application head, followed by the one field that is this record's own.
const SerFieldDescriptor ClearStorageEventDetails::kFields[] = {
    OVALUNE_APPLICATION_HEAD_FIELDS(ClearStorageEventDetails), OVALUNE_FIELD(ClearStorageEventDetails, storageId),
    yzo::SerFieldTableEnd()};
// Adds the reason for the request and the result of the credential entry to the application head;
// both get their codes from the width of their types.
const SerFieldDescriptor SecureDesktopEventDetails::kFields[] = {
    OVALUNE_APPLICATION_HEAD_FIELDS(SecureDesktopEventDetails), OVALUNE_FIELD(SecureDesktopEventDetails, requestReason),
    OVALUNE_FIELD(SecureDesktopEventDetails, credentialResult), yzo::SerFieldTableEnd()};
// Adds only object to the application head. The next two tables also have object, but they list it
// themselves, as it is not part of the shared list.
const SerFieldDescriptor ApplicationEventDetails::kFields[] = {OVALUNE_APPLICATION_HEAD_FIELDS(ApplicationEventDetails),
                                                               OVALUNE_FIELD(ApplicationEventDetails, object),
                                                               yzo::SerFieldTableEnd()};
// Here module and functionCode stand before object; the offsets come from offsetof, so an entry's
// address does not depend on its position in the table.
const SerFieldDescriptor ApplicationFunctionEventDetails::kFields[] = {
    OVALUNE_APPLICATION_HEAD_FIELDS(ApplicationFunctionEventDetails),
    OVALUNE_FIELD(ApplicationFunctionEventDetails, module),
    OVALUNE_FIELD(ApplicationFunctionEventDetails, functionCode),
    OVALUNE_FIELD(ApplicationFunctionEventDetails, object), yzo::SerFieldTableEnd()};
// The application head with object and the SSL error of the connection.
const SerFieldDescriptor SslConnectionEventDetails::kFields[] = {
    OVALUNE_APPLICATION_HEAD_FIELDS(SslConnectionEventDetails), OVALUNE_FIELD(SslConnectionEventDetails, object),
    OVALUNE_FIELD(SslConnectionEventDetails, sslError), yzo::SerFieldTableEnd()};
// The matched rule is flattened with the prefix "rule.". Its category vectors hold enumerations,
// and their element code is given by hand because CodeOf would see the vector, not the element. It
// must therefore follow the enumeration's width: eSerUInt32 stands for four bytes per element. The
// accounts and address masks are vectors of strings and share one helper.
const SerFieldDescriptor WebControlEventDetails::kFields[] = {
    OVALUNE_APPLICATION_HEAD_FIELDS(WebControlEventDetails),
    OVALUNE_FIELD(WebControlEventDetails, requestedWebPage),
    OVALUNE_FIELD(WebControlEventDetails, rule.ruleName),
    OVALUNE_VECTOR(WebControlEventDetails, rule.contentCategories, yzo::eSerUInt32, 0,
                   kValues<yzo::types::vector_t<cf::engines::ContentCategory::Enum>>),
    OVALUNE_VECTOR(WebControlEventDetails, rule.contentCategorySources, yzo::eSerUInt32, 0,
                   kValues<yzo::types::vector_t<web_control::verdict::DetectSource::Value>>),
    OVALUNE_VECTOR(WebControlEventDetails, rule.dataTypeCategories, yzo::eSerUInt32, 0,
                   kValues<yzo::types::vector_t<web_control::manageability::format_categories::Enum>>),
    OVALUNE_VECTOR(WebControlEventDetails, rule.accounts, yzo::eSerWideString, 0,
                   kValues<yzo::types::vector_t<text_t>>),
    OVALUNE_VECTOR(WebControlEventDetails, rule.addressMasks, yzo::eSerWideString, 0,
                   kValues<yzo::types::vector_t<text_t>>),
    OVALUNE_FIELD(WebControlEventDetails, webVerdict),
    yzo::SerFieldTableEnd()};

// Identifies the device by bus type only, so it starts from the plain head instead of
// OVALUNE_DEVICE_FIELDS.
const SerFieldDescriptor DeviceControlEventDetails::kFields[] = {OVALUNE_HEAD(DeviceControlEventDetails),
                                                                 OVALUNE_FIELD(DeviceControlEventDetails, busType),
                                                                 OVALUNE_USER(DeviceControlEventDetails),
                                                                 OVALUNE_FIELD(DeviceControlEventDetails, action),
                                                                 OVALUNE_FIELD(DeviceControlEventDetails, operation),
                                                                 yzo::SerFieldTableEnd()};
// The full device fields with the user, the action and operation, and the name of the file
// concerned.
const SerFieldDescriptor DeviceControlFileEventDetails::kFields[] = {
    OVALUNE_DEVICE_FIELDS(DeviceControlFileEventDetails),   OVALUNE_USER(DeviceControlFileEventDetails),
    OVALUNE_FIELD(DeviceControlFileEventDetails, action),   OVALUNE_FIELD(DeviceControlFileEventDetails, operation),
    OVALUNE_FIELD(DeviceControlFileEventDetails, fileName), yzo::SerFieldTableEnd()};
// The same layout as the file record, but with the time access was granted and its duration in
// place of the file name.
const SerFieldDescriptor DeviceTemporaryAccessEventDetails::kFields[] = {
    OVALUNE_DEVICE_FIELDS(DeviceTemporaryAccessEventDetails),
    OVALUNE_USER(DeviceTemporaryAccessEventDetails),
    OVALUNE_FIELD(DeviceTemporaryAccessEventDetails, action),
    OVALUNE_FIELD(DeviceTemporaryAccessEventDetails, operation),
    OVALUNE_FIELD(DeviceTemporaryAccessEventDetails, accessGrantedTime),
    OVALUNE_FIELD(DeviceTemporaryAccessEventDetails, accessDuration),
    yzo::SerFieldTableEnd()};
// Has no user fields; blockedConnection is this record's own addition to the device, action and
// operation.
const SerFieldDescriptor DeviceBlockedConnectionEventDetails::kFields[] = {
    OVALUNE_DEVICE_FIELDS(DeviceBlockedConnectionEventDetails),
    OVALUNE_FIELD(DeviceBlockedConnectionEventDetails, action),
    OVALUNE_FIELD(DeviceBlockedConnectionEventDetails, operation),
    OVALUNE_FIELD(DeviceBlockedConnectionEventDetails, blockedConnection), yzo::SerFieldTableEnd()};
// Also without a user. The network is described by its ssid, authentication mode and encryption
// type, listed as direct members.
const SerFieldDescriptor WirelessNetworkEventDetails::kFields[] = {
    OVALUNE_DEVICE_FIELDS(WirelessNetworkEventDetails),
    OVALUNE_FIELD(WirelessNetworkEventDetails, action),
    OVALUNE_FIELD(WirelessNetworkEventDetails, operation),
    OVALUNE_FIELD(WirelessNetworkEventDetails, ssid),
    OVALUNE_FIELD(WirelessNetworkEventDetails, authenticationMode),
    OVALUNE_FIELD(WirelessNetworkEventDetails, encryptionType),
    yzo::SerFieldTableEnd()};

// One wiped object: its type, path and result code. The totals of a wipe are in the summary record
// below.
const SerFieldDescriptor WipeObjectEventDetails::kFields[] = {OVALUNE_HEAD(WipeObjectEventDetails),
                                                              OVALUNE_USER(WipeObjectEventDetails),
                                                              OVALUNE_FIELD(WipeObjectEventDetails, resultCode),
                                                              OVALUNE_FIELD(WipeObjectEventDetails, wipeObjectType),
                                                              OVALUNE_FIELD(WipeObjectEventDetails, wipeObjectPath),
                                                              yzo::SerFieldTableEnd()};
// Counts only, with no object path or type: processed, deleted and failed are stored as three
// independent fields, so none is worked out from the others on reading.
const SerFieldDescriptor WipeSummaryEventDetails::kFields[] = {OVALUNE_HEAD(WipeSummaryEventDetails),
                                                               OVALUNE_USER(WipeSummaryEventDetails),
                                                               OVALUNE_FIELD(WipeSummaryEventDetails, processedCount),
                                                               OVALUNE_FIELD(WipeSummaryEventDetails, deletedCount),
                                                               OVALUNE_FIELD(WipeSummaryEventDetails, failedCount),
                                                               yzo::SerFieldTableEnd()};
// Adds the fields particular to disks, among them the pbaEventTime, which is kept beside the
// timestamp of the head and does not replace it.
const SerFieldDescriptor DiskEncryptionEventDetails::kFields[] = {
    OVALUNE_ENCRYPTION_FIELDS(DiskEncryptionEventDetails),
    OVALUNE_FIELD(DiskEncryptionEventDetails, pbaEventTime),
    OVALUNE_FIELD(DiskEncryptionEventDetails, pbaLogin),
    OVALUNE_FIELD(DiskEncryptionEventDetails, failArea),
    OVALUNE_FIELD(DiskEncryptionEventDetails, incompatiblePatchId),
    yzo::SerFieldTableEnd()};
// Adds the file, the path of the application and the encryption type. The application is given by
// its path alone, not by a nested structure.
const SerFieldDescriptor FileEncryptionEventDetails::kFields[] = {
    OVALUNE_ENCRYPTION_FIELDS(FileEncryptionEventDetails), OVALUNE_FIELD(FileEncryptionEventDetails, filePath),
    OVALUNE_FIELD(FileEncryptionEventDetails, applicationPath),
    OVALUNE_FIELD(FileEncryptionEventDetails, encryptionTypeFlag), yzo::SerFieldTableEnd()};

// Two addresses of the same type lie in one record; the prefixes remoteAddress and localAddress
// keep their eight fields distinct. Each port is a direct member listed right after its address.
const SerFieldDescriptor FirewallEventDetails::kFields[] = {OVALUNE_HEAD(FirewallEventDetails),
                                                            OVALUNE_APPLICATION(FirewallEventDetails, application),
                                                            OVALUNE_FIELD(FirewallEventDetails, direction),
                                                            OVALUNE_FIELD(FirewallEventDetails, protocol),
                                                            OVALUNE_FIELD(FirewallEventDetails, status),
                                                            OVALUNE_IP(FirewallEventDetails, remoteAddress),
                                                            OVALUNE_FIELD(FirewallEventDetails, remotePort),
                                                            OVALUNE_IP(FirewallEventDetails, localAddress),
                                                            OVALUNE_FIELD(FirewallEventDetails, localPort),
                                                            OVALUNE_FIELD(FirewallEventDetails, zone),
                                                            OVALUNE_USER(FirewallEventDetails),
                                                            OVALUNE_FIELD(FirewallEventDetails, ruleName),
                                                            OVALUNE_FIELD(FirewallEventDetails, note),
                                                            yzo::SerFieldTableEnd()};
// The attacker and the attacked address are flattened, while further addresses form a vector of
// records. For these the element code is 0, and eSerFlagRecordElements tells the serializer to
// take each element's layout from kIpAddresses. The vector's element type and the helper's must
// agree.
const SerFieldDescriptor NetworkAttackEventDetails::kFields[] = {
    OVALUNE_NETWORK_ATTACK_FIELDS(NetworkAttackEventDetails),
    OVALUNE_IP(NetworkAttackEventDetails, attackerIp),
    OVALUNE_FIELD(NetworkAttackEventDetails, localPort),
    OVALUNE_FIELD(NetworkAttackEventDetails, basesTime),
    OVALUNE_FIELD(NetworkAttackEventDetails, attackType),
    OVALUNE_IP(NetworkAttackEventDetails, attackedIp),
    OVALUNE_VECTOR(NetworkAttackEventDetails, additionalIps, 0, yzo::eSerFlagRecordElements, kIpAddresses),
    yzo::SerFieldTableEnd()};
// In place of single addresses this record holds a vector of entries, each with its own time,
// address and mac, described through kMacSpoofingEntries.
const SerFieldDescriptor MacSpoofingEventDetails::kFields[] = {
    OVALUNE_NETWORK_ATTACK_FIELDS(MacSpoofingEventDetails), OVALUNE_FIELD(MacSpoofingEventDetails, basesTime),
    OVALUNE_FIELD(MacSpoofingEventDetails, attackType),
    OVALUNE_VECTOR(MacSpoofingEventDetails, entries, 0, yzo::eSerFlagRecordElements, kMacSpoofingEntries),
    yzo::SerFieldTableEnd()};

// Links a service verdict to an application; there are no user fields.
const SerFieldDescriptor ServiceApplicationEventDetails::kFields[] = {
    OVALUNE_HEAD(ServiceApplicationEventDetails),
    OVALUNE_APPLICATION(ServiceApplicationEventDetails, application),
    OVALUNE_FIELD(ServiceApplicationEventDetails, verdict),
    OVALUNE_FIELD(ServiceApplicationEventDetails, serviceName),
    OVALUNE_FIELD(ServiceApplicationEventDetails, groupName),
    yzo::SerFieldTableEnd()};
// The counterpart for an address on the web: the same verdict, service and group, but with
// serviceUrl instead of the application.
const SerFieldDescriptor ServiceUrlEventDetails::kFields[] = {OVALUNE_HEAD(ServiceUrlEventDetails),
                                                              OVALUNE_FIELD(ServiceUrlEventDetails, verdict),
                                                              OVALUNE_FIELD(ServiceUrlEventDetails, serviceName),
                                                              OVALUNE_FIELD(ServiceUrlEventDetails, groupName),
                                                              OVALUNE_FIELD(ServiceUrlEventDetails, serviceUrl),
                                                              yzo::SerFieldTableEnd()};
// The smallest of the records with a user: one free description beyond the head.
const SerFieldDescriptor DescriptionEventDetails::kFields[] = {
    OVALUNE_HEAD(DescriptionEventDetails), OVALUNE_USER(DescriptionEventDetails),
    OVALUNE_FIELD(DescriptionEventDetails, description), yzo::SerFieldTableEnd()};

// Consists of the shared task fields alone; the scan record below repeats them for its own type.
const SerFieldDescriptor TaskEventDetails::kFields[] = {OVALUNE_TASK_FIELDS(TaskEventDetails), yzo::SerFieldTableEnd()};
// The nested scan settings are flattened into ten fields with the prefix "scanSettings.". A
// setting added to that structure must be entered here too, or it will be missing when the record
// is read back.
const SerFieldDescriptor ScanTaskEventDetails::kFields[] = {
    OVALUNE_TASK_FIELDS(ScanTaskEventDetails),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.settingsLevel),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.heuristicLevel),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.workingMode),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.scanAction),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.antiphishingState),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.mailScope),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.attachmentFilter),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.embeddingIntoSystem),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.useTechnologies),
    OVALUNE_FIELD(ScanTaskEventDetails, scanSettings.checkWmuf),
    yzo::SerFieldTableEnd()};
// Describes the keyboard by vendor, path and name, with the verdict on it; the user follows at the
// end.
const SerFieldDescriptor KeyboardEventDetails::kFields[] = {OVALUNE_HEAD(KeyboardEventDetails),
                                                            OVALUNE_FIELD(KeyboardEventDetails, keyboardVendor),
                                                            OVALUNE_FIELD(KeyboardEventDetails, keyboardPath),
                                                            OVALUNE_FIELD(KeyboardEventDetails, keyboardName),
                                                            OVALUNE_FIELD(KeyboardEventDetails, verdict),
                                                            OVALUNE_USER(KeyboardEventDetails),
                                                            yzo::SerFieldTableEnd()};
// Uses updaterVerdict, a field separate from the verdict of other records. The name size refers to
// the record's member, whose width selects the code; it is not the size of the record.
const SerFieldDescriptor UpdateEventDetails::kFields[] = {OVALUNE_HEAD(UpdateEventDetails),
                                                          OVALUNE_USER(UpdateEventDetails),
                                                          OVALUNE_FIELD(UpdateEventDetails, detectName),
                                                          OVALUNE_FIELD(UpdateEventDetails, updaterVerdict),
                                                          OVALUNE_FIELD(UpdateEventDetails, decisionReason),
                                                          OVALUNE_FIELD(UpdateEventDetails, objectName),
                                                          OVALUNE_FIELD(UpdateEventDetails, objectType),
                                                          OVALUNE_FIELD(UpdateEventDetails, releaseDate),
                                                          OVALUNE_FIELD(UpdateEventDetails, size),
                                                          OVALUNE_FIELD(UpdateEventDetails, errorCode),
                                                          OVALUNE_FIELD(UpdateEventDetails, updateSource),
                                                          yzo::SerFieldTableEnd()};

}  // namespace report_localization
