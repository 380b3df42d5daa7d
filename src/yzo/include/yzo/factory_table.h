#pragma once
// Class-id tables of factory creators: the rows each library exports, the module entry that looks
// them up, and the two sub-factories.
#include <cstddef>
#include <new>
#include <span>

#include "yzo/boundary.h"
#include "yzo/interfaces.h"
#include "yzo/object.h"

namespace yzo {

// A creator makes a factory with one reference for the caller, or null when no memory can be had.
using FactoryCreator = IObjectFactory* (*)() noexcept;

struct FactoryRow {
  clsid_t clsid;
  FactoryCreator create;  // null while the class is not offered
};

// The row of a class id that has a creator, or null.
inline const FactoryRow* FindFactoryRow(std::span<const FactoryRow> rows, clsid_t clsid) noexcept {
  for (const auto& row : rows)
    if (row.clsid == clsid && row.create) return &row;
  return nullptr;
}

// A sub-factory's answer (the connector's and the shell extension's): the factory of a class of
// its table through QueryInterface, a failure to make it converted with the locator's tracer and
// the context kConstructionContext, and 0x80000043 with a null factory for any other id.
template <std::size_t N>
result_t GetSubFactory(const FactoryRow (&rows)[N], IServiceLocator* locator, clsid_t clsid,
                       IObjectFactory** out) noexcept {
  if (!out) return eInvalidArgument;
  *out = nullptr;
  const FactoryRow* row = FindFactoryRow(rows, clsid);
  if (!row) return eNotImplemented;
  return CallWithLocatorBoundary(locator, kConstructionContext, [&] {
    IObjectFactory* factory = row->create();
    if (!factory) throw std::bad_alloc();
    const result_t r = factory->QueryInterface(IObjectFactory::iid, reinterpret_cast<void**>(out));
    factory->Release();
    return r;
  });
}

}  // namespace yzo
