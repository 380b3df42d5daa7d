/*
 * Defines one atomic 32-bit counter, which starts at zero.
 */
#include "yzo/object.h"

std::atomic<std::uint32_t> g_moduleLockCount{0};
