#pragma once
// yzo::IIO, the framework's byte stream.
#include <cstdint>

#include "yzo/interfaces.h"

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

}  // namespace yzo
