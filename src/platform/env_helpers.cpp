/*
 * Expands %Name% placeholders through the environment service and, for a single variable, parses
 * the result as a number. The locator overload fetches the service and goes through the pointer
 * overload to ExpandEnvironmentStringTo. That path throws on an undefined variable, whereas
 * ReadEnvironmentVariable falls back to its default.
 */
#include "platform/env_helpers.h"

#include <boost/lexical_cast.hpp>

#include "yzo/check.h"
#include "yzo/object.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace {
constexpr char kSource[] = "env_helpers";

std::string ToUtf8(std::u16string_view text) {
  std::string utf8;
  char bytes[4];
  // NextCodePoint moves i past the unit or surrogate pair it reads, so the loop has no step of its
  // own.
  for (std::size_t i = 0; i < text.size();)
    utf8.append(bytes, yzo::text::EncodeUtf8(yzo::text::NextCodePoint(text, i), bytes));
  return utf8;
}

}  // namespace

void ExpandEnvironmentStringTo(IEnvironmentService* service, const char16_t* text,
                               yzo::types::basic_string_t<char16_t>& out) {
  YZO_CHECK_AT(kSource, 20, service != nullptr);
  YZO_CHECK_RESULT_AT(kSource, 21, service->Expand(text, &out));
  // out already holds the unusable text when this throws. A literal percent sign, as in "100%", is
  // refused as well.
  YZO_CHECK_AT(kSource, 22, out.find_first_of(u'%') == out.npos);
}

yzo::types::basic_string_t<char16_t> ExpandEnvironmentString(IEnvironmentService* service, const char16_t* text) {
  YZO_CHECK_AT(kSource, 27, service != nullptr);
  yzo::types::basic_string_t<char16_t> out;
  ExpandEnvironmentStringTo(service, text, out);
  return out;
}

yzo::types::basic_string_t<char16_t> ExpandEnvironmentString(yzo::IServiceLocator* locator, const char16_t* text) {
  YZO_CHECK_AT(kSource, 37, locator != nullptr);
  yzo::intrusive_ptr<IEnvironmentService> service;
  YZO_CHECK_RESULT_AT(kSource, 40, locator->GetInterface(IEnvironmentService::iid, 0, service.put_void()));
  return ExpandEnvironmentString(service.get(), text);
}

std::uint32_t ReadEnvironmentVariable(IEnvironmentService* service, yzo::ITracer* tracer, const char16_t* variable,
                                      std::uint32_t defaultValue) {
  yzo::types::basic_string_t<char16_t> value;
  YZO_CHECK_RESULT_AT(kSource, 72, service->Expand(variable, &value));
  if (value.find_first_of(u'%') != value.npos) return defaultValue;
  try {
    // The whole text must be a number that fits: "16" gives 16, while an empty text, "0x10" and
    // "4294967296" end in the default.
    return boost::lexical_cast<unsigned int>(ToUtf8(value.view()));
  } catch (const boost::bad_lexical_cast&) {
    YZO_TRACE(tracer, yzo::eTraceWarning)
        << "Incorrect value for variable " << std::u16string_view(variable) << ". Variable was assigned by default.";
    return defaultValue;
  }
}
