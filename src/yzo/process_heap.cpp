// The process-heap blocks of the runtime, in a file of their own: a test build of a module links
// guarded ones in their place.
#include <windows.h>

#include "yzo/allocator.h"

namespace yzo::detail {

void* ProcessHeapAlloc(std::size_t bytes) noexcept { return ::HeapAlloc(::GetProcessHeap(), 0, bytes ? bytes : 1); }

void ProcessHeapFree(void* block) noexcept {
  if (block) ::HeapFree(::GetProcessHeap(), 0, block);
}

}  // namespace yzo::detail
