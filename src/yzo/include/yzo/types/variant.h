#pragma once
// yzo::types::variant_t: the framework's tagged value, {u32 type code, value from the third word on}.
// The type code says what the value area holds and what the variant owns.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace yzo::types {

class variant_t {
 public:
  using type_code = std::uint32_t;
  using byte_vector = vector_t<std::uint8_t>;

  // Codes 0 to 12 are scalars of 1, 2, 4 or 8 bytes; their meaning belongs to those who fill them.
  static constexpr type_code eEmpty = 0;
  static constexpr type_code eInterface = 13;  // yzo::IObject*, one reference held
  static constexpr type_code eString = 14;     // narrow basic_string_t
  static constexpr type_code eWString = 15;    // UTF-16 basic_string_t
  static constexpr type_code ePlain = 16;      // bytes of the value area, copied as they are
  static constexpr type_code eAnyptr = 17;     // yzo::anyptr
  static constexpr type_code eByteVector = 0x1007;
  // Added to an owning code (0 to 17, or eByteVector): a pointer to such a value, not owned.
  static constexpr type_code eReference = 0x4000;

  // Size of a scalar code's value; 0 for the other codes.
  static constexpr std::uint32_t scalar_size(type_code code) noexcept {
    switch (code) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 7: return 1;
      case 4:
      case 8: return 2;
      case 5:
      case 9: return 4;
      case 6:
      case 10:
      case 11:
      case 12: return 8;
      default: return 0;
    }
  }
  static constexpr bool is_reference(type_code code) noexcept {
    return (code >= eReference && code <= eReference + eAnyptr) || code == eReference + eByteVector;
  }

  // Restores the target's type code to empty unless dismissed, so a copy that throws half-way leaves a
  // variant that owns nothing.
  class reset_guard {
   public:
    explicit reset_guard(variant_t& target) noexcept : m_target(&target) {}
    reset_guard(const reset_guard&) = delete;
    reset_guard& operator=(const reset_guard&) = delete;
    ~reset_guard() {
      if (m_target) m_target->m_type = eEmpty;
    }
    void dismiss() noexcept { m_target = nullptr; }

   private:
    variant_t* m_target;
  };

  variant_t() noexcept { std::memset(m_value.raw, 0, sizeof(m_value.raw)); }
  variant_t(const variant_t& other) : variant_t() { copy_from(other); }
  variant_t(variant_t&& other) noexcept : variant_t() { move_from(other); }
  ~variant_t() { destroy(); }

  explicit variant_t(string_t value) noexcept : variant_t() { emplace<string_t>(eString, std::move(value)); }
  explicit variant_t(wstring_t value) noexcept : variant_t() { emplace<wstring_t>(eWString, std::move(value)); }
  explicit variant_t(anyptr value) noexcept : variant_t() { emplace<anyptr>(eAnyptr, std::move(value)); }
  explicit variant_t(byte_vector value) noexcept : variant_t() { emplace<byte_vector>(eByteVector, std::move(value)); }
  // Holds the interface with a reference of its own.
  explicit variant_t(IObject* object) noexcept : variant_t() { set_interface(object); }

  // A scalar of a code whose size is sizeof(T); std::invalid_argument for any other code.
  template <class T>
  static variant_t scalar(type_code code, const T& value) {
    variant_t v;
    v.set_scalar(code, value);
    return v;
  }
  // A reference form: code is the owning code of what target points at; the variant does not own it.
  static variant_t reference(type_code code, void* target) {
    variant_t v;
    v.set_reference(code, target);
    return v;
  }

  // Strong guarantee: this variant is unchanged when the copy throws.
  variant_t& operator=(const variant_t& other) {
    if (this != &other) {
      variant_t copy(other);
      destroy();
      move_from(copy);
    }
    return *this;
  }
  variant_t& operator=(variant_t&& other) noexcept {
    if (this != &other) {
      destroy();
      move_from(other);
    }
    return *this;
  }

  type_code type() const noexcept { return m_type; }
  bool empty() const noexcept { return m_type == eEmpty; }

  // Releases what the variant owns and leaves it empty.
  void reset() noexcept {
    destroy();
    std::memset(m_value.raw, 0, sizeof(m_value.raw));
  }

  template <class T>
  void set_scalar(type_code code, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (scalar_size(code) != sizeof(T)) throw std::invalid_argument("variant_t::set_scalar");
    reset();
    std::memcpy(m_value.raw, &value, sizeof(T));
    m_type = code;
  }
  void set_reference(type_code code, void* target) {
    if (!is_reference(code + eReference)) throw std::invalid_argument("variant_t::set_reference");
    reset();
    m_value.pointer = target;
    m_type = code + eReference;
  }
  void set_interface(IObject* object) noexcept {
    if (object) object->AddRef();
    reset();
    m_value.object = object;
    m_type = eInterface;
  }

  // The value area read as a T whatever the type code (scalars, raw words).
  template <class T>
  T raw_value() const noexcept {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(m_value.raw));
    T value;
    std::memcpy(&value, m_value.raw, sizeof(T));
    return value;
  }
  // The held interface (no new reference); null unless the code is eInterface.
  IObject* get_interface() const noexcept { return m_type == eInterface ? m_value.object : nullptr; }
  // The target of a reference form; null for owning codes.
  void* get_reference() const noexcept { return is_reference(m_type) ? m_value.pointer : nullptr; }

  // The string, vector or anyptr that the variant holds or refers to; null when it holds another kind.
  template <class T>
  T* get_if() noexcept {
    constexpr type_code code = code_of<T>();
    if (m_type == code) return std::launder(reinterpret_cast<T*>(m_value.raw));
    if (m_type == code + eReference) return static_cast<T*>(m_value.pointer);
    return nullptr;
  }
  template <class T>
  const T* get_if() const noexcept {
    return const_cast<variant_t*>(this)->get_if<T>();
  }

 private:
  template <class T>
  static constexpr type_code code_of() noexcept {
    if constexpr (std::is_same_v<T, string_t>)
      return eString;
    else if constexpr (std::is_same_v<T, wstring_t>)
      return eWString;
    else if constexpr (std::is_same_v<T, anyptr>)
      return eAnyptr;
    else {
      static_assert(std::is_same_v<T, byte_vector>, "a variant holds no such type");
      return eByteVector;
    }
  }

  template <class T, class... Args>
  void emplace(type_code code, Args&&... args) {
    ::new (static_cast<void*>(m_value.raw)) T(std::forward<Args>(args)...);
    m_type = code;
  }
  template <class T>
  T& as() noexcept {
    return *std::launder(reinterpret_cast<T*>(m_value.raw));
  }
  template <class T>
  const T& as() const noexcept {
    return *std::launder(reinterpret_cast<const T*>(m_value.raw));
  }

  // Releases what the type code owns and sets the code to empty; the value bytes stay.
  void destroy() noexcept {
    switch (m_type) {
      case eInterface:
        if (m_value.object) m_value.object->Release();
        break;
      case eString: as<string_t>().~string_t(); break;
      case eWString: as<wstring_t>().~wstring_t(); break;
      case eAnyptr: as<anyptr>().~anyptr(); break;
      case eByteVector: as<byte_vector>().~byte_vector(); break;
      default: break;
    }
    m_type = eEmpty;
  }

  // Copies other into this empty variant by type code.
  void copy_from(const variant_t& other) {
    reset_guard guard(*this);
    m_type = other.m_type;
    switch (other.m_type) {
      case eInterface:
        m_value.object = other.m_value.object;
        if (m_value.object) m_value.object->AddRef();
        break;
      case eString: ::new (static_cast<void*>(m_value.raw)) string_t(other.as<string_t>()); break;
      case eWString: ::new (static_cast<void*>(m_value.raw)) wstring_t(other.as<wstring_t>()); break;
      case eAnyptr: ::new (static_cast<void*>(m_value.raw)) anyptr(other.as<anyptr>()); break;
      case eByteVector: ::new (static_cast<void*>(m_value.raw)) byte_vector(other.as<byte_vector>()); break;
      default: std::memcpy(m_value.raw, other.m_value.raw, sizeof(m_value.raw)); break;
    }
    guard.dismiss();
  }

  // Moves other into this empty variant; other is left empty.
  void move_from(variant_t& other) noexcept {
    switch (other.m_type) {
      case eString: emplace<string_t>(eString, std::move(other.as<string_t>())); break;
      case eWString: emplace<wstring_t>(eWString, std::move(other.as<wstring_t>())); break;
      case eAnyptr: emplace<anyptr>(eAnyptr, std::move(other.as<anyptr>())); break;
      case eByteVector: emplace<byte_vector>(eByteVector, std::move(other.as<byte_vector>())); break;
      case eInterface:  // the reference moves across
      default:
        std::memcpy(m_value.raw, other.m_value.raw, sizeof(m_value.raw));
        m_type = other.m_type;
        other.m_type = eEmpty;
        return;
    }
    other.reset();
  }

  type_code m_type = eEmpty;
  union Value {
    unsigned char raw[sizeof(wstring_t)];
    IObject* object;
    void* pointer;
    std::uint64_t align8;
  } m_value;
};

static_assert(sizeof(variant_t) == 40);
static_assert(alignof(variant_t) == 8);

}  // namespace yzo::types
