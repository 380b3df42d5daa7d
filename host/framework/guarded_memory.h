#pragma once
// Overrun checks for the blocks that the host's fakes and the test programs hand out: guard bytes
// follow each block and are checked when the block is freed, and a freed block is filled before
// it goes back, so that code writing past its block or reading a block it freed is caught where
// it happens. A damaged guard is reported at once, never counted for later.
#include <cstddef>

namespace refhost::memory {

// Bytes after each block that a correct caller never touches.
constexpr std::size_t kGuardSize = 16;
constexpr unsigned char kGuardByte = 0xFD;
// What a freed block and its guard are filled with.
constexpr unsigned char kFreedByte = 0xDD;

// Whether a block of size bytes and its guard fit in a 32-bit size.
constexpr bool FitsWithGuard(std::size_t size) noexcept { return size <= 0xFFFFFFFFu - kGuardSize; }

// Writes the guard after the size bytes of block (which has room for size + kGuardSize).
void WriteGuard(void* block, std::size_t size) noexcept;
// Checks the guard after the size bytes of block; a damaged one is reported with owner (the
// allocator's name), the block and its size. True when the guard is intact.
bool CheckGuard(const char* owner, const void* block, std::size_t size) noexcept;
// Fills the size bytes of block and its guard with kFreedByte.
void FillFreed(void* block, std::size_t size) noexcept;

// Reports a damaged block, or a free of something that is no block of owner's.
void ReportDamage(const char* owner, const void* block, std::size_t size, const char* what) noexcept;

// Receives each report, a line of text. The default writes it to stderr and ends the process.
using DamageReporter = void (*)(const char* report);
void DefaultDamageReporter(const char* report) noexcept;
// Installs reporter (null: the default) and answers the one installed before.
DamageReporter SetDamageReporter(DamageReporter reporter) noexcept;

}  // namespace refhost::memory
