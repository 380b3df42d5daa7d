#include "platform/vn_yzo.h"

#include <cstring>

#include "platform/varnel_string.h"
#include "yzo/check.h"
#include "yzo/text.h"

namespace vn_yzo {
namespace {

constexpr char kSource[] = "vn_yzo";

}  // namespace

std::uint32_t YzoResultToVarnelError(yzo::result_t result) noexcept {
  switch (result) {
    case 0x8000004c:
    case 0x80010102:
    case 0x80010103: return 0x800000c5;
    case 0x8000006b: return 0x800000c2;
    case 0x80010105: return 0x800000d1;
    case 1: return 3;
    default: return result;
  }
}

void VarnelStringToYzoString(yzo::types::basic_string_t<char16_t>& out, const cWideStr& text) {
  out = yzo::types::basic_string_t<char16_t>();
  const yzo::result_t r = yzo::text::CopyUtf16Range(text.view(), out);
  if (yzo::Failed(r)) yzo::text::ThrowConversionFailure(r);
}

void VarnelStringToStdString(yzo::types::basic_string_t<char>& out, const cWideStr& text) {
  const cCharBuff<256> buffer(text, varnel::kCodePageText);
  const char* data = buffer.c_str();
  // The conversion writes a terminator; the bound guards against a runtime that did not.
  const std::size_t length = data ? strnlen(data, buffer.allocated()) : 0;
  out = yzo::types::basic_string_t<char>(data, static_cast<std::uint32_t>(length));
}

void TextFromStringObject(yzo::types::basic_string_t<char16_t>& out,
                          const std::function<varnel::result_t(VarnelObject)>& call) {
  cWideStr text;  // on the legacy heap, freed when it goes
  varnel::result_t r = 0;
  {
    ScopedStringObject object(&text);
    // Made by the constructor; asking again gives the failure's result.
    if (!object.Get()) YZO_CHECK_LEGACY(object.Create());
    r = call(object.Get());
  }  // closed: its text is copied back into text
  YZO_CHECK_LEGACY(r);
  yzo::types::basic_string_t<char16_t> converted;
  VarnelStringToYzoString(converted, text);
  out = std::move(converted);
}

}  // namespace vn_yzo
