#pragma once
// Reading the import and export tables of a module loaded in this process.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace refhost::pe {

// The DLL names of the module's import and delay-import tables, as written there.
std::vector<std::string> ImportedDlls(HMODULE module);

struct ExportTable {
  std::uint32_t functions = 0;     // entries of the address table, named or not
  std::vector<std::string> names;  // the exported names, in table order
};
ExportTable Exports(HMODULE module);

// The import address table slots through which the module calls function of dll (imported by
// name); the DLL name is compared without regard to case.
std::vector<void**> FindImportSlots(HMODULE module, std::string_view dll, std::string_view function);

}  // namespace refhost::pe
