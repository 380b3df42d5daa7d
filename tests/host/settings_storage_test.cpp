// The host's settings storage: a built tree read node by node, names into short buffers, values of
// both kinds, failure points and the count of nodes in use.
#include <gtest/gtest.h>

#include <string>

#include "host/framework/host_settings_storage.h"

namespace {

using product::settings::IStorage;
using product::settings::StorageValue;

class SettingsStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // B_profile is added before A_profile, so that name order can be told from the order of
    // insertion.
    storage->At("HKLM\\Root\\profiles").Child("B_profile").Number("persistent", 1);
    storage->At("HKLM\\Root\\profiles").Child("A_profile").Text("type", "fm");
  }
  // Opens with the accepted mode and keeps the result code in lastResult, so a test can check both
  // the node and the reason for a failure.
  refhost::Ref<IStorage> Open(const char* path) {
    refhost::Ref<IStorage> node;
    const std::uint32_t mode = refhost::SettingsStorage::kMode;
    lastResult = storage->Open(path, &mode, 0, node.put());
    return node;
  }

  refhost::Ref<refhost::SettingsStorage> storage = refhost::Make<refhost::SettingsStorage>();
  yzo::result_t lastResult = 0;
};

TEST_F(SettingsStorageTest, NodesValuesAndChildNamesInNameOrder) {
  const auto root = Open("HKLM\\Root");
  ASSERT_TRUE(root) << std::hex << lastResult;
  refhost::Ref<IStorage> profiles;
  ASSERT_EQ(root->GetNode("profiles", profiles.put()), 0u);
  // The root and the profiles node, both still held here.
  EXPECT_EQ(storage->NodesInUse(), 2u);

  char small[4];
  std::uint32_t size = sizeof(small);
  // "A_profile" has 9 characters and a zero, so 4 bytes are too few; the call fails but still
  // reports the 10 it needs.
  EXPECT_EQ(profiles->GetChildName(0, small, &size), 0x80000044u);
  EXPECT_EQ(size, 10u) << "the name and its zero";
  char name[16];
  size = sizeof(name);
  ASSERT_EQ(profiles->GetChildName(0, name, &size), 0u);
  EXPECT_STREQ(name, "A_profile");
  // size is both input and output, so it must be set back to the full capacity before the next
  // call.
  size = sizeof(name);
  ASSERT_EQ(profiles->GetChildName(1, name, &size), 0u);
  EXPECT_STREQ(name, "B_profile");
  // The two children have the indexes 0 and 1; 2 is the first one past the end.
  EXPECT_EQ(profiles->GetChildName(2, name, &size), 0x80010103u);
  // A null buffer with size 0 asks for the length alone and succeeds: 8 characters of "profiles"
  // and the zero make 9.
  size = 0;
  ASSERT_EQ(profiles->GetName(nullptr, &size), 0u);
  EXPECT_EQ(size, 9u);

  refhost::Ref<IStorage> a, b;
  ASSERT_EQ(profiles->GetNode("A_profile", a.put()), 0u);
  ASSERT_EQ(profiles->GetNode("B_profile", b.put()), 0u);
  StorageValue value;
  ASSERT_EQ(a->GetValue("type", &value, nullptr), 0u);
  EXPECT_EQ(value.kind, StorageValue::eText);
  EXPECT_EQ(value.text.view(), "fm");
  ASSERT_EQ(b->GetValue("persistent", &value, nullptr), 0u);
  EXPECT_EQ(value.kind, StorageValue::eNumber);
  EXPECT_EQ(value.number, 1u);
  // The "type" value was set on A_profile, not on this node.
  EXPECT_EQ(b->GetValue("type", &value, nullptr), 0x8000004cu);
  EXPECT_EQ(b->GetNode("missing", a.put()), 0x8000004cu);
  a.reset();
  b.reset();
  profiles.reset();
  EXPECT_EQ(storage->NodesInUse(), 1u);
}

TEST_F(SettingsStorageTest, OpenAnswersForPathsModesAndFailures) {
  EXPECT_FALSE(Open("HKLM\\Other"));
  EXPECT_EQ(lastResult, 0x8000004cu);
  refhost::Ref<IStorage> node;
  const std::uint32_t otherMode = 1;
  EXPECT_EQ(storage->Open("HKLM\\Root", &otherMode, 0, node.put()), 0x80000046u);
  // Hits the next Open and no later one, which is why the same path opens again below.
  storage->failures()[refhost::SettingsStorage::Operation::kOpen].FailNth(1, 0x80010102);
  EXPECT_FALSE(Open("HKLM\\Root"));
  EXPECT_EQ(lastResult, 0x80010102u);
  const auto root = Open("HKLM\\Root");
  ASSERT_TRUE(root);
  // A node removed from the tree while handed out stays readable through its holder.
  refhost::Ref<IStorage> profiles;
  ASSERT_EQ(root->GetNode("profiles", profiles.put()), 0u);
  storage->At("HKLM\\Root").RemoveChild("profiles");
  char name[16];
  std::uint32_t size = sizeof(name);
  EXPECT_EQ(profiles->GetChildName(0, name, &size), 0u);
  // The parent looks the name up in the changed tree, so the removed child is not found there,
  // although the call through its holder has just worked.
  EXPECT_EQ(root->GetNode("profiles", profiles.put()), 0x8000004cu);
}

}  // namespace
