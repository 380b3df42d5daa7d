#pragma once
// Web control events: the record of a web page that an application requested and the rule that
// allowed, denied or asked for it, and its description.
#include <cstdint>

#include "reporting/report_localization/application_event_description.h"
#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"
#include "yzo/types/vector.h"

namespace report_localization {

// The web control rule that decided; its lists are worded from the first item to the last.
struct WebControlRuleInfo {
  text_t ruleName;  // empty: the default rule
  yzo::types::vector_t<cf::engines::ContentCategory::Enum> contentCategories;
  yzo::types::vector_t<web_control::verdict::DetectSource::Value> contentCategorySources;
  yzo::types::vector_t<web_control::manageability::format_categories::Enum> dataTypeCategories;
  yzo::types::vector_t<text_t> accounts;
  yzo::types::vector_t<text_t> addressMasks;
};

// The application head (application, its further text and the user) of the application events.
struct WebControlEventDetails : ApplicationEventHead {
  static constexpr std::uint32_t kTypeId = 0xb42f6a8e;
  static constexpr const char* kTypeName = "WebControlEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  text_t requestedWebPage;
  WebControlRuleInfo rule;
  web_control::verdict::Enum webVerdict{};
};

// The rows of a web control event: the application, the user, the page, the verdict and the
// rule with its lists. The list separators ("Comma", "Semicolon" of "report\common") are looked
// up for every event.
void DescribeWebControlEvent(text_t& out, ILocalizerCache& cache, const WebControlEventDetails& record);

}  // namespace report_localization
