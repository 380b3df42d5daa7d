#pragma once
// The host's settings storage: a tree of named nodes with values, opened at a registry-like root
// path; it is not the Windows registry. Our choices, since no caller of the module fixes them: the
// slots of IStorage and its id, the value record, and the open mode's meaning (the module passes
// 36).
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace product::settings {

// A value: a number (its first word) or a text.
struct StorageValue {
  enum Kind : std::uint32_t { eNumber = 1, eText = 2 };

  std::uint32_t number = 0;
  Kind kind = eNumber;
  yzo::types::basic_string_t<char> text;
};

// One node of the tree.
struct IStorage : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5e0c7a41;
  // The child node of that name; 0x8000004c when there is none.
  virtual yzo::result_t GetNode(const char* name, IStorage** node) = 0;
  // The value of that name; 0x8000004c when there is none. reserved is null.
  virtual yzo::result_t GetValue(const char* name, StorageValue* value, void* reserved) = 0;
  // The name of child number index (in name order), zero-terminated, into buffer of *size bytes;
  // 0x80000044 with *size set to the bytes needed when it does not fit, 0x80010103 past the last.
  virtual yzo::result_t GetChildName(std::uint32_t index, char* buffer, std::uint32_t* size) = 0;
  // The node's own name likewise; a null buffer only sets *size.
  virtual yzo::result_t GetName(char* buffer, std::uint32_t* size) = 0;
};

struct ISettingsStorageService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0707fe14;
  // The node at rootPath (nodes joined by "\"); 0x8000004c when the path names no node.
  virtual yzo::result_t Open(const char* rootPath, const std::uint32_t* mode, std::uint32_t reserved,
                             IStorage** storage) = 0;
};

// The open mode the module passes.
constexpr std::uint32_t kStorageOpenMode = 36;

}  // namespace product::settings
