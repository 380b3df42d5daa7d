/*
 * Expands "%Localization%" to a folder and has the localization source complete a descriptor for
 * it, after checking both pointers.
 */
#include "reporting/report_localization/localization_helpers.h"

#include "platform/env_helpers.h"
#include "yzo/check.h"
#include "yzo/text.h"

namespace {
constexpr const char* kSource = "localization_helpers";
}

LocalizationDescriptor GetLocalizationDescriptor(IEnvironmentService* environment, ILocalizationSource* source) {
  if (!environment) throw yzo::InvalidArgumentException(kSource, 22, "environment service is null");
  if (!source) throw yzo::InvalidArgumentException(kSource, 23, "localization source is null");
  const yzo::types::basic_string_t<char16_t> folder = ExpandEnvironmentString(environment, u"%Localization%");
  LocalizationDescriptor descriptor{8, {}, {}};
  // A failed result throws before the return, so the caller never receives a descriptor that the
  // source did not complete.
  YZO_CHECK_RESULT_AT(kSource, 27, source->Describe(yzo::text::NarrowTextRef(folder.view()), descriptor));
  return descriptor;
}
