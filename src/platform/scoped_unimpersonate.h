#pragma once
// Drops the calling thread's impersonation for a scope, strictly: a failure to drop it throws,
// and the thread's impersonation token is set again when the scope ends.
#include <windows.h>

#include "yzo/interfaces.h"
#include "yzo/unique_any.h"

class ScopedUnImpersonate {
 public:
  // Keeps the thread's impersonation token (none when the thread does not impersonate) and
  // reverts to the process identity. An unexpected failure to open the token is traced through
  // tracer and throws yzo::InvalidResultException (scoped_unimpersonate, line 27); a failed
  // revert throws yzo::CheckResultFailedException (line 32).
  explicit ScopedUnImpersonate(yzo::ITracer* tracer);
  ScopedUnImpersonate(const ScopedUnImpersonate&) = delete;
  ScopedUnImpersonate& operator=(const ScopedUnImpersonate&) = delete;
  // Sets the kept token on the thread again, once. A failure is traced at level 300 and throws
  // windows_helpers::WindowsErrorException: the request goes no further under the process
  // identity.
  void Restore();
  // Restores when Restore was not called (a failure is traced only).
  ~ScopedUnImpersonate();

 private:
  // False with the thread's last error set when the token could not be set.
  bool SetSavedToken() noexcept;

  yzo::ITracer* m_tracer;
  yzo::unique_token m_savedToken;
};
