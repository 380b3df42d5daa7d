// Legacy records to their stream form and back through the reference runtime's root.
#include <gtest/gtest.h>

#include "common/localized_error_records.h"
#include "common/task_profile_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "fixtures/legacy_fixture.h"
#include "yzo/boundary.h"

namespace {

class VarnelStructSerializationTest : public LegacyTest {
 protected:
  // Runs the body and reduces its outcome to one code, so that failures can be compared by value.
  // The conversion works on the exception being handled and must therefore be called inside the
  // handler.
  template <class F>
  static yzo::result_t ResultOf(F&& body) {
    try {
      body();
      return yzo::eOk;
    } catch (...) {
      return yzo::CurrentExceptionToResult();
    }
  }
};

TEST_F(VarnelStructSerializationTest, RecordsComeBackWithEveryPart) {
  cLocalizedGuiErrorInfo error;
  // Single elements inside the arrays are set, so a lost or shifted element would be noticed. The
  // texts go in both as UTF-16 and as narrow text, and all are read back as UTF-16.
  error.m_aWords[5] = 6;
  ASSERT_EQ(error.m_aTexts[3].AssignText(u"fourth", varnel::kCodePageUtf16, 0), 0u);
  error.m_nErrorCode = 0x80070005;
  ASSERT_EQ(error.m_sComponent.AssignText("Firewall", varnel::kCodePageText, 0), 0u);
  ASSERT_EQ(error.m_sText.AssignText(u"own", varnel::kCodePageUtf16, 0), 0u);
  const VarnelStructBytes bytes = SerializeVarnelStruct(error);
  ASSERT_FALSE(bytes.empty());

  const auto copy = DeserializeVarnelStruct(cLocalizedGuiErrorInfo::kSerId, bytes);
  // This has to stop the test on a mismatch, because the static_cast below relies on the kind.
  ASSERT_EQ(copy->GetSerId(), cLocalizedGuiErrorInfo::kSerId);
  const auto& read = static_cast<const cLocalizedGuiErrorInfo&>(*copy);
  EXPECT_EQ(read.m_aWords[5], 6u);
  EXPECT_EQ(read.m_aTexts[3].view(), u"fourth");
  EXPECT_EQ(read.m_nErrorCode, 0x80070005u);
  EXPECT_EQ(read.m_sComponent.view(), u"Firewall");
  EXPECT_EQ(read.m_sText.view(), u"own");

  // This form hands back a raw pointer, which the caller must pass to DestroySerializable.
  cSerializable* into = nullptr;
  DeserializeVarnelStructInto(bytes, &into);
  ASSERT_NE(into, nullptr);
  EXPECT_EQ(static_cast<const cLocalizedGuiErrorInfo*>(into)->m_sComponent.view(), u"Firewall");
  varnel::DestroySerializable(into);
}

// The bytes carry their own type: structId is only checked to be known.
TEST_F(VarnelStructSerializationTest, StructIdIsCheckedButTheBytesDecide) {
  cProfileBase profile;
  ASSERT_EQ(profile.m_sName.AssignText(u"Updater", varnel::kCodePageUtf16, 0), 0u);
  const VarnelStructBytes bytes = SerializeVarnelStruct(profile);
  const auto read = DeserializeVarnelStruct(cLocalizedGuiErrorInfo::kSerId, bytes);
  EXPECT_EQ(read->GetSerId(), cProfileBase::kSerId);

  // The bytes are valid in both calls, so the id alone causes the two different errors.
  EXPECT_EQ(ResultOf([&] { DeserializeVarnelStruct(0xFFFFFFFF, bytes); }), yzo::eUnexpected);
  EXPECT_EQ(ResultOf([&] { DeserializeVarnelStruct(0x7e570000, bytes); }), yzo::eNotFound);
  // For half a stream and for an empty one only failure is required, not a particular code.
  VarnelStructBytes cut = bytes;
  cut.resize(cut.size() / 2);
  EXPECT_NE(ResultOf([&] { DeserializeVarnelStruct(cProfileBase::kSerId, cut); }), yzo::eOk);
  EXPECT_NE(ResultOf([&] { DeserializeVarnelStruct(cProfileBase::kSerId, VarnelStructBytes()); }), yzo::eOk);
}

TEST_F(VarnelStructSerializationTest, WithoutARootNothingIsAsked) {
  cProfileBase profile;
  WithoutRoot([&] {
    EXPECT_EQ(ResultOf([&] { SerializeVarnelStruct(profile); }), 0x8000006bu);
    // Empty bytes would fail anyway, but the code is the same as for serializing: the missing root
    // is reported first.
    EXPECT_EQ(ResultOf([&] { DeserializeVarnelStruct(cProfileBase::kSerId, VarnelStructBytes()); }), 0x8000006bu);
  });
}

}  // namespace
