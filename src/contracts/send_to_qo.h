#pragma once
// The send-to-vendor packages of the administration connector: the packer that makes a zip
// package describing a quarantined threat object or a module known to the product, the package
// as the connector reads it, and the host services that describe the objects and modules.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace antimalware {

// A package in a temporary file, read by offset; the last Release deletes the file.
struct IRemoteIo : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x553e8936;
  virtual yzo::result_t GetSize(std::uint64_t* size) = 0;
  // data gets the size bytes from offset on, fewer at the end of the file, none past it.
  virtual yzo::result_t Read(std::uint64_t offset, std::uint32_t size, yzo::types::vector_t<std::uint8_t>& data) = 0;
  // The object's deleting destructor occupies the last slot; the object ends by Release only, so
  // the slot destroys nothing.
  virtual void DeletingDestructor(std::uint32_t flags) = 0;
};

}  // namespace antimalware

namespace product::facade {

// A 16-byte identifier, passed by value.
struct ApsObjectId {
  std::uint8_t bytes[16];
};
static_assert(sizeof(ApsObjectId) == 16);

struct ISendToQoPacker : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x669df5b8;
  // Not built: always 0x80000043.
  virtual yzo::result_t PackApsObject(ApsObjectId id) = 0;
  // The package of the quarantined object id, with one reference.
  virtual yzo::result_t PackThreatObject(std::uint64_t id, antimalware::IRemoteIo** package) = 0;
  // The package of the module id, with one reference.
  virtual yzo::result_t PackModule(std::uint64_t id, antimalware::IRemoteIo** package) = 0;
};

// The host's record of a quarantined object; the packer reads the storage number (which names
// the object's file "<16 uppercase hexadecimal digits>.qoq" in the quarantine folder) and the
// key of its description.
struct QuarantineObjectInfo {
  std::uint64_t objectId = 0;
  std::uint64_t storageNumber = 0;
  std::uint64_t descriptionKey = 0;
  yzo::types::basic_string_t<char16_t> originalPath;
};

// The quarantine's objects. Slots 4 to 6 (after IObject's) are the host's own.
struct IQuarantineObjectService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf1bfafee;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t Reserved5() = 0;
  virtual yzo::result_t Reserved6() = 0;
  // Fills info for the object whose 64-bit id is idHigh:idLow.
  virtual yzo::result_t GetObjectInfo(std::uint32_t idLow, std::uint32_t idHigh, QuarantineObjectInfo* info) = 0;
};

// The host's record of a module; the packer reads its path, the second text.
struct ModuleFileInfo {
  std::uint64_t moduleId = 0;
  yzo::types::basic_string_t<char16_t> name;
  yzo::types::basic_string_t<char16_t> path;
};

// The modules known to the product. Slots 4 and 5 are the host's own.
struct IModuleInfoService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x37f1ba30;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t Reserved5() = 0;
  // Fills info for the module whose 64-bit id is idHigh:idLow.
  virtual yzo::result_t GetModuleInfo(std::uint32_t idLow, std::uint32_t idHigh, ModuleFileInfo* info) = 0;
};

}  // namespace product::facade
