/*
 * Builds trace texts from the task model. The enum functions hand their value and a constant table
 * of names to the shared report_localization helpers, while WriteTaskDescriptor joins the fields
 * itself and turns the UTF-16 ones into UTF-8.
 */
#include "ovalune_lib/task_descriptor.h"

#include "reporting/report_localization/enum_text.h"
#include "yzo/text.h"

namespace app_core::task_manager {
namespace {

using report_localization::EnumMember;

constexpr EnumMember kStates[] = {
    {task_execution_state::Starting, "Starting"}, {task_execution_state::Running, "Running"},
    {task_execution_state::Pausing, "Pausing"},   {task_execution_state::Paused, "Paused"},
    {task_execution_state::Resuming, "Resuming"}, {task_execution_state::Stopping, "Stopping"},
    {task_execution_state::Stopped, "Stopped"},
};
// The type name given here appears in the text for a value that has neither a name nor flags.
constexpr auto kStateTable =
    report_localization::MakeEnumTable("app_core::task_manager::task_execution_state::Enum", kStates);

constexpr EnumMember kInitiators[] = {
    {task_request_initiator::Unknown, "Unknown"},
    {task_request_initiator::User, "User"},
    {task_request_initiator::Admin, "Admin"},
    {task_request_initiator::Scheduler, "Scheduler"},
    {task_request_initiator::TaskManager, "TaskManager"},
    {task_request_initiator::Product, "Product"},
    {task_request_initiator::TaskItself, "TaskItself"},
    {task_request_initiator::LastWellKnownInitiatorId, "LastWellKnownInitiatorId"},
};
constexpr auto kInitiatorTable =
    report_localization::MakeEnumTable("app_core::task_manager::task_request_initiator::Enum", kInitiators);

// UTF-16 as UTF-8; an unpaired surrogate, which UTF-8 cannot carry, is written as '?'.
void AppendUtf8(std::string& text, const yzo::types::basic_string_t<char16_t>& part) {
  const std::u16string_view units = part.view();
  for (std::size_t i = 0; i < units.size();) {
    // Moves i past the units it reads, which is why the loop has no increment. The pair D83D DE00
    // comes back as one code point and gives four bytes.
    const char32_t cp = yzo::text::NextCodePoint(units, i);
    char bytes[4];
    // Surrogates are caught before encoding and take the same path as a code point that gives no
    // bytes. The units 'a', D83D, 'b' become "a?b".
    const unsigned n = (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : yzo::text::EncodeUtf8(cp, bytes);
    if (n == 0)
      text += '?';
    else
      text.append(bytes, n);
  }
}

}  // namespace

// A value without a name of its own may still give flags: 12 holds all bits of 4 but of no other
// state, so the text is the name of 4.
std::string ToString(task_execution_state::Enum state) {
  return report_localization::EnumToString(kStateTable, static_cast<std::int32_t>(state));
}

std::string FlagsToString(task_execution_state::Enum state) {
  return report_localization::EnumToFlagsString(kStateTable, static_cast<std::int32_t>(state));
}

std::string ToString(task_request_initiator::Enum initiator) {
  return report_localization::EnumToString(kInitiatorTable, static_cast<std::int32_t>(initiator));
}

std::string FlagsToString(task_request_initiator::Enum initiator) {
  return report_localization::EnumToFlagsString(kInitiatorTable, static_cast<std::int32_t>(initiator));
}

// Session 3 with name "scan" and type "ods" gives " TaskDescriptor [sessionId=3 name=scan
// type=ods]"; an empty name leaves nothing between "name=" and " type=".
std::string WriteTaskDescriptor(const TaskDescriptor& task) {
  std::string text = " TaskDescriptor [sessionId=";
  text += std::to_string(task.sessionId);
  text += " name=";
  AppendUtf8(text, task.name);
  text += " type=";
  AppendUtf8(text, task.type);
  text += "]";
  return text;
}

}  // namespace app_core::task_manager
