// The device record conversions and the activation history.
#include <gtest/gtest.h>

#include <string>

#include "host/product/product_device_control.h"
#include "product_tray_facade_lib/device_activation_history_provider.h"
#include "product_tray_facade_lib/device_control_facade_converters.h"
#include "tray_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace product::facade::device_control;
using product::facade::tray::DeviceActivationHistoryProvider;

// The two conversions are not inverses at the upper end: platform type 16 becomes 20 and then
// container type 19, while 17 becomes 19 and then 18. Platform type 12 already jumps to 14, so
// adding one is not enough.
TEST(DeviceControlConverters, DeviceTypesFollowTheTables) {
  const std::pair<std::uint16_t, std::uint32_t> platform[] = {{0, 1},   {11, 12}, {12, 14}, {13, 15},
                                                              {14, 16}, {15, 17}, {16, 20}, {17, 19}};
  for (const auto& [from, to] : platform) EXPECT_EQ(ConvertDeviceType(from), to) << from;
  EXPECT_THROW(ConvertDeviceType(18), yzo::CheckFailedException);

  const std::pair<std::uint32_t, std::uint32_t> container[] = {{1, 0}, {13, 12}, {17, 16}, {19, 18}, {20, 19}};
  for (const auto& [from, to] : container) EXPECT_EQ(ToContainerDeviceType(from), to) << from;
  // 0 and 21 lie outside the range, but 18 is a gap inside it, between the accepted 17 and 19. A
  // plain range check would let it through.
  for (const std::uint32_t refused : {0u, 18u, 21u})
    EXPECT_THROW(ToContainerDeviceType(refused), yzo::CheckFailedException);
}

TEST(DeviceControlConverters, ARecordOfVersionOneBecomesADeviceInfo) {
  auto record = refhost::MakeDeviceRecord(3, u"HW", u"SN", u"Name");
  // Type 3 goes through the same table as above and becomes 4. The connected state comes from the
  // second argument.
  const DeviceInfo device = ConvertDeviceInfo(record, true);
  EXPECT_EQ(device.deviceType, 4u);
  EXPECT_EQ(std::u16string_view(device.hardwareId.view()), u"HW");
  EXPECT_EQ(std::u16string_view(device.serialNumber.view()), u"SN");
  EXPECT_EQ(std::u16string_view(device.vidPid.view()), u"VID_0951&PID_1666");
  EXPECT_TRUE(device.isConnected);
  // The same record is refused once its version is 0, so the exception comes from the version and
  // not from the other fields.
  record.recordVersion = 0;
  EXPECT_THROW(ConvertDeviceInfo(record, false), yzo::CheckFailedException);
}

class ActivationHistory : public TrayTest {
 protected:
  std::vector<std::string> Uuids(DeviceActivationHistoryProvider& provider) {
    std::vector<std::string> uuids;
    for (const auto& record : provider.Records()) uuids.emplace_back(record.uuid.view());
    return uuids;
  }
  // Gives the tests the store behind the host, where they place records and arrange failures
  // before a provider is built.
  refhost::HistoryStore& store() const { return *host.devices().history; }
};

TEST_F(ActivationHistory, LoadsSortedKeepsTheLast500AndSavesEveryAddition) {
  store().Store("DeviceControl", "DeviceActivationHistoryData", {{"late", 300}, {"early", 100}, {"middle", 200}});
  {
    // The provider loads in its constructor, so the inner scope ends its life before the store is
    // emptied for the second one. The times 300, 100 and 200 come back in ascending order.
    DeviceActivationHistoryProvider provider(&host.locator());
    EXPECT_EQ(Uuids(provider), (std::vector<std::string>{"early", "middle", "late"}));
  }
  store().Store("DeviceControl", "DeviceActivationHistoryData", {});
  DeviceActivationHistoryProvider provider(&host.locator());
  // Equal uuids are not merged: 501 additions of one uuid leave 500 records, the limit, both in
  // the store and in memory.
  for (int i = 0; i < 501; ++i)
    ASSERT_EQ(provider.AddContainerUuid(yzo::types::basic_string_t<char16_t>(std::u16string_view(u"same"))), 0u);
  const auto stored = store().Stored("DeviceControl", "DeviceActivationHistoryData");
  EXPECT_EQ(stored.size(), 500u);
  EXPECT_EQ(provider.Records().size(), 500u);
}

TEST_F(ActivationHistory, AReservationBlocksASecondOneUntilDropped) {
  DeviceActivationHistoryProvider provider(&host.locator());
  EXPECT_TRUE(provider.ReserveContainerUuid("u1"));
  EXPECT_FALSE(provider.ReserveContainerUuid("u1"));
  provider.DropReservation("u1");
  EXPECT_TRUE(provider.ReserveContainerUuid("u1"));
  // The failure is armed after the reservations, so it meets the save made by AddContainerUuid,
  // which returns that same code.
  store().failures()[refhost::HistoryStore::Operation::kSave].FailNth(1, 0x80010105);
  EXPECT_EQ(provider.AddContainerUuid(yzo::types::basic_string_t<char16_t>(std::u16string_view(u"u1"))), 0x80010105u);
  EXPECT_FALSE(provider.ReserveContainerUuid("u1")) << "the record stays in memory";
}

TEST_F(ActivationHistory, NothingStoredIsAnEmptyHistoryAndOtherFailuresThrow) {
  // These three results of a load mean that no history exists yet, and the constructor accepts
  // them. FailNth(1) counts from the moment it is armed, so each round hits its own load.
  for (const yzo::result_t nothing : {0x8000004cu, 0x80010102u, 0x80010103u}) {
    store().failures()[refhost::HistoryStore::Operation::kLoad].FailNth(1, nothing);
    DeviceActivationHistoryProvider provider(&host.locator());
    EXPECT_TRUE(provider.Records().empty());
  }
  store().failures()[refhost::HistoryStore::Operation::kLoad].FailNth(1, 0x80000046);
  EXPECT_THROW(DeviceActivationHistoryProvider(&host.locator()), yzo::CheckResultFailedException);
  // A failure to open the store also leaves the constructor as an exception, so no provider exists
  // without its history having been looked up.
  store().failures()[refhost::HistoryStore::Operation::kOpen].FailNth(1, 0x80000041);
  EXPECT_THROW(DeviceActivationHistoryProvider(&host.locator()), yzo::CheckResultFailedException);
}

TEST(DeviceControlTrace, AnEmptyListIsWrittenWithItsSize) {
  const auto tracer = refhost::Make<refhost::Tracer>();
  // The loop is the way a trace line is written: the body fills the stream, Submit sends the line
  // and ends the loop. One recorded line shows that the body ran once.
  for (yzo::TraceLine line(tracer.get(), yzo::eTraceInfo); line; line.Submit())
    WriteDeviceList(line.Stream(), DeviceList{});
  ASSERT_EQ(tracer->Lines().size(), 1u);
  EXPECT_EQ(tracer->Lines()[0].text, "[size=0: \n]");
}

}  // namespace
