#pragma once
// The product's folders: the environment key under its protected registry root, the folder for
// trace files, and whether the service's own account may write into a folder.
#include <cstdint>

#include "yzo/result.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"
#include "yzo/unique_any.h"

// The product root (HKEY_LOCAL_MACHINE relative) used when the caller gives none.
inline constexpr char16_t kProductRegistryRoot[] = u"Software\\VelmoraLab\\protected\\ZEL";

// productRoot, or kProductRegistryRoot when it is empty, followed by "\environment".
yzo::types::basic_string_t<char16_t> GetEnvironmentKeyPath(const yzo::types::basic_string_t<char16_t>& productRoot);

// The owner, group and DACL of a file or folder as a self-relative security descriptor; a failure
// throws yzo::ResultCodeException with the mapped error (specialname, line 70).
yzo::types::vector_t<std::uint8_t> GetFileSecurityDescriptor(const yzo::types::basic_string_t<char16_t>& path);

// An impersonation copy of a primary token, which is closed; a failure throws
// yzo::ResultCodeException with the mapped error (specialname, line 89).
yzo::unique_token DuplicateImpersonationToken(yzo::unique_token primaryToken);

// Whether the process account (whatever the calling thread impersonates) may write into the
// folder. writable is set only when the result is 0; every failure is a result, never an exception.
yzo::result_t CheckFolderWritable(const yzo::types::basic_string_t<char16_t>& path, bool& writable) noexcept;
// True only when CheckFolderWritable succeeds and reports the folder writable.
bool IsFolderWritable(const yzo::types::basic_string_t<char16_t>& path) noexcept;

// The first writable folder of: the environment key's "TraceRoot" (or, only when that value cannot
// be read, its "DataRoot"), the common application data folder with "\Velmora Lab", the temporary
// folder without its last separator, "C:\Temp" (created first when missing). None writable throws
// yzo::ResultCodeException 0x8000004c "could not find a special directory" (specialname, line 191).
yzo::types::basic_string_t<char16_t> GetTraceRootFolder(const yzo::types::basic_string_t<char16_t>& productRoot);
