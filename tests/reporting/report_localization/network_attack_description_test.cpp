/*
 * Builds network attack and MAC spoofing events, has each described through in-memory word tables,
 * and compares the result line by line with the expected text. SetUp fills the tables first, since
 * a description takes its row names, protocol names and sentence templates from them. Helpers make
 * addresses, table entries and one well-filled attack record, which the failure test copies and
 * spoils one value at a time. That test expects a failure for the whole description, not a partly
 * filled text.
 */
#include "reporting/report_localization/network_attack_description.h"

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

IpAddress V4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return {0, 0, a << 24 | b << 16 | c << 8 | d, 4};
}
// The upper 64 bits come first: fe80::1 is high 0xfe80000000000000 and low 1.
IpAddress V6(std::uint64_t high, std::uint64_t low) { return {high, low, 0, 6}; }

class NetworkAttackDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    Rows({u"Component", u"ResultDescription", u"ResultDetectName", u"Object", u"ObjectType", u"ObjectName",
          u"Additional", u"Reason", u"BasesRevision"});
    // Names in braces are filled from the event. The OnlyLocalPort text names no address, so
    // addresses set in such an event must not show up.
    Section(u"report\\ids_params",
            {{u"IdsAttackType_WithIPAddresses", u"{Protocol} from {AttackerIp} to {AttackedIp}:{LocalPort}"},
             {u"IdsAttackType_OnlyLocalPort", u"{Protocol} on port {LocalPort}"},
             {u"MacSpoofingAttackType_AddressConflict", u"{Protocol} address conflict"},
             {u"MacSpoofingAttackType_ReplyWithoutRequest", u"{Protocol} unasked reply"},
             {u"Address_Trusted", u"[{Datetime}] {Mac} {Ip} trusted"},
             {u"Address_Untrusted", u"[{Datetime}] {Mac} {Ip} untrusted"}});
    // The keys end in the decimal protocol number, and 2054 is 0x0806, the EtherType of ARP. There
    // is no Protocol_17 here, and the failure test relies on that gap.
    Section(u"report\\protocol", {{u"Protocol_6", u"TCP"}, {u"EthProtocol_2054", u"ARP"}});
    Section(u"report\\common", {{u"Comma", u", "}});
    Words(u"report\\user_origin", {u"eInteractive", u"eUndefined"});
    Words(u"report\\task_id", {u"eTASK_IDS"});
    Words(u"report\\verdict", {u"eDENIED", u"eDETECTED"});
    Words(u"report\\object_type", {u"ePacket"});
    Words(u"report\\decision_reason", {u"eDATABASE", u"eNONE"});
  }
};

// Leaves basesTime alone, which is why the lines expected for this record have no BasesRevision
// row.
NetworkAttackEventDetails FullAttack() {
  NetworkAttackEventDetails r;
  r.eventId = eNotify_Ids_NetworkAttackDetected;
  r.taskId = eTASK_IDS;
  r.userName = u"ann";
  r.userOrigin = eInteractive;
  r.verdict = eDENIED;
  r.decisionReason = eDATABASE;
  r.ipProtocol = 6;
  r.detectName = u"Intrusion.Win.Scan";
  r.attackerIp = V4(10, 0, 0, 5);
  r.localPort = 445;
  r.attackType = reporting::IdsAttackType::WithIPAddresses;
  r.attackedIp = V6(0xfe80000000000000, 1);
  for (std::uint32_t last : {1u, 2u, 3u}) r.additionalIps.push_back(V4(10, 0, 0, last));
  return r;
}

