// The complaint publisher through the real DLL: a complaint about a device control event reaches
// the administration connector's receiver as the legacy structure with its fields at their
// offsets, and the complaint text with it.
#include <gtest/gtest.h>

#include "contracts/complain_event_publisher.h"
#include "host/legacy/complaint_receiver.h"
#include "module_fixture.h"
#include "reporting/report_localization/device_control_description.h"
#include "reporting/report_localization/report_event_details.h"

namespace {

using namespace product::facade::tray;

constexpr yzo::clsid_t kComplainEventPublisher = 0x41d0c6c3;

using ComplaintRoad = ModuleClassTest;

TEST_F(ComplaintRoad, AComplaintArrivesAtTheReceiver) {
  refhost::legacy::ComplaintReceiver server(host.legacy());
  const auto publisher = Create<IComplainEventPublisher>(kComplainEventPublisher);
  ASSERT_TRUE(publisher) << std::hex << lastResult;
  report_localization::DeviceControlFileEventDetails event;
  event.deviceId = u"USB\\VID_1234";
  event.userName = u"ann";
  EXPECT_EQ(publisher->SendToQz(report_localization::MakeReportEvent(event), u"not mine"), 0u);
  const auto complaints = server.Complaints();
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_EQ(complaints[0].serId, 0x4927944au);
  EXPECT_EQ(complaints[0].Text(100), u"USB\\VID_1234");
  EXPECT_EQ(complaints[0].Text(76), u"ann");
  EXPECT_EQ(complaints[0].Word(72), 0xFFFFFFFFu);
  EXPECT_EQ(complaints[0].complaintText, u"not mine");

  server.SetRoaming(1);
  EXPECT_EQ(publisher->SendToQz(report_localization::MakeReportEvent(event), u"again"), 1u);
  EXPECT_EQ(server.Complaints().size(), 1u);
}

// A missing provider and a task manager answered as null fail the creation at their own checks.
TEST_F(ComplaintRoad, ServicesAnsweredAsNullFailTheCreation) {
  ExpectCreationsFail<IComplainEventPublisher>(
      kComplainEventPublisher, {NullFromLocator("the task manager provider", IVarnelTaskManagerProvider::iid,
                                                0x80000072, "complain_event_publisher_impl(84)"),
                                NullTaskManager(0x80000072, "complain_event_publisher_impl(85)")});
}

}  // namespace
