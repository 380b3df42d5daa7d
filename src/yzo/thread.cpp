#include "yzo/thread.h"

#include <windows.h>
#include <process.h>

#include "yzo/windows_error.h"

namespace yzo {
namespace {

struct ThreadStart {
  IRunnable* runnable;  // one reference, the thread's
  HMODULE module;       // one loader reference, the thread's
};

unsigned __stdcall ModuleThreadRoutine(void* parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  ::HeapFree(::GetProcessHeap(), 0, parameter);
  static_cast<void>(start.runnable->Run());
  start.runnable->Release();
  // Gives the module back and ends the thread without returning into the module's code.
  ::FreeLibraryAndExitThread(start.module, 0);
}

}  // namespace

result_t StartModuleThread(IRunnable* runnable, unique_handle& thread, std::uint32_t* threadId) noexcept {
  if (!runnable) return eInvalidArgument;
  // The reference is taken here, not on the new thread: the module must not go before it holds one.
  unique_hmodule module;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ModuleThreadRoutine),
                            module.put()))
    return windows_helpers::LastErrorFailureResult();
  auto* start = static_cast<ThreadStart*>(::HeapAlloc(::GetProcessHeap(), 0, sizeof(ThreadStart)));
  if (!start) return eOutOfMemory;
  *start = {runnable, module.get()};
  runnable->AddRef();
  unsigned id = 0;
  const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, &ModuleThreadRoutine, start, 0, &id);
  if (!handle) {
    const result_t r = windows_helpers::LastErrorFailureResult();
    runnable->Release();
    ::HeapFree(::GetProcessHeap(), 0, start);
    return r;
  }
  static_cast<void>(module.release());
  thread.reset(reinterpret_cast<HANDLE>(handle));
  if (threadId) *threadId = id;
  return eOk;
}

}  // namespace yzo
