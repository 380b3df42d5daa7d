#pragma once
// The legacy root g_root, the module's table of imported legacy functions, the cached exports and
// the root's operations as the module's code calls them. Without a root, heap and record
// operations answer kNoRoot and releases do nothing.
#include <atomic>
#include <cstdint>

#include "contracts/varnel_abi.h"
#include "yzo/unique_any.h"

// The legacy root: null until the host's root provider writes it; never reset by the module.
extern VarnelObject g_root;

namespace varnel {

// The thirteen rows {target, group 3, function id} and the closing row of zeros.
const ImportRow* ImportTable() noexcept;
// Target of row (1-based) as resolved by the root; null when unresolved.
void* ImportedFunction(std::uint32_t row) noexcept;
inline TempFileNameFn ImportTempFileName() noexcept { return reinterpret_cast<TempFileNameFn>(ImportedFunction(4)); }
inline RemoveFileFn ImportRemoveFile() noexcept { return reinterpret_cast<RemoveFileFn>(ImportedFunction(11)); }
inline ConvertPathFn ImportConvertPath() noexcept { return reinterpret_cast<ConvertPathFn>(ImportedFunction(12)); }

// A legacy function resolved on first use through the root's ResolveExportFunction and kept for
// the life of the process; null while the root is missing or does not know it.
class CachedExport {
 public:
  constexpr CachedExport(std::uint32_t group, std::uint32_t functionId) noexcept
      : m_group(group), m_functionId(functionId) {}
  void* Get() noexcept;

 private:
  std::atomic<void*> m_function{nullptr};
  std::uint32_t m_group;
  std::uint32_t m_functionId;
};

CompareTextFn CompareTextExport() noexcept;
ReplaceTextFn ReplaceTextExport() noexcept;
CopyToBufferFn CopyToBufferExport() noexcept;

inline const RootTable& RootOps() noexcept { return *static_cast<const RootTable*>(g_root->ownTable); }
inline const TaskManagerTable& TaskManagerOps(VarnelObject taskManager) noexcept {
  return *static_cast<const TaskManagerTable*>(taskManager->ownTable);
}
inline const CommonTable& CommonOps(VarnelObject object) noexcept { return *object->common.table; }

// The legacy heap of the root.
result_t HeapAlloc(void** out, std::uint32_t size) noexcept;
result_t HeapRealloc(void** out, void* old, std::uint32_t size) noexcept;
void HeapFree(void* block) noexcept;

// Records through the root's registry.
result_t FindSerDescriptor(std::uint32_t serId, const SerDescriptor** out) noexcept;
result_t CreateSerializable(std::uint32_t serId, cSerializable** out) noexcept;
void DestroySerializable(cSerializable* record) noexcept;
result_t CopySerializable(cSerializable** holder, const cSerializable* source) noexcept;

// Unbinds a message receiver from its client (a message that arrives late finds none), then
// closes it.
void CloseMessageReceiver(VarnelObject receiver) noexcept;
using unique_message_receiver = yzo::unique_any<VarnelObject, &CloseMessageReceiver>;

}  // namespace varnel