TEST_F(NetworkAttackDescriptionTest, DescribesTheAttackByItsTypeWithTheNetworkValues) {
  NetworkAttackEventDetails bare;
  bare.eventId = eNotify_Ids_NetworkAttackDetected;
  bare.taskId = eTASK_IDS;
  bare.userOrigin = eUndefined;
  bare.verdict = eDETECTED;
  bare.decisionReason = eNONE;
  // With 255 the protocol name comes from ethernetProtocol instead, so 2054 gives ARP. A lookup by
  // 255 would fail, as the section has no such key.
  bare.ipProtocol = 255;
  bare.ethernetProtocol = 2054;
  bare.attackerIp = V4(192, 168, 1, 1);
  bare.attackedIp = V4(192, 168, 1, 2);
  bare.attackType = reporting::IdsAttackType::OnlyLocalPort;
  // Unix seconds. The expected row runs the same number through FormatUnixTime, so the test pins
  // the row and its value but not the date format.
  bare.basesTime = 1700000000;

  // The lines are compared in order. Rows without a value are left out, as UserInfo,
  // ResultDetectName and Additional are in the second case, but a port of 0 is still printed.
  const DescribedEvent events[] = {
      {"every value set", MakeReportEvent(FullAttack()),
       Lines({u"UserInfo=ann/eInteractive", u"Component=eTASK_IDS", u"ResultDescription=eDENIED",
              u"ResultDetectName=Intrusion.Win.Scan", u"Object=TCP from 10.0.0.5 to fe80::1:445", u"ObjectType=ePacket",
              u"ObjectName=TCP from 10.0.0.5 to fe80::1:445", u"Additional=10.0.0.1, 10.0.0.2, 10.0.0.3",
              u"Reason=eDATABASE"})},
      {"no user, not IP, port 0, no further addresses", MakeReportEvent(bare),
       Lines({u"Component=eTASK_IDS", u"ResultDescription=eDETECTED", u"Object=ARP on port 0", u"ObjectType=ePacket",
              u"ObjectName=ARP on port 0", u"Reason=eNONE", u"BasesRevision=" + Text(FormatUnixTime(1700000000))})},
  };
  ExpectDescriptions(events);
}

class MacSpoofingDescriptionTest : public NetworkAttackDescriptionTest {};

// The bytes go to the front of the array and the rest stays zero. macLength is given apart from
// them so that a test can claim fewer or more bytes than it supplies. The copy has no bounds
// check, so the list must fit into entry.mac.
MacSpoofingEntry Entry(std::uint64_t time, IpAddress ip, std::initializer_list<std::uint8_t> mac,
                       std::uint8_t macLength, reporting::AddressTrustedStatus status) {
  MacSpoofingEntry entry{time, ip, {}, macLength, status};
  std::copy(mac.begin(), mac.end(), entry.mac);
  return entry;
}

