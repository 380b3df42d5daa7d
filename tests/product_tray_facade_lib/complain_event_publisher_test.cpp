/*
 * Checks how a report event and the user's text become a legacy complaint structure. A send looks
 * at the policy word of the "Product" profile, then at the roaming state, and only then builds the
 * structure for the event's kind and hands it over. Whatever stops it on the way leaves the
 * receiver without a complaint. The receiver keeps what arrives as texts and words by their
 * offset, so the tests compare the layout itself. Sends go through one helper that also compares
 * the legacy heap before and after.
 */
#include "product_tray_facade_lib/complain_event_publisher_impl.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/legacy/complaint_receiver.h"
#include "host/legacy/heap.h"
#include "host/legacy/records.h"
#include "reporting/report_localization/application_control_description.h"
#include "reporting/report_localization/device_control_description.h"
#include "reporting/report_localization/firewall_description.h"
#include "reporting/report_localization/report_event_details.h"
#include "reporting/report_localization/web_control_description.h"
#include "tray_fixture.h"

namespace {

using namespace product::facade::tray;
namespace rl = report_localization;
using refhost::legacy::ReceivedComplaint;

// The start of the traces that tell why a complaint was held back. Both are looked for at level
// 700, while an unknown event type is traced at 300.
constexpr char kSendToQz[] = "product::facade::tray::ComplainEventPublisher::SendToQz: ";

// The publisher is created anew for each test, and the receiver takes the server's place in the
// host's legacy runtime.
class Complaints : public TrayTest {
 protected:
  void SetUp() override {
    TrayTest::SetUp();
    publisher = Create<ComplainEventPublisher, IComplainEventPublisher>();
    ASSERT_TRUE(publisher) << std::hex << lastResult;
  }
  // Every call gives back the legacy blocks and objects it made, whatever it answers.
  yzo::result_t Send(const yzo::anyptr& details, const yzo::types::basic_string_t<char16_t>& text = u"wrong verdict") {
    // Counted right before the call and compared right after, so blocks that the test already
    // holds do not matter. The checks are EXPECTs, so the result still reaches the caller when one
    // fails.
    const std::size_t blocks = refhost::legacy::Runtime::heap().LiveBlocks();
    const std::size_t objects = host.legacy().OpenObjects();
    const yzo::result_t r = publisher->SendToQz(details, text);
    EXPECT_EQ(refhost::legacy::Runtime::heap().LiveBlocks(), blocks) << "legacy blocks leaked";
    EXPECT_EQ(host.legacy().OpenObjects(), objects);
    return r;
  }
  // The "Product" profile's settings with the policy word at 144.
  void SetNoPolicyWord(std::uint32_t value) {
    cSerializable* settings = nullptr;
    ASSERT_EQ(refhost::legacy::Runtime::records().Create(0x220100, &settings), 0u);
    refhost::legacy::WordAt(settings, 144) = value;
    ASSERT_TRUE(taskManager().SetHeldRecord("Product", refhost::legacy::profile_offset::kCfgData, settings, false));
    // The record was created here and is given back here, or it would stay on the legacy heap.
    refhost::legacy::Runtime::records().Destroy(settings);
  }

