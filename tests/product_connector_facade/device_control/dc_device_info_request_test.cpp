// The legacy device list record: its assignment rule, its element-by-element copy and its stream
// form through the reference runtime, with every legacy block given back.
#include <gtest/gtest.h>

#include "common/task_profile_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "fixtures/legacy_fixture.h"
#include "product_connector_facade/device_control/dc_device_info_request.h"

namespace {

using product_connector_facade::cDcDeviceInfoRequest;

// The ASSERTs leave only this helper, so after a failure the calling test still goes on. Only the
// first text and the word are set.
void AddDevice(cDcDeviceInfoRequest& request, const char16_t* hardwareId, std::uint32_t word) {
  cDcDeviceInfo* device = request.m_aDevices.Append();
  ASSERT_NE(device, nullptr);
  device->m_n8 = word;
  ASSERT_EQ(device->m_aTexts16[0].AssignText(hardwareId, varnel::kCodePageUtf16, 0), 0u);
}

using DcDeviceInfoRequestTest = LegacyTest;

TEST_F(DcDeviceInfoRequestTest, AssignmentTakesOnlyDeviceListsAndCopiesEachDevice) {
  cDcDeviceInfoRequest target;
  AddDevice(target, u"old 1", 1);
  AddDevice(target, u"old 2", 2);
  AddDevice(target, u"old 3", 3);
  cDcDeviceInfoRequest source;
  AddDevice(source, u"new 1", 11);
  AddDevice(source, u"new 2", 12);

  const cProfileBase other;
  // The first flag selects the error for a record of another type: kTypeMismatch when true,
  // kNoCommonPart when false. The target keeps its devices in both cases.
  EXPECT_EQ(target.Assign(&other, true), varnel::kTypeMismatch);
  EXPECT_EQ(target.Assign(&other, false), varnel::kNoCommonPart);
  EXPECT_EQ(target.Assign(&source, false, true), 0u);  // check only
  EXPECT_EQ(target.m_aDevices.size(), 3u);
  EXPECT_TRUE(target.IsBasedOn(0x6339235a));
  // 0xFFFFFFFF is accepted as well, but not the id of the element type that the list holds.
  EXPECT_TRUE(target.IsBasedOn(0xFFFFFFFF));
  EXPECT_FALSE(target.IsBasedOn(cDcDeviceInfo::kSerId));
  target.Clear();  // the record has no clearing of its own
  EXPECT_EQ(target.m_aDevices.size(), 3u);

  // The target shrinks from three devices to two, so a leftover "old 3" would show in the size.
  ASSERT_EQ(target.Assign(&source), 0u);
  ASSERT_EQ(target.m_aDevices.size(), 2u);
  EXPECT_EQ(target.m_aDevices[1].m_aTexts16[0].view(), u"new 2");
  EXPECT_EQ(target.m_aDevices[1].m_n8, 12u);
  AddDevice(source, u"new 3", 13);
  // Now the target has to grow from two devices to three.
  ASSERT_EQ(target.Assign(&source), 0u);
  ASSERT_EQ(target.m_aDevices.size(), 3u);
  EXPECT_EQ(target.m_aDevices[2].m_aTexts16[0].view(), u"new 3");
}

TEST_F(DcDeviceInfoRequestTest, TheStreamFormCarriesEveryDevice) {
  cDcDeviceInfoRequest request;
  AddDevice(request, u"USB\\VID_1", 1);
  AddDevice(request, u"USB\\VID_2", 2);
  // The id tells the reader which record type to build from the bytes.
  const auto back = DeserializeVarnelStruct(cDcDeviceInfoRequest::kSerId, SerializeVarnelStruct(request));
  // The cast below is unchecked, so the type has to be confirmed first.
  ASSERT_TRUE(back->IsBasedOn(cDcDeviceInfoRequest::kSerId));
  const auto& copy = static_cast<const cDcDeviceInfoRequest&>(*back);
  ASSERT_EQ(copy.m_aDevices.size(), 2u);
  EXPECT_EQ(copy.m_aDevices[0].m_aTexts16[0].view(), u"USB\\VID_1");
  EXPECT_EQ(copy.m_aDevices[1].m_n8, 2u);
}

}  // namespace
