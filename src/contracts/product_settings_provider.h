#pragma once
// The host's product settings provider.
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

struct IProductSettingsProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x67114a4a;
  // Writes the product's machine id into out.
  virtual yzo::result_t GetMachineId(yzo::types::basic_string_t<char16_t>* out) = 0;
  // The module never calls the second operation; its slot keeps the third in place.
  virtual yzo::result_t Reserved2() = 0;
  // Whether the product's self-protection is on.
  virtual yzo::result_t IsSelfProtectionEnabled(bool* out) = 0;
};
