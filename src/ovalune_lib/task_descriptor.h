#pragma once
// The texts of the on-demand task model for trace lines: the execution states, the request
// initiators and the task descriptor.
#include <cstdint>
#include <string>

#include "contracts/on_demand_tasks.h"

namespace app_core::task_manager {

// The state's name (1 to 7); otherwise the flags text; when that is empty
// "convert to string undefined. type:'app_core::task_manager::task_execution_state::Enum' value:"
// and the value in signed decimal.
std::string ToString(task_execution_state::Enum state);
// The names of the states whose every bit is set in state, in value order, joined by "|".
std::string FlagsToString(task_execution_state::Enum state);
// The initiator's name (0 to 6, 999); otherwise the flags text, which always begins with "Unknown".
std::string ToString(task_request_initiator::Enum initiator);
std::string FlagsToString(task_request_initiator::Enum initiator);

// " TaskDescriptor [sessionId=<decimal> name=<UTF-8> type=<UTF-8>]", with its leading blank.
std::string WriteTaskDescriptor(const TaskDescriptor& task);

}  // namespace app_core::task_manager
