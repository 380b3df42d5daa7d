/*
 * Puts guard bytes behind a block, checks them later and passes damage reports to a replaceable
 * reporter. Callers must pass the same size to WriteGuard and CheckGuard, since it locates the
 * guard.
 */
#include "host/framework/guarded_memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace refhost::memory {
namespace {

// Null stands for DefaultDamageReporter; ReportDamage and SetDamageReporter both translate it.
std::atomic<DamageReporter> g_reporter{nullptr};

}  // namespace

void WriteGuard(void* block, std::size_t size) noexcept {
  std::memset(static_cast<unsigned char*>(block) + size, kGuardByte, kGuardSize);
}

bool CheckGuard(const char* owner, const void* block, std::size_t size) noexcept {
  const auto* guard = static_cast<const unsigned char*>(block) + size;
  for (std::size_t i = 0; i < kGuardSize; ++i) {
    if (guard[i] != kGuardByte) {
      char what[96];
      std::snprintf(what, sizeof(what), "written past its end (guard byte %u of %u changed)", static_cast<unsigned>(i),
                    static_cast<unsigned>(kGuardSize));
      // Only the first changed byte is reported. With the default reporter this call does not
      // return; an installed one may return, and the caller then gets false.
      ReportDamage(owner, block, size, what);
      return false;
    }
  }
  return true;
}

void FillFreed(void* block, std::size_t size) noexcept { std::memset(block, kFreedByte, size + kGuardSize); }

void ReportDamage(const char* owner, const void* block, std::size_t size, const char* what) noexcept {
  char report[256];
  std::snprintf(report, sizeof(report), "%s: block %p of %u bytes %s", owner, block, static_cast<unsigned>(size), what);
  const DamageReporter reporter = g_reporter.load();
  (reporter ? reporter : &DefaultDamageReporter)(report);
}

void DefaultDamageReporter(const char* report) noexcept {
  std::fprintf(stderr, "memory check: %s\n", report);
  std::fflush(stderr);
  std::abort();
}

DamageReporter SetDamageReporter(DamageReporter reporter) noexcept {
  // The exchange is atomic, so two threads installing reporters each get back the one they
  // replaced.
  const DamageReporter previous = g_reporter.exchange(reporter);
  return previous ? previous : &DefaultDamageReporter;
}

}  // namespace refhost::memory
