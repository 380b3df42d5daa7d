#pragma once
// The host's serializer services as the container uses them. The module calls only the
// operations named here; every other slot before them is declared as a Reserved placeholder so
// that the named ones keep their positions, and is never called.
#include <cstdint>

#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace emergency_container {

struct IBinarySerializer : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x239fc1db;
  virtual yzo::result_t Reserved1() = 0;
  // On success *buffer holds *size bytes allocated through allocator; the caller frees them there.
  virtual yzo::result_t Serialize(const void* record, const yzo::SerObjDescriptor* descriptor,
                                  yzo::IAllocator* allocator, void** buffer, std::uint32_t* size) = 0;
  virtual yzo::result_t Reserved3() = 0;
  // Fills the record that *record points to, in place.
  virtual yzo::result_t Deserialize(const void* data, std::uint32_t size, void** record,
                                    const yzo::SerObjDescriptor* descriptor) = 0;
};

// What a storage does with its string.
enum XmlStorageMode : std::uint32_t {
  eXmlStorageWrite = 0,  // Flush writes the XML text into the string
  eXmlStorageRead = 1,   // the XML text is read from the string
};

struct IXmlStorage : yzo::IObject {
  // The module never asks an object for its storage by id; this value is ours.
  static constexpr yzo::iid_t iid = 0x2c5f0e91;
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Reserved2() = 0;
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t Reserved5() = 0;
  virtual yzo::result_t Reserved6() = 0;
  virtual yzo::result_t Reserved7() = 0;
  virtual yzo::result_t Reserved8() = 0;
  virtual yzo::result_t Reserved9() = 0;
  virtual yzo::result_t Reserved10() = 0;
  virtual yzo::result_t Reserved11() = 0;
  virtual yzo::result_t Reserved12() = 0;
  // Writes the storage's content into its string.
  virtual yzo::result_t Flush() = 0;
};

struct IXmlStorageFactory : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x570372fa;
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Reserved2() = 0;
  virtual yzo::result_t Reserved3() = 0;
  // A storage over text, which must outlive it; mode is an XmlStorageMode.
  virtual yzo::result_t CreateStorage(yzo::types::basic_string_t<char16_t>* text, std::uint32_t mode,
                                      IXmlStorage** storage) = 0;
};

struct IXmlSerializer : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x16fb48d6;
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Serialize(IXmlStorage* storage, const void* record,
                                  const yzo::SerObjDescriptor* descriptor) = 0;
  virtual yzo::result_t Reserved3() = 0;
  // Fills the record that *record points to, in place.
  virtual yzo::result_t Deserialize(IXmlStorage* storage, void** record, const yzo::SerObjDescriptor* descriptor) = 0;
};

}  // namespace emergency_container
