#pragma once
// Typed access to the record a yzo::anyptr holds; R names its type id as R::kTypeId.
#include "yzo/anyptr.h"
#include "yzo/exception.h"

namespace yzo {

// The held record as R, when the holder's descriptor has R's type id; otherwise, an empty holder
// included, yzo::InvalidArgumentException (0x80000046).
template <class R>
const R& anyptr_cast(const anyptr& holder) {
  if (!holder.descriptor() || holder.type_id() != R::kTypeId)
    throw InvalidArgumentException("anyptr_helpers", 67, "Containted serializable doesn`t match the requested one");
  return *static_cast<const R*>(holder.get());
}

// The same for a record the caller changes in its holder.
template <class R>
R& anyptr_cast(anyptr& holder) {
  if (!holder.descriptor() || holder.type_id() != R::kTypeId)
    throw InvalidArgumentException("anyptr_helpers", 75, "Containted serializable doesn`t match the requested one");
  return *static_cast<R*>(holder.get());
}

}  // namespace yzo
