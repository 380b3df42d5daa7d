#pragma once
// Running code with the service's own identity: a thread's impersonation token as an owned
// value, and a scope that drops the impersonation at its start and restores it at its end.
#include <windows.h>

#include "yzo/result.h"
#include "yzo/unique_any.h"

// The impersonation token of a thread (and a user profile loaded for it), or nothing.
class SecurityContext {
 public:
  SecurityContext() noexcept = default;
  SecurityContext(SecurityContext&& other) noexcept;
  SecurityContext& operator=(SecurityContext&& other) noexcept;
  SecurityContext(const SecurityContext&) = delete;
  SecurityContext& operator=(const SecurityContext&) = delete;
  // Unloads a held profile, then closes the token; failures are ignored.
  ~SecurityContext();

  // Takes the calling thread's impersonation token in place of the one held. 0; 0x8000004c when
  // the thread does not impersonate; another error as its mapped result (never 0). On failure the
  // context keeps what it held.
  yzo::result_t OpenCurrentThreadToken() noexcept;
  // Impersonates the held token on the calling thread: 0, or the mapped last error (never 0).
  yzo::result_t Impersonate() const noexcept;

  // A context with the calling thread's impersonation token, empty when the thread does not
  // impersonate; any other failure throws yzo::CheckResultFailedException (security_context,
  // line 314) with that result.
  static SecurityContext GetThreadContext();

  HANDLE GetToken() const noexcept { return m_token.get(); }
  bool HasToken() const noexcept { return m_token.is_valid(); }

 private:
  void Reset() noexcept;

  yzo::unique_token m_token;
  HANDLE m_profile = nullptr;
};

// Runs the rest of a scope with the process identity. At its end the thread impersonates again
// the token it had at the start (if any); every failure there is ignored, and the end runs on
// every way out of the scope.
class ScopedRevertToSelf {
 public:
  // Tolerant start: when the thread's token can be opened, reverts to the process identity; when
  // the token cannot be opened or the revert fails, nothing is reverted and nothing restored.
  ScopedRevertToSelf() noexcept;
  // Strict start, for a context taken beforehand with SecurityContext::GetThreadContext (which
  // throws before the scope begins): reverts whatever the context holds, ignoring a failure.
  explicit ScopedRevertToSelf(SecurityContext context) noexcept;
  ScopedRevertToSelf(const ScopedRevertToSelf&) = delete;
  ScopedRevertToSelf& operator=(const ScopedRevertToSelf&) = delete;
  ~ScopedRevertToSelf();

 private:
  SecurityContext m_context;
};
