#pragma once
// Redirects what a loaded module imports: every import address table entry through which the
// module calls dll!function is pointed at a replacement, and put back on Undo or destruction.
// The module's code is untouched; only its calls of that one function go elsewhere.
#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

namespace refhost {

class ImportPatch {
 public:
  // Patches the import; nothing when the module does not import function from dll by name.
  static std::optional<ImportPatch> Apply(HMODULE module, std::string_view dll, std::string_view function,
                                          void* replacement);

  ImportPatch(ImportPatch&& other) noexcept;
  ImportPatch& operator=(ImportPatch&& other) noexcept;
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;
  ~ImportPatch();

  // What the module called before the patch (the real function).
  void* original() const noexcept { return m_original; }
  // Puts the original entries back; a second call does nothing.
  void Undo() noexcept;
  // Leaves the replacement in place for good (its code outlives every caller).
  void Keep() noexcept { m_slots.clear(); }

 private:
  ImportPatch(std::vector<void**> slots, void* original) noexcept : m_slots(std::move(slots)), m_original(original) {}

  std::vector<void**> m_slots;
  void* m_original = nullptr;
};

}  // namespace refhost
