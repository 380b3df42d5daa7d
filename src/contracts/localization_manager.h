#pragma once
// The host's localization services: the source that describes the "%Localization%" folder, the
// factory that makes the table of one section of it, and the table. A table expands the named
// parameters of a template through the parameter resolver that the module hands to the factory.
// Texts cross these interfaces as framework strings; outputs are written through the output
// string's own allocator.
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

// What the localization source tells of a localization folder; the module sets kind 8 and two
// empty texts before asking and passes the filled record on unchanged.
struct LocalizationDescriptor {
  std::uint32_t kind;
  yzo::types::basic_string_t<char> first;
  yzo::types::basic_string_t<char> second;
};
static_assert(sizeof(LocalizationDescriptor) == 68);
static_assert(offsetof(LocalizationDescriptor, kind) == 0);
static_assert(offsetof(LocalizationDescriptor, first) == 4);
static_assert(offsetof(LocalizationDescriptor, second) == 36);

namespace localization_manager {

// Implemented by the module: the parameters of the request that a table is expanding.
struct IParamResolver : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x571e794d;
  // Copies the named parameter's value into value and answers 0, or answers 0x8000004c and leaves
  // value unchanged when the request carries no such parameter.
  virtual yzo::result_t Resolve(const yzo::types::basic_string_t<char16_t>& name,
                                yzo::types::basic_string_t<char16_t>& value) = 0;
};

}  // namespace localization_manager

// The templates of one section.
struct ILocalizationTable : yzo::IObject {
  // The host gives its tables no id that the module relies on; this value is ours.
  static constexpr yzo::iid_t iid = 0x2c9d6b51;
  // The key's template with its named parameters expanded; a key that the section lacks, or a
  // template that cannot be expanded, answers a failure and leaves text unchanged.
  virtual yzo::result_t Localize(const yzo::types::basic_string_t<char16_t>& key,
                                 yzo::types::basic_string_t<char16_t>& text) = 0;
};

struct ILocalizationSource : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x465ebe3f;
  // Fills descriptor for the localization folder (a narrow path in the C library's encoding).
  virtual yzo::result_t Describe(const yzo::types::basic_string_t<char>& folder,
                                 LocalizationDescriptor& descriptor) = 0;
};

struct ILocalizationFactory : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x9e168f3f;
  // The module never calls this slot; our hosts answer 0 when the localization holds the section
  // and 1 when it does not.
  virtual yzo::result_t HasSection(const yzo::types::basic_string_t<char16_t>& section,
                                   const LocalizationDescriptor& descriptor) = 0;
  // A new table of the section (one reference for the caller) that asks resolver for the named
  // parameters of its templates; the table keeps a reference on the resolver.
  virtual yzo::result_t CreateLocalizer(const yzo::types::basic_string_t<char16_t>& section,
                                        const LocalizationDescriptor& descriptor,
                                        localization_manager::IParamResolver* resolver, ILocalizationTable** table) = 0;
};
