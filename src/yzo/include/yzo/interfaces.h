#pragma once
// The framework's base interfaces. Interfaces are tables of operations in a fixed slot order
// (slots 0-2 are AddRef, Release, QueryInterface); they carry no data and no virtual destructor.
#include <cstdint>

#include "yzo/result.h"

namespace yzo {

using iid_t = std::uint32_t;
using clsid_t = std::uint32_t;

struct IObject {
  static constexpr iid_t iid = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;
  virtual result_t QueryInterface(iid_t iid, void** out) = 0;
};

struct IServiceLocator : IObject {
  // The host gives its locator no id that the module relies on; this value is ours.
  static constexpr iid_t iid = 0x5e7a10c0;
  // Hands out the service with one reference for the caller; reserved is always 0.
  virtual result_t GetInterface(iid_t iid, std::uint32_t reserved, void** out) = 0;
};

struct IObjectFactory : IObject {
  static constexpr iid_t iid = 0x80077a33;
  virtual result_t CreateInstance(IServiceLocator* locator, iid_t iid, void** out) = 0;
};

struct IAllocator : IObject {
  static constexpr iid_t iid = 0x9cca5603;
  virtual void* Alloc(std::uint32_t size) = 0;
  // The module never calls the second slot; it is a reallocation, as a host's allocator offers.
  virtual void* Realloc(void* block, std::uint32_t size) = 0;
  virtual void Free(void* block) = 0;
};

// A piece of work that a thread runs.
struct IRunnable : IObject {
  static constexpr iid_t iid = 0xe8305a5d;
  virtual result_t Run() = 0;
};

// The framework's weak-reference object: QueryInterface with a service's iid answers a strong
// reference while the service lives and fails once it is gone.
constexpr iid_t kWeakReferenceIid = 0x093b54f2;

namespace detail {
struct TraceRecord;
}
// The record a tracer lends (trace.h).
using TraceRecord = detail::TraceRecord;

struct ITracer : IObject {
  static constexpr iid_t iid = 0x6ef3329b;
  // Level value that asks the tracer to enlarge the record it lent before.
  static constexpr std::uint32_t kEnlarge = 1000;
  // Starts a record at a level (buffer left null when the level is off) or, with kEnlarge,
  // grows the lent record to size bytes keeping what was written.
  virtual result_t BeginRecord(std::uint32_t level, TraceRecord* record, std::uint32_t size) = 0;
  // Hands a finished line back; the tracer takes the buffer.
  virtual result_t SubmitRecord(char* buffer, std::uint32_t count) = 0;
};

enum TraceLevel : std::uint32_t {
  eTraceError = 300,
  eTraceWarning = 500,
  eTraceImportant = 600,
  eTraceInfo = 700,
  eTraceDebug = 800,
};

}  // namespace yzo
