#pragma once
// yzo::enum_value_t: an enumeration value as interfaces pass it, one value of its underlying type.
#include <type_traits>

namespace yzo {

template <class E, class Underlying, Underlying Default>
struct enum_value_t {
  static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(Underlying));

  Underlying value = Default;

  constexpr enum_value_t() noexcept = default;
  constexpr enum_value_t(E e) noexcept : value(static_cast<Underlying>(e)) {}
  constexpr E get() const noexcept { return static_cast<E>(value); }
};

}  // namespace yzo
