#pragma once
// yzo::IIO, the framework's byte stream, and the creation of the older simple objects that
// implement it in the module.
#include <cstdint>

#include "yzo/boundary.h"
#include "yzo/interfaces.h"
#include "yzo/object.h"

namespace yzo {

struct IIO : IObject {
  static constexpr iid_t iid = 10;

  enum enSeekOrigin : std::uint32_t { eSeekBegin = 0, eSeekCurrent = 1, eSeekEnd = 2 };

  // Reading at or past the end is no error: 0 bytes and result 0.
  virtual result_t Read(void* buffer, std::uint32_t size, std::uint32_t* read) = 0;
  virtual result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* written) = 0;
  // newPosition may be null.
  virtual result_t Seek(std::uint32_t origin, std::int64_t offset, std::uint64_t* newPosition) = 0;
  virtual result_t GetPosition(std::uint64_t* position) = 0;
  virtual result_t GetSize(std::uint64_t* size) = 0;
  virtual result_t SetSize(std::uint64_t size) = 0;
  virtual result_t Flush() = 0;
};

inline constexpr char kSimpleObjectConstructionContext[] = "Exception during object construction: ";

// A new yzo::Object<X, SimpleObjectFactory> with one reference for the caller. An exception of the
// construction is traced through the locator's tracer and returned as its result.
template <class X>
result_t CreateSimpleObjectInstance(IServiceLocator* locator, Object<X, SimpleObjectFactory>** out) noexcept {
  if (!out) return eInvalidArgument;
  *out = nullptr;
  try {
    *out = Object<X, SimpleObjectFactory>::Create(locator);
    return eOk;
  } catch (...) {
    return ExceptionToResultWithLocator(locator, kSimpleObjectConstructionContext);
  }
}

}  // namespace yzo