TEST_F(MacSpoofingDescriptionTest, AppendsOneLineForEachAddressEntryAfterTheAdditionalRow) {
  constexpr std::uint64_t kSeen = 133000000000000000;  // a FILETIME in 2022
  MacSpoofingEventDetails twoEntries;
  twoEntries.taskId = eTASK_IDS;
  twoEntries.userName = u"ann";
  twoEntries.userOrigin = eInteractive;
  twoEntries.verdict = eDETECTED;
  twoEntries.decisionReason = eNONE;
  twoEntries.ipProtocol = 255;
  twoEntries.ethernetProtocol = 2054;
  twoEntries.attackType = reporting::MacSpoofingAttackType::AddressConflict;
  // Length 6 cuts the eight bytes down to 0-1a-2b-3-4-ff, without leading zeros. Time 0 leaves the
  // brackets empty.
  twoEntries.entries.push_back(Entry(0, V4(10, 0, 0, 1), {0x00, 0x1a, 0x2b, 0x03, 0x04, 0xff, 0x77, 0x88}, 6,
                                     reporting::AddressTrustedStatus::Trusted));
  // A length of 12 still prints just the eight bytes. The low half 0xffff0a000002 is an
  // IPv4-mapped address and prints as ::ffff:10.0.0.2.
  twoEntries.entries.push_back(
      Entry(kSeen, V6(0, 0xffff0a000002), {1, 2, 3, 4, 5, 6, 7, 8}, 12, reporting::AddressTrustedStatus::Untrusted));

  MacSpoofingEventDetails noEntries;
  noEntries.taskId = eTASK_IDS;
  noEntries.userOrigin = eUndefined;
  noEntries.verdict = eDENIED;
  noEntries.decisionReason = eDATABASE;
  noEntries.ipProtocol = 6;
  noEntries.detectName = u"MAC.Spoofing";
  noEntries.attackType = reporting::MacSpoofingAttackType::ReplyWithoutRequest;

  MacSpoofingEventDetails emptyMac = noEntries;
  // Length 0 hides the byte 0xab, which leaves two spaces between the brackets and the address.
  emptyMac.entries.push_back(Entry(0, V4(10, 0, 0, 9), {0xab}, 0, reporting::AddressTrustedStatus::Untrusted));

  // The Additional row is present with a single space even when there are no entries; entry lines
  // come between it and Reason.
  const DescribedEvent events[] = {
      {"two entries", MakeReportEvent(twoEntries),
       Lines({u"UserInfo=ann/eInteractive", u"Component=eTASK_IDS", u"ResultDescription=eDETECTED",
              u"Object=ARP address conflict", u"ObjectType=ePacket", u"ObjectName=ARP address conflict",
              u"Additional= ", u"[] 0-1a-2b-3-4-ff 10.0.0.1 trusted",
              u"[" + Text(FormatFileTime(kSeen)) + u"] 1-2-3-4-5-6-7-8 ::ffff:10.0.0.2 untrusted", u"Reason=eNONE"})},
      {"no entries", MakeReportEvent(noEntries),
       Lines({u"Component=eTASK_IDS", u"ResultDescription=eDENIED", u"ResultDetectName=MAC.Spoofing",
              u"Object=TCP unasked reply", u"ObjectType=ePacket", u"ObjectName=TCP unasked reply", u"Additional= ",
              u"Reason=eDATABASE"})},
      {"an entry without MAC bytes", MakeReportEvent(emptyMac),
       Lines({u"Component=eTASK_IDS", u"ResultDescription=eDENIED", u"ResultDetectName=MAC.Spoofing",
              u"Object=TCP unasked reply", u"ObjectType=ePacket", u"ObjectName=TCP unasked reply", u"Additional= ",
              u"[]  10.0.0.9 untrusted", u"Reason=eDATABASE"})},
  };
  ExpectDescriptions(events);
}

TEST_F(NetworkAttackDescriptionTest, AnUnsetAddressOrAMissingWordFailsTheWholeDescription) {
  NetworkAttackEventDetails unsetAttacked = FullAttack();
  unsetAttacked.attackedIp = {};
  NetworkAttackEventDetails unsetAdditional = FullAttack();
  // Three good addresses come before the unset one, so a single bad item is enough to fail the
  // list.
  unsetAdditional.additionalIps.push_back(IpAddress{});
  MacSpoofingEventDetails unsetEntry;
  unsetEntry.ipProtocol = 6;
  unsetEntry.taskId = eTASK_IDS;
  unsetEntry.verdict = eDENIED;
  unsetEntry.attackType = reporting::MacSpoofingAttackType::AddressConflict;
  // Time 0 and an empty MAC are accepted in the spoofing test above, so the address is what has to
  // fail here.
  unsetEntry.entries.push_back(Entry(0, IpAddress{}, {}, 0, reporting::AddressTrustedStatus::Trusted));
  for (const yzo::anyptr& event :
       {MakeReportEvent(unsetAttacked), MakeReportEvent(unsetAdditional), MakeReportEvent(unsetEntry)})
    ExpectUnsetAddressFailure(event);

  // A protocol that the section does not name.
  NetworkAttackEventDetails udp = FullAttack();
  udp.ipProtocol = 17;
  ExpectLookupFailure(MakeReportEvent(udp));

  // The comma is needed also when there are no further addresses to join.
  NetworkAttackEventDetails alone = FullAttack();
  alone.additionalIps.clear();
  // Succeeds while the comma is still there, so the failure below can only come from removing it.
  EXPECT_NE(Describe(MakeReportEvent(alone)), u"");
  factory->RemoveKey(u"report\\common", u"Comma");
  ExpectLookupFailure(MakeReportEvent(alone));
}

}  // namespace
