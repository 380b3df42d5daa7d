#pragma once
// yzo::types::interface_vector_t: a framework vector of interface pointers that holds one
// reference per element. Its bytes are those of a vector of plain interface pointers, so a host
// fills it as such (one referenced object per element); destroying an element, clearing the
// vector or destroying it releases each object once, and a copy takes a reference of its own.
#include "yzo/object.h"
#include "yzo/types/vector.h"

namespace yzo::types {

template <class I>
using interface_vector_t = vector_t<intrusive_ptr<I>>;

static_assert(sizeof(intrusive_ptr<IObject>) == sizeof(IObject*), "an element is the interface pointer itself");
static_assert(sizeof(interface_vector_t<IObject>) == 16);

}  // namespace yzo::types
