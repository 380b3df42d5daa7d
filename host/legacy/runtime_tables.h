#pragma once
// The tables of the reference legacy runtime's objects: the common table of every object, the
// string object table, the tables of a service object's file and file value objects, and the
// root's own table with the exports it resolves. Their functions act on the runtime alive at the
// time (Runtime::Current) and fail with kNoRuntime when none is.
#include <cstdint>

#include "contracts/varnel_abi.h"

namespace refhost::legacy {

// What the runtime answers for a name or a registration it does not know.
constexpr varnel::result_t kNotFound = 0x800000c5;

extern const varnel::CommonTable kCommonTable;
extern const varnel::StringObjectTable kStringObjectTable;
extern const void* const kFileObjectTable[1];
extern const varnel::FileValueTable kFileValueTable;
extern const varnel::RootTable kRootTable;

}  // namespace refhost::legacy
