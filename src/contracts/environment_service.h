#pragma once
// The host's placeholder expander.
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

struct IEnvironmentService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6dd4bcbb;
  // Replaces every %Name% it knows in text and writes the result into out; unknown
  // references stay in the text.
  virtual yzo::result_t Expand(const char16_t* text, yzo::types::basic_string_t<char16_t>* out) = 0;
};
