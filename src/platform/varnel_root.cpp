/*
 * Gives the module its access to the legacy root. The import table offers the root slots to fill,
 * and ImportedFunction reads them; other functions are looked up by CachedExport on first use. The
 * heap and record functions forward to the tables reached through g_root and test it first, so
 * they may be called before the root exists.
 */
#include "platform/varnel_root.h"

VarnelObject g_root = nullptr;

namespace varnel {
namespace {

void* g_imports[kImportCount] = {};

// Ties a row to its slot in g_imports, so a function written through the row's target is what
// ImportedFunction later reads.
constexpr ImportRow Row(std::uint32_t index) { return {&g_imports[index], kImportGroup, kImportIds[index]}; }

const ImportRow g_importTable[kImportCount + 1] = {
    Row(0), Row(1), Row(2), Row(3),  Row(4),  Row(5),  Row(6),
    Row(7), Row(8), Row(9), Row(10), Row(11), Row(12), {nullptr, 0, 0},
};

CachedExport g_compareText(kStringExportGroup, kExportCompareText);
CachedExport g_replaceText(kStringExportGroup, kExportReplaceText);
CachedExport g_copyToBuffer(kStringExportGroup, kExportCopyToBuffer);

}  // namespace

const ImportRow* ImportTable() noexcept { return g_importTable; }

void* ImportedFunction(std::uint32_t row) noexcept {
  // Rows count from 1: row 4 reads g_imports[3], while 0 and anything above kImportCount give
  // null.
  return row >= 1 && row <= kImportCount ? g_imports[row - 1] : nullptr;
}

void* CachedExport::Get() noexcept {
  // A function already cached is returned without needing the root. A failed lookup is not stored,
  // so the next call tries again.
  if (void* function = m_function.load(std::memory_order_acquire)) return function;
  if (!g_root) return nullptr;
  void* resolved = nullptr;
  RootOps().ResolveExportFunction(g_root, &resolved, m_group, m_functionId, 0);
  // Racing first uses resolve the same function; the first store wins.
  void* expected = nullptr;
  if (resolved && !m_function.compare_exchange_strong(expected, resolved, std::memory_order_acq_rel)) return expected;
  return resolved;
}

CompareTextFn CompareTextExport() noexcept { return reinterpret_cast<CompareTextFn>(g_compareText.Get()); }
ReplaceTextFn ReplaceTextExport() noexcept { return reinterpret_cast<ReplaceTextFn>(g_replaceText.Get()); }
CopyToBufferFn CopyToBufferExport() noexcept { return reinterpret_cast<CopyToBufferFn>(g_copyToBuffer.Get()); }

result_t HeapAlloc(void** out, std::uint32_t size) noexcept {
  // Without a root, out is left untouched here, whereas the record lookups below set it to null
  // first.
  if (!g_root) return kNoRoot;
  return CommonOps(g_root).ObjHeapAlloc(Common(g_root), out, size);
}

result_t HeapRealloc(void** out, void* old, std::uint32_t size) noexcept {
  if (!g_root) return kNoRoot;
  return CommonOps(g_root).ObjHeapRealloc(Common(g_root), out, old, size);
}

void HeapFree(void* block) noexcept {
  if (block && g_root) CommonOps(g_root).ObjHeapFree(Common(g_root), block);
}

result_t FindSerDescriptor(std::uint32_t serId, const SerDescriptor** out) noexcept {
  *out = nullptr;
  if (!g_root) return kNoRoot;
  return RootOps().FindSerDescriptor(g_root, out, serId);
}

result_t CreateSerializable(std::uint32_t serId, cSerializable** out) noexcept {
  *out = nullptr;
  if (!g_root) return kNoRoot;
  return RootOps().CreateSerializable(g_root, serId, out);
}

void DestroySerializable(cSerializable* record) noexcept {
  if (record && g_root) RootOps().DestroySerializable(g_root, record);
}

result_t CopySerializable(cSerializable** holder, const cSerializable* source) noexcept {
  if (!g_root) return kNoRoot;
  return RootOps().CopySerializable(g_root, holder, source);
}

void CloseMessageReceiver(VarnelObject receiver) noexcept {
  // Works through the receiver's own table, so it does not need g_root; receiver must not be null.
  const CommonTable& ops = CommonOps(receiver);
  ops.PropSetPtr(Common(receiver), kPropClientContext, nullptr);
  ops.ObjectClose(Common(receiver));
}

}  // namespace varnel
