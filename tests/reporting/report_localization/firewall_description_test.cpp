/*
 * Checks the text that a firewall record becomes: one row per value, joined by line breaks, with a
 * row left out when its value is an empty text. The cases start from one fully filled record and
 * change a few fields, so a difference in the expected text can be traced to them. SetUp installs
 * row templates and words before any record is described. A number that has no word fails the
 * whole description instead of dropping its row.
 */
#include "reporting/report_localization/firewall_description.h"

#include <gtest/gtest.h>

#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

// The members are the two IPv6 halves, the IPv4 number and the version; the unused part stays
// zero. The top byte is the first octet: 0xc0a80a01 splits into c0, a8, 0a, 01 and is written
// 192.168.10.1.
IpAddress V4(std::uint32_t address) { return {0, 0, address, 4}; }
IpAddress V6(std::uint64_t high, std::uint64_t low) { return {high, low, 0, 6}; }

// Returns a new record on each call, so one case can clear fields without affecting another. Its
// direction, protocol, status, zone and note all need words in SetUp.
FirewallEventDetails BlockedConnection() {
  FirewallEventDetails r;
  r.eventId = eNotify_Firewall_Denyed;
  r.taskId = eTASK_FIREWALL;
  r.application.applicationType = reporting::ApplicationType::System;
  r.application.pid = 4242;
  r.application.name = u"svchost.exe";
  r.direction = 1;
  r.protocol = 6;
  r.status = reporting::FirewallStatus::ActionDenied;
  r.remoteAddress = V4(0xc0a80a01);
  r.remotePort = 443;
  r.localAddress = V4(0x0a000001);
  r.localPort = 50123;
  r.zone = 3;
  r.userName = u"CONTOSO\\ann";
  r.userOrigin = eInteractive;
  r.ruleName = u"Block outgoing";
  r.note = reporting::FirewallNote::VerdictCollision;
  return r;
}

class FirewallDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    Rows({u"ApplicationType", u"ApplicationName", u"Direction", u"Protocol", u"Status", u"RemoteAddress", u"RemotePort",
          u"LocalAddress", u"LocalPort", u"Zone", u"Rule", u"Note"});
    Words(u"report\\application_type", {u"System", u"Other"});
    Words(u"report\\firewall_params",
          {u"Direction_0", u"Direction_1", u"Zone_0", u"Zone_3", u"FirewallStatus_ActionAllowed",
           u"FirewallStatus_ActionDenied", u"FirewallNote_None", u"FirewallNote_VerdictCollision"});
    // An empty word differs from a missing one: the lookup succeeds and the Note row is dropped,
    // while a missing word fails the description.
    factory->SetTemplate(u"report\\firewall_params", u"FirewallNote_None", u"");
    Words(u"report\\protocol", {u"Protocol_6", u"Protocol_17", u"Protocol_255", u"EthProtocol_2048"});
    Words(u"report\\user_origin", {u"eInteractive", u"eUndefined"});
  }
};

