/*
 * Walks the PE headers of a module mapped in this process to list its imports and exports and to
 * find import slots. Each look-up goes from NtHeaders through Directory to one table, and At turns
 * the relative addresses found there into pointers. A missing table comes back as null and adds
 * nothing to the result.
 */
#include "host/windows/pe_image.h"

namespace refhost::pe {
namespace {

const IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // The null test comes first because the signature is read through the same pointer.
  if (!base || dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// The module's data directory entry, or null when the module has none of that kind.
template <class T>
T* Directory(HMODULE module, int entry) {
  const IMAGE_NT_HEADERS* nt = NtHeaders(module);
  // The header states how many directory entries exist; an index at or past that count must not be
  // read.
  if (!nt || nt->OptionalHeader.NumberOfRvaAndSizes <= static_cast<DWORD>(entry)) return nullptr;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[entry];
  if (dir.VirtualAddress == 0 || dir.Size == 0) return nullptr;
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + dir.VirtualAddress);
}

template <class T = char>
T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// Folds only A to Z, whatever the locale: USER32.dll equals user32.DLL, while other characters
// must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ImportedDlls(HMODULE module) {
  std::vector<std::string> dlls;
  for (auto* d = Directory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT); d && d->Name; ++d)
    dlls.emplace_back(At(module, d->Name));
  for (auto* d = Directory<IMAGE_DELAYLOAD_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT); d && d->DllNameRVA;
       ++d)
    dlls.emplace_back(At(module, d->DllNameRVA));
  return dlls;
}

ExportTable Exports(HMODULE module) {
  ExportTable table;
  const auto* dir = Directory<IMAGE_EXPORT_DIRECTORY>(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (!dir) return table;
  table.functions = dir->NumberOfFunctions;
  // AddressOfNames leads to an array of relative addresses, so each name takes a second At.
  const DWORD* names = At<DWORD>(module, dir->AddressOfNames);
  for (DWORD i = 0; i < dir->NumberOfNames; ++i) table.names.emplace_back(At(module, names[i]));
  return table;
}

std::vector<void**> FindImportSlots(HMODULE module, std::string_view dll, std::string_view function) {
  std::vector<void**> slots;
  // Only the ordinary import table is searched, not the delay-load one that ImportedDlls also
  // lists. The loop goes on after a match, as a DLL may have more than one descriptor.
  for (auto* d = Directory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT); d && d->Name; ++d) {
    if (!EqualNoCase(At(module, d->Name), dll)) continue;
    // The name table stays as linked; the address table beside it holds the resolved entries.
    const DWORD nameTable = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
    const auto* names = At<IMAGE_THUNK_DATA>(module, nameTable);
    auto* addresses = At<IMAGE_THUNK_DATA>(module, d->FirstThunk);
    // Both tables advance together, so the name at index 3 belongs to the slot at index 3.
    for (; names->u1.AddressOfData; ++names, ++addresses) {
      // An import by ordinal has no name to compare, and its value does not lead to one.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
      if (function == reinterpret_cast<const char*>(byName->Name))
        slots.push_back(reinterpret_cast<void**>(&addresses->u1.Function));
    }
  }
  return slots;
}

}  // namespace refhost::pe
