/*
 * Swaps the function pointers in a loaded module's import slots and remembers the old one for
 * Undo. Moving an ImportPatch hands that duty over, and the module must stay loaded until the last
 * owner has undone or kept the patch.
 */
#include "host/windows/import_patch.h"

#include <utility>

#include "host/windows/pe_image.h"

namespace refhost {
namespace {

void WriteSlot(void** slot, void* value) noexcept {
  DWORD old = 0;
  const bool unprotected = ::VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old) != 0;
  ::InterlockedExchangePointer(slot, value);
  if (unprotected) ::VirtualProtect(slot, sizeof(void*), old, &old);
}

}  // namespace

std::optional<ImportPatch> ImportPatch::Apply(HMODULE module, std::string_view dll, std::string_view function,
                                              void* replacement) {
  std::vector<void**> slots = pe::FindImportSlots(module, dll, function);
  if (slots.empty()) return std::nullopt;
  void* original = *slots.front();
  for (void** slot : slots) WriteSlot(slot, replacement);
  return ImportPatch(std::move(slots), original);
}

ImportPatch::ImportPatch(ImportPatch&& other) noexcept
    : m_slots(std::move(other.m_slots)), m_original(std::exchange(other.m_original, nullptr)) {
  // An emptied source has nothing to undo, so its destructor leaves the new owner's patch in
  // place.
  other.m_slots.clear();
}

ImportPatch& ImportPatch::operator=(ImportPatch&& other) noexcept {
  if (this != &other) {
    // The patch held so far is put back first, or its slots would be forgotten while still
    // redirected.
    Undo();
    m_slots = std::move(other.m_slots);
    other.m_slots.clear();
    m_original = std::exchange(other.m_original, nullptr);
  }
  return *this;
}

ImportPatch::~ImportPatch() { Undo(); }

// Patches stacked on one import have to be undone newest first, as each restores the pointer it
// found.
void ImportPatch::Undo() noexcept {
  for (void** slot : m_slots) WriteSlot(slot, m_original);
  m_slots.clear();
}

}  // namespace refhost