  // Built from the host, a member of the base class, which is complete before the members of this
  // class are.
  refhost::legacy::ComplaintReceiver server{host.legacy()};
  yzo::intrusive_ptr<IComplainEventPublisher> publisher;
};

TEST_F(Complaints, EachEventKindArrivesAsItsLegacyStructure) {
  rl::AppControlEventRecord<0xf15fdff1> app;
  app.objectName = u"tool.exe";
  app.objectVersion = u"1.2";
  app.objectPath = u"C:\\Tools";
  app.sha256Text = u"AB12";
  app.userName = u"ann";
  // All eight bytes differ, so swapped halves or a value cut to 32 bits would show.
  app.applicationValue = 0x1122334455667788ull;
  rl::WebControlEventDetails web;
  web.requestedWebPage = u"http://example.test/";
  web.rule.ruleName = u"Block games";
  rl::DeviceControlEventDetails device;
  device.userName = u"bob";
  rl::DeviceControlFileEventDetails deviceFile;
  deviceFile.deviceId = u"USB\\1";
  deviceFile.userName = u"carl";
  rl::WirelessNetworkEventDetails wireless;
  wireless.deviceId = u"WLAN\\7";
  rl::AdaptiveAnomalyEventDetails anomaly;
  anomaly.userName = u"dora";
  anomaly.ruleName = u"Office starts script";
  anomaly.ruleValue = 77;
  anomaly.ruleValueText = u"rule text";
  anomaly.sourceProcess = u"sp";
  anomaly.sourceProcessHash = u"sph";
  anomaly.sourceObject = u"so";
  anomaly.sourceObjectHash = u"soh";
  anomaly.targetProcess = u"tp";
  anomaly.targetProcessHash = u"tph";
  anomaly.targetObject = u"to";
  anomaly.targetObjectHash = u"toh";

  using Texts = std::map<std::uint32_t, std::u16string>;
  // One row for each kind of event, with the expected texts under their byte offsets. Device,
  // device file and wireless events share one structure and differ in the texts they fill: a user
  // name, a user name with a device id, and a device id alone.
  const struct {
    yzo::anyptr details;
    std::uint32_t serId;
    Texts texts;  // every other text of the structure stays empty
    std::function<void(const ReceivedComplaint&)> words;
  } cases[] = {
      {rl::MakeReportEvent(app), 0x60e8edb5,
       Texts{{220, u"ann"}, {76, u"tool.exe"}, {136, u"C:\\Tools"}, {236, u"AB12"}, {88, u"1.2"}},
       [](const ReceivedComplaint& c) { EXPECT_EQ(c.Word64(104), 0x1122334455667788ull); }},
      // The rule name is not carried.
      {rl::MakeReportEvent(web), 0x40ed0100, Texts{{168, u"http://example.test/"}}, nullptr},
      {rl::MakeReportEvent(device), 0x4927944a, Texts{{76, u"bob"}},
       [](const ReceivedComplaint& c) {
         // These two words arrive with all bits set, not as zero, when only the user name was
         // given.
         EXPECT_EQ(c.Word(72), 0xFFFFFFFFu);
         EXPECT_EQ(c.Word(188), 0xFFFFFFFFu);
       }},
      {rl::MakeReportEvent(deviceFile), 0x4927944a, Texts{{76, u"carl"}, {100, u"USB\\1"}}, nullptr},
      {rl::MakeReportEvent(wireless), 0x4927944a, Texts{{100, u"WLAN\\7"}}, nullptr},
      {rl::MakeReportEvent(anomaly), 0x768a5fe2,
       Texts{{436, u"Office starts script"},
             {120, u"dora"},
             {452, u"sp"},
             {464, u"sph"},
             {476, u"so"},
             {488, u"soh"},
             {500, u"tp"},
             {512, u"tph"},
             {524, u"to"},
             {536, u"toh"},
             {424, u"rule text"}},
       [](const ReceivedComplaint& c) { EXPECT_EQ(c.Word(448), 77u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serId);
    // The receiver keeps the complaints of the earlier rows, so each row checks that exactly one
    // was added and looks at the last.
    const std::size_t before = server.Complaints().size();
    ASSERT_EQ(Send(c.details), 0u) << (TracesAt(300).empty() ? "" : TracesAt(300).back());
    // A copy that has to stay in scope, since got refers to an element of it.
    const auto complaints = server.Complaints();
    ASSERT_EQ(complaints.size(), before + 1);
    const ReceivedComplaint& got = complaints.back();
    EXPECT_EQ(got.serId, c.serId);
    EXPECT_EQ(got.complaintText, u"wrong verdict");
    // Walks over what arrived: a text that the row does not name has to be empty, so one written
    // to a wrong offset is found.
    for (const auto& [offset, text] : got.texts) {
      const auto expected = c.texts.find(offset);
      EXPECT_EQ(text, expected == c.texts.end() ? u"" : expected->second) << "text at " << offset;
    }
    // The other direction: the loop above passes over an expected offset that never arrived, so
    // its presence is checked here.
    for (const auto& [offset, text] : c.texts) EXPECT_TRUE(got.texts.count(offset)) << offset;
    if (c.words) c.words(got);
  }
  // One roaming query for each send, so six for the six rows.
  EXPECT_EQ(server.RoamingQueries(), std::size(cases));
}

TEST_F(Complaints, TextsAreCutAtTheirFirstNul) {
  rl::WirelessNetworkEventDetails wireless;
  // The length is given because a literal alone would end at its NUL. Nine characters go in and
  // the four of WLAN arrive; of the eight in the complaint text, three do.
  wireless.deviceId = yzo::types::basic_string_t<char16_t>(u"WLAN\0tail", 9);
  ASSERT_EQ(Send(rl::MakeReportEvent(wireless), yzo::types::basic_string_t<char16_t>(u"bad\0rest", 8)), 0u);
  ASSERT_EQ(server.Complaints().size(), 1u);
  EXPECT_EQ(server.Complaints()[0].Text(100), u"WLAN");
  EXPECT_EQ(server.Complaints()[0].complaintText, u"bad");
}

TEST_F(Complaints, NoPolicyOrRoamingSendsNothing) {
  rl::DeviceControlEventDetails device;
  const yzo::anyptr details = rl::MakeReportEvent(device);
  SetNoPolicyWord(1);
  // The result 1 is not a failure code: the complaint was held back on purpose. The policy comes
  // first, as the roaming state has not been asked by then.
  EXPECT_EQ(Send(details), 1u);
  EXPECT_TRUE(Traced(700, std::string(kSendToQz) + "No active policy"));
  EXPECT_EQ(server.RoamingQueries(), 0u);

  // Lets the next two sends past the policy, so they are the two roaming queries counted at the
  // end.
  SetNoPolicyWord(0);
  server.SetRoaming(2);
  EXPECT_EQ(Send(details), 1u);
  EXPECT_TRUE(Traced(700, std::string(kSendToQz) + "Roaming state = 2"));
  // An answer that leaves the state as sent counts as roaming too.
  server.SetRoaming(std::nullopt);
  EXPECT_EQ(Send(details), 1u);
  EXPECT_EQ(server.RoamingQueries(), 2u);
  EXPECT_TRUE(server.Complaints().empty());
}

TEST_F(Complaints, FailuresGiveTheirCodesAndSendNothing) {
  rl::FirewallEventDetails firewall;
  // A firewall event has no legacy structure to go into. Empty details end with the same code.
  EXPECT_EQ(Send(rl::MakeReportEvent(firewall)), 0x80000072u);
  bool traced = false;
  for (const auto& line : TracesAt(300))
    traced |=
        line.find("Unknown event type= " + std::to_string(rl::FirewallEventDetails::kTypeId)) != std::string::npos;
  EXPECT_TRUE(traced);
  EXPECT_EQ(Send(yzo::anyptr()), 0x80000072u);

  rl::DeviceControlEventDetails device;
  const yzo::anyptr details = rl::MakeReportEvent(device);
  // The legacy answers are converted.
  server.failures()[2].FailAll(0x800000c5);
  // Three legacy codes are tried in turn: 0x800000c5 gives 0x8000004c, 0x800000d1 gives 0x80010105
  // and 0x800000c2 gives 0x8000006b. Each failure is stopped before the next is set, so only one
  // is active at a time.
  EXPECT_EQ(Send(details), 0x8000004cu);
  server.failures()[2].Stop();
  server.failures()[1].FailAll(0x800000d1);
  EXPECT_EQ(Send(details), 0x80010105u);
  server.failures()[1].Stop();
  taskManager().profileInfoFailures()["Product"].FailAll(0x800000c2);
  EXPECT_EQ(Send(details), 0x8000006bu);
  taskManager().profileInfoFailures()["Product"].Stop();
  // A "Product" profile without its settings record is a failed check.
  ASSERT_TRUE(taskManager().RemoveProfile("Product"));
  // The same name without the settings record, so the profile is found and only its settings are
  // missing.
  taskManager().AddProfile({"Product", u"product"});
  // The task manager's thread frees the records of the two profile messages when it has sent them.
  taskManager().WaitIdle();
  EXPECT_EQ(Send(details), 0x80000072u);
  // The roaming state is asked before the structure is built: the two unknown kinds and the
  // failed send asked it.
  EXPECT_EQ(server.RoamingQueries(), 3u);
  EXPECT_TRUE(server.Complaints().empty());
}

// Uses TrayTest directly, because the setup of Complaints demands a publisher and here its
// creation has to fail. The failure is set first, and its code comes out of the creation
// unchanged.
TEST_F(TrayTest, ComplaintsNeedTheTaskManager) {
  host.taskManagerProvider().failures().FailAll(0x8000006b);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_FALSE((Create<ComplainEventPublisher, IComplainEventPublisher>()));
  EXPECT_EQ(lastResult, 0x8000006bu);
}

}  // namespace
