#pragma once
// The legacy profile messages (class 0xc5f5a72e) as the tray's task services read them, and the
// task manager's profile read they answer with.
#include <cstdint>

#include "common/task_profile_records.h"
#include "contracts/varnel_abi.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/types/basic_string.h"

namespace product::facade::tray {

constexpr std::uint32_t kProfileMessages = 0xc5f5a72e;
constexpr std::uint32_t kMsgProfileStateChanged = 0x1000;
constexpr std::uint32_t kMsgProfileAdded = 0x1002;
constexpr std::uint32_t kMsgProfileDeleted = 0x1003;
constexpr std::uint32_t kMsgProfileEnabledChanged = 0x1004;
constexpr std::uint32_t kMsgProfileSettingsChanged = 0x1005;

// The message's profile record; a buffer that is not a record based on cProfileBase throws
// yzo::ResultCodeException 0x8000005d with the source and line given.
const cProfileBase& ProfileOf(const varnel_helpers::varnel_msg_subscriber::MsgData& message, const char* source,
                              std::uint32_t line);

// Whether a change of the profile calls for recomputing the tasks: "Product" itself, or a task
// (both flags 0) other than "Protection".
bool IsProductOrTaskChange(const cProfileBase& profile) noexcept;

// The task manager's GetProfileInfo: the profile's data in the form of record's type.
varnel::result_t ReadProfile(VarnelObject taskManager, const char* name, cSerializable* record) noexcept;

// The legacy text in the runtime's text code page, for trace lines.
yzo::types::basic_string_t<char> NarrowName(const cWideStr& text);

}  // namespace product::facade::tray