TEST_F(FirewallDescriptionTest, DescribesConnectionsRowByRow) {
  FirewallEventDetails unnamed = BlockedConnection();
  unnamed.application.applicationType = reporting::ApplicationType::Other;
  unnamed.application.name.clear();
  unnamed.direction = 0;
  unnamed.protocol = 255;  // no Ethernet protocol here: Protocol_255 like any other number
  unnamed.status = reporting::FirewallStatus::ActionAllowed;
  unnamed.remoteAddress = V6(0xfe80000000000000, 1);
  // A zero port keeps its row and is written as RemotePort=0, unlike an empty name, which removes
  // its row.
  unnamed.remotePort = 0;
  unnamed.localAddress = V6(0, 1);
  unnamed.localPort = 0;
  unnamed.zone = 0;
  unnamed.userName.clear();
  unnamed.userOrigin = eUndefined;
  unnamed.ruleName.clear();

  FirewallEventDetails noNote = BlockedConnection();
  noNote.protocol = 17;
  noNote.ruleName.clear();
  noNote.note = reporting::FirewallNote::None;  // worded empty

  FirewallEventDetails ruleWithoutUser = BlockedConnection();
  // The empty name alone removes the user row, although the origin is still eInteractive. The rule
  // row does not depend on it.
  ruleWithoutUser.userName.clear();

  const DescribedEvent events[] = {
      {"every value set", MakeReportEvent(BlockedConnection()),
       u"ApplicationType=System\r\nApplicationName=svchost.exe\r\nDirection=Direction_1\r\nProtocol=Protocol_6\r\n"
       u"Status=FirewallStatus_ActionDenied\r\nRemoteAddress=192.168.10.1\r\nRemotePort=443\r\n"
       u"LocalAddress=10.0.0.1\r\nLocalPort=50123\r\nZone=Zone_3\r\nUserInfo=CONTOSO\\ann/eInteractive\r\n"
       u"Rule=Block outgoing\r\nNote=FirewallNote_VerdictCollision"},
      {"no name, user or rule; ports 0", MakeReportEvent(unnamed),
       u"ApplicationType=Other\r\nDirection=Direction_0\r\nProtocol=Protocol_255\r\n"
       u"Status=FirewallStatus_ActionAllowed\r\nRemoteAddress=fe80::1\r\nRemotePort=0\r\nLocalAddress=::1\r\n"
       u"LocalPort=0\r\nZone=Zone_0\r\nNote=FirewallNote_VerdictCollision"},
      {"a note worded empty", MakeReportEvent(noNote),
       u"ApplicationType=System\r\nApplicationName=svchost.exe\r\nDirection=Direction_1\r\nProtocol=Protocol_17\r\n"
       u"Status=FirewallStatus_ActionDenied\r\nRemoteAddress=192.168.10.1\r\nRemotePort=443\r\n"
       u"LocalAddress=10.0.0.1\r\nLocalPort=50123\r\nZone=Zone_3\r\nUserInfo=CONTOSO\\ann/eInteractive"},
      {"a rule without a user", MakeReportEvent(ruleWithoutUser),
       u"ApplicationType=System\r\nApplicationName=svchost.exe\r\nDirection=Direction_1\r\nProtocol=Protocol_6\r\n"
       u"Status=FirewallStatus_ActionDenied\r\nRemoteAddress=192.168.10.1\r\nRemotePort=443\r\n"
       u"LocalAddress=10.0.0.1\r\nLocalPort=50123\r\nZone=Zone_3\r\nRule=Block outgoing\r\n"
       u"Note=FirewallNote_VerdictCollision"},
  };
  ExpectDescriptions(events);

  // A detection's event id does not make a firewall record compact.
  FirewallEventDetails detectionId = BlockedConnection();
  detectionId.eventId = eNotify_AV_MalwareDetected;
  const yzo::anyptr event = MakeReportEvent(detectionId);
  text_t compact;
  GetShortEventDescription(compact, *cache, event);
  EXPECT_EQ(Text(compact), Describe(event));
  // Comparing with the literal text as well keeps the check from passing when both calls return
  // the same wrong text.
  EXPECT_EQ(Text(compact), events[0].expected);
}

TEST_F(FirewallDescriptionTest, AnUnsetAddressOrAnUnwordedNumberFailsTheWholeDescription) {
  FirewallEventDetails record = BlockedConnection();
  record.remoteAddress = {};  // version 0: not set
  ExpectUnsetAddressFailure(MakeReportEvent(record));
  record = BlockedConnection();
  // Version 5 is neither 4 nor 6, so the address counts as unset although its IPv4 number is still
  // filled in.
  record.localAddress.version = 5;
  ExpectUnsetAddressFailure(MakeReportEvent(record));

  record = BlockedConnection();
  // SetUp words Zone_0 and Zone_3 but no Zone_4. Direction 2 and protocol 1 below lack a word in
  // the same way.
  record.zone = 4;
  ExpectLookupFailure(MakeReportEvent(record));
  record = BlockedConnection();
  record.direction = 2;
  ExpectLookupFailure(MakeReportEvent(record));
  record = BlockedConnection();
  record.protocol = 1;
  ExpectLookupFailure(MakeReportEvent(record));
  record = BlockedConnection();
  record.status = static_cast<reporting::FirewallStatus>(7);  // a composition with no word
  ExpectLookupFailure(MakeReportEvent(record));

  // The note has its word here, but the row template that would hold it is gone, and that fails
  // the description too.
  factory->RemoveKey(u"report\\description_rows", u"Note");
  ExpectLookupFailure(MakeReportEvent(BlockedConnection()));
}

}  // namespace
