#pragma once
// Folders that Windows reports through its path functions.
#include <windows.h>

#include "yzo/result.h"
#include "yzo/types/basic_string.h"

// SHGetFolderPathW as loaded from shfolder.dll.
using SHGetFolderPathWFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
// A Win32 path function of the GetTempPathW form: (buffer size in characters, buffer) -> the
// length written, the size needed when the buffer is too small, or 0 on failure.
using PathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// The common application data folder (CSIDL_COMMON_APPDATA, current path); a failure of the
// function throws yzo::CheckResultFailedException with its own result (filesystem, line 105).
yzo::types::basic_string_t<char16_t> GetPathByCSIDL(SHGetFolderPathWFunction shGetFolderPath);

// Calls function with a growing buffer (260 characters first, at most five calls) and puts the
// text into out, which is left unchanged on failure. 0; the function's failure as its mapped last
// error (never 0); 0x80000044 when it still asks for a larger buffer after five calls; 0x80000041
// when the buffer cannot be had, 0x8000004b for any other failure to size it.
yzo::result_t GetPathByFunction(PathFunction function, yzo::types::basic_string_t<char16_t>& out) noexcept;

// The temporary folder as GetTempPathW gives it (with its trailing separator); a failure throws
// yzo::CheckResultFailedException with GetPathByFunction's result (filesystem, line 254).
yzo::types::basic_string_t<char16_t> GetTemporaryFolder();
