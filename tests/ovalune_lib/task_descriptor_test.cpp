// The texts of the task model: states and initiators by name, by flags and undefined, and the
// descriptor as trace lines write it.
#include <gtest/gtest.h>

#include <string>

#include "ovalune_lib/task_descriptor.h"

namespace {

using namespace app_core::task_manager;

// Pins the exact text that task enum values and task descriptors turn into. ToString looks for a
// value's own name first, then for the flags it contains, and for states falls back to a text that
// carries the number; FlagsToString skips the first and last steps.
TEST(TaskExecutionStateText, NamesFlagsAndTheUndefinedText) {
  const std::string undefined =
      "convert to string undefined. type:'app_core::task_manager::task_execution_state::Enum' value:";
  const std::string all = "Starting|Running|Pausing|Paused|Resuming|Stopping|Stopped";
  struct Case {
    std::uint32_t value;
    std::string text;
  } const cases[] = {
      {1, "Starting"},
      {2, "Running"},
      {3, "Pausing"},
      {4, "Paused"},
      {5, "Resuming"},
      {6, "Stopping"},
      {7, "Stopped"},
      {0, undefined + "0"},
      {8, undefined + "8"},
      {9, "Starting"},
      {15, all},
      {0xFFFFFFFF, all},
      {0x80000000, undefined + "-2147483648"},
  };
  // A name wins over flags: 7 is "Stopped" although it contains the bits of all seven states,
  // while 15 has no name and lists them. The fallback prints the value as signed.
  for (const Case& c : cases) EXPECT_EQ(ToString(static_cast<task_execution_state::Enum>(c.value)), c.text) << c.value;
  EXPECT_EQ(FlagsToString(static_cast<task_execution_state::Enum>(8)), "");
  // A flag counts only when all its bits are present: 6 contains 2, 4 and 6, but not 3, since 6 &
  // 3 is 2.
  EXPECT_EQ(FlagsToString(static_cast<task_execution_state::Enum>(6)), "Running|Paused|Stopping");
}

TEST(TaskRequestInitiatorText, NamesAndFlagsThatAlwaysBeginWithUnknown) {
  struct Case {
    std::uint32_t value;
    const char* text;
  } const cases[] = {
      {0, "Unknown"},
      {1, "User"},
      {2, "Admin"},
      {3, "Scheduler"},
      {4, "TaskManager"},
      {5, "Product"},
      {6, "TaskItself"},
      {999, "LastWellKnownInitiatorId"},
      {1000, "Unknown"},
      {8, "Unknown"},
      {7, "Unknown|User|Admin|Scheduler|TaskManager|Product|TaskItself"},
  };
  // Unknown is 0 and so contained in every value, which leaves no undefined text here: 1000 has
  // its three low bits clear and gives "Unknown" alone.
  for (const Case& c : cases)
    EXPECT_EQ(ToString(static_cast<task_request_initiator::Enum>(c.value)), c.text) << c.value;
  EXPECT_EQ(FlagsToString(static_cast<task_request_initiator::Enum>(1)), "Unknown|User");
}

TEST(TaskDescriptorText, FieldsInOrderWithUtf8Names) {
  TaskDescriptor task;
  EXPECT_EQ(WriteTaskDescriptor(task), " TaskDescriptor [sessionId=0 name= type=]");
  // The last three characters take two, three and four bytes in UTF-8; the fourth-plane one is a
  // surrogate pair in the source string.
  task.name = yzo::types::basic_string_t<char16_t>(u"Scan_\u00e9\u6587\U0001F600");
  task.type = yzo::types::basic_string_t<char16_t>(u"ods");
  // Above 2147483647, so a signed conversion would show as a negative number.
  task.sessionId = 4000000000u;
  EXPECT_EQ(WriteTaskDescriptor(task),
            " TaskDescriptor [sessionId=4000000000 name=Scan_\xc3\xa9\xe6\x96\x87\xf0\x9f\x98\x80 type=ods]");
  // A lone surrogate cannot be UTF-8.
  const char16_t lone[] = {u'A', 0xD800, u'B', 0};
  task.name = yzo::types::basic_string_t<char16_t>(lone);
  task.type = yzo::types::basic_string_t<char16_t>(u"");
  task.sessionId = 12;
  EXPECT_EQ(WriteTaskDescriptor(task), " TaskDescriptor [sessionId=12 name=A?B type=]");
}

}  // namespace
