#pragma once
// One owner for every kind of resource: a kind is an alias that names the value type, its close
// function and the value that means "nothing held" (as WIL's unique_any and Chromium's
// ScopedGeneric do). A new kind gets an alias here or beside its library, never a class.
//
//   yzo::unique_hkey key;
//   if (::RegOpenKeyExW(root, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
//   Use(key.get());  // closed when key goes
//
// Kinds whose library headers the runtime does not include are declared beside the code that
// includes them, in the same way:
//
//   using unique_sqlite = yzo::unique_any<sqlite3*, &::sqlite3_close>;
//   using unique_sqlite_stmt = yzo::unique_any<sqlite3_stmt*, &::sqlite3_finalize>;
//   inline void CloseZipWithoutComment(zipFile zip) noexcept { ::zipClose(zip, nullptr); }
//   using unique_zip = yzo::unique_any<zipFile, &CloseZipWithoutComment>;
#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <type_traits>
#include <utility>

namespace yzo {

// Owns one value of T. Close(value) runs exactly once for each value other than Invalid that the
// owner gives up (reset, put, assignment, destruction) and never for one it releases. Invalid is
// the "nothing held" value as an integer: 0 (null) by default, -1 for INVALID_HANDLE_VALUE.
// Failures of Close are ignored, and closing leaves the thread's last error as it was, so that
// an owner going out of scope on a failure path does not hide why the call failed.
template <class T, auto Close, std::intptr_t Invalid = 0>
class unique_any {
  static_assert(std::is_pointer_v<T> || std::is_integral_v<T>, "unique_any holds a handle, a pointer or an integer");

 public:
  using value_type = T;

  static T invalid() noexcept {
    if constexpr (std::is_pointer_v<T>)
      return reinterpret_cast<T>(Invalid);
    else
      return static_cast<T>(Invalid);
  }

  unique_any() noexcept = default;
  explicit unique_any(T value) noexcept : m_value(value) {}
  unique_any(unique_any&& other) noexcept : m_value(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;
  ~unique_any() { reset(); }

  T get() const noexcept { return m_value; }
  bool is_valid() const noexcept { return m_value != invalid(); }
  explicit operator bool() const noexcept { return is_valid(); }

  // Closes what is held and keeps value instead.
  void reset(T value = invalid()) noexcept {
    const T old = std::exchange(m_value, value);
    if (old == invalid()) return;
    const DWORD error = ::GetLastError();
    static_cast<void>(Close(old));
    ::SetLastError(error);
  }
  // Gives the value up without closing it.
  [[nodiscard]] T release() noexcept { return std::exchange(m_value, invalid()); }
  // Closes what is held and gives the address where a call stores the new value.
  T* put() noexcept {
    reset();
    return &m_value;
  }
  void swap(unique_any& other) noexcept { std::swap(m_value, other.m_value); }

 private:
  T m_value = invalid();
};

namespace detail {
// Close functions whose Windows call takes more than the value.
inline void ReleaseCryptContext(HCRYPTPROV provider) noexcept { ::CryptReleaseContext(provider, 0); }
}  // namespace detail

// Kernel objects whose failure value is null: events, semaphores, threads, processes.
using unique_handle = unique_any<HANDLE, &::CloseHandle>;
// Kernel objects whose failure value is INVALID_HANDLE_VALUE: files (CreateFileW).
using unique_hfile = unique_any<HANDLE, &::CloseHandle, -1>;
// Access tokens (OpenThreadToken, OpenProcessToken, DuplicateToken).
using unique_token = unique_handle;
using unique_hkey = unique_any<HKEY, &::RegCloseKey>;
using unique_hmodule = unique_any<HMODULE, &::FreeLibrary>;
using unique_hcryptprov = unique_any<HCRYPTPROV, &detail::ReleaseCryptContext>;
using unique_hcryptkey = unique_any<HCRYPTKEY, &::CryptDestroyKey>;
// Memory that a Windows call allocated with LocalAlloc (FormatMessageW's buffer).
using unique_hlocal = unique_any<HLOCAL, &::LocalFree>;
template <class P>
using unique_hlocal_ptr = unique_any<P*, &::LocalFree>;
// An event log source (RegisterEventSourceW).
using unique_event_source = unique_any<HANDLE, &::DeregisterEventSource>;

}  // namespace yzo
