#pragma once
// Records of the product's updater, with the static descriptors that the host's serializers read.
#include <cstdint>

#include "yzo/serialization.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace updater {

// One file of an update (152 bytes).
struct FileInfo {
  static constexpr std::uint32_t kTypeId = 0x224bc44f;

  FileInfo() noexcept = default;
  explicit FileInfo(const yzo::types::wstring_t& filename, const yzo::types::wstring_t& path = {})
      : filename(filename), path(path) {}

  yzo::types::wstring_t filename;
  yzo::types::wstring_t path;
  std::uint32_t status = 0;
  yzo::types::wstring_t apply_reaction;
  std::uint64_t apply_period = 0;
  std::uint32_t file_type = 0;
  yzo::types::wstring_t fix_name;
};

// One update of a component (56 bytes).
struct UpdateInfo {
  yzo::types::vector_t<FileInfo> files;
  yzo::types::wstring_t component;
  std::uint64_t release_date = 0;
};

extern const yzo::SerObjDescriptor kFileInfoDescriptor;
// The updater gives this record no type id of its own: its type word is 0.
extern const yzo::SerObjDescriptor kUpdateInfoDescriptor;

// The registered FileInfo descriptor: vectors of FileInfo report their element type through it.
extern const yzo::SerObjDescriptor* const g_fileInfoDescriptor;

}  // namespace updater
