#pragma once
// The module's worker threads. A worker runs code of the module after the objects that started
// it may be gone, so the module count alone cannot keep the module mapped: a host that sees the
// count at 0 unloads at once. Every worker therefore holds a loader reference on the module from
// before it starts to its last instruction, FreeLibraryAndExitThread.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/unique_any.h"

namespace yzo {

// Starts a thread (_beginthreadex) that calls runnable->Run() once, releases runnable and ends
// by giving the module back. The thread takes its own reference on runnable. On success thread
// holds the thread's handle (its owner waits for it and closes it) and threadId, when given, its
// id. On failure the Windows error as a result code (never 0), nothing started and nothing kept.
result_t StartModuleThread(IRunnable* runnable, unique_handle& thread, std::uint32_t* threadId = nullptr) noexcept;

}  // namespace yzo
