#pragma once
// Localization tests run the module's localizers over the host's localization factory: sections
// laid out in memory (the descriptor's folder "memory" holds no files), or the shipped English
// folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "host/localization/localization_services.h"
#include "platform/localization_helpers.h"
#include "platform/map_localizer.h"

namespace loctest {

using product::localization::LocalizationParams;
using refhost::localization::Templates;
using text_t = product::localization::text_t;

inline std::u16string Text(const text_t& text) { return std::u16string(text.view()); }

// UTF-8 of a UTF-16 text, for readable failure messages.
inline std::string Utf8(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xe0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

class MemoryLocalization : public ::testing::Test {
 protected:
  void Section(std::u16string_view name, Templates templates) { factory->SetSection(name, std::move(templates)); }

  refhost::Ref<refhost::localization::LocalizationFactory> factory =
      refhost::Make<refhost::localization::LocalizationFactory>();
  std::shared_ptr<product::localization::ILocalizerCache> cache =
      std::make_shared<product::localization::MapLocalizerCache>(factory.get(), 8, "memory", "en");
};

// The shipped English folder through the host's source, as the module's owners build their cache.
class ShippedLocalization : public ::testing::Test {
 protected:
  static std::shared_ptr<product::localization::ILocalizerCache> MakeCache(refhost::Host& host) {
    const LocalizationDescriptor descriptor =
        GetLocalizationDescriptor(&host.environment(), &host.localizationSource());
    return std::make_shared<product::localization::MapLocalizerCache>(&host.localizationFactory(), descriptor.kind,
                                                                      descriptor.first, descriptor.second);
  }

  refhost::Host host;
  std::shared_ptr<product::localization::ILocalizerCache> cache = MakeCache(host);
};

}  // namespace loctest
