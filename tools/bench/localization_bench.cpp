// Cost of describing a full detection event, against the floor the host's own work sets: the same
// host tables asked directly for the same keys with the same parameters, in the same order. Two
// paths: nothing has failed yet, and each section's localizer remembers one failed request (every
// request is then checked against the failure memory). Prints descriptions per second of both
// sides, their ratio (goal: at most 2 on each path), and checks that the module made each
// section's localizer once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/localization/localization_services.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/event_description.h"
#include "reporting/report_localization/localization_helpers.h"
#include "reporting/report_localization/map_localizer.h"
#include "samples/report_events/report_event_samples.h"

namespace {

using namespace report_localization;
namespace reporting = product::subsystem::reporting;
using Clock = std::chrono::steady_clock;
using Params = std::vector<std::pair<std::u16string, std::u16string>>;

// The parameters of the request under way, as the module's resolver answers them.
class FixedResolver final : public yzo::SimpleObjectBase<localization_manager::IParamResolver> {
 public:
  yzo::result_t Resolve(const yzo::types::basic_string_t<char16_t>& name,
                        yzo::types::basic_string_t<char16_t>& value) override {
    for (const auto& [n, v] : *m_params)
      if (name.view() == n) {
        value.assign(v.data(), static_cast<std::uint32_t>(v.size()));
        return yzo::eOk;
      }
    return yzo::eNotFound;
  }
  const Params* m_params = nullptr;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  refhost::Host host;
  refhost::localization::LocalizationFactory& factory = host.localizationFactory();
  const LocalizationDescriptor descriptor = GetLocalizationDescriptor(&host.environment(), &host.localizationSource());
  auto cache = std::make_shared<product::localization::MapLocalizerCache>(&factory, descriptor.kind, descriptor.first,
                                                                          descriptor.second);
  const yzo::anyptr event = MakeReportEvent(samples::report_events::FullDetectionSample());

  // One description, recorded: the requests the host's tables answer for it.
  yzo::types::basic_string_t<char16_t> text;
  GetEventDescription(text, *cache, event);
  const auto requests = factory.Requests();
  factory.RecordRequests(false);

  // The same requests straight to tables of the same factory.
  auto resolver = yzo::MakeSimpleObject<FixedResolver>();
  std::map<std::u16string, refhost::Ref<ILocalizationTable>> tables;
  struct Direct {
    ILocalizationTable* table;
    yzo::types::basic_string_t<char16_t> key;
    Params params;
  };
  std::vector<Direct> directs;
  for (const auto& request : requests) {
    refhost::Ref<ILocalizationTable>& table = tables[request.section];
    if (!table) {
      ILocalizationTable* made = nullptr;
      const yzo::types::basic_string_t<char16_t> section(std::u16string_view(request.section));
      if (yzo::Failed(factory.CreateLocalizer(section, descriptor, resolver.get(), &made))) {
        std::printf("cannot make the table of a section\n");
        return 1;
      }
      table = refhost::Ref<ILocalizationTable>::attach(made);
    }
    directs.push_back(
        {table.get(), yzo::types::basic_string_t<char16_t>(std::u16string_view(request.key)), request.params});
  }
  const auto describeAll = [&](int count) {
    for (int i = 0; i < count; ++i) GetEventDescription(text, *cache, event);
  };
  yzo::types::basic_string_t<char16_t> out;
  const auto askAll = [&](int count) {
    for (int i = 0; i < count; ++i)
      for (const Direct& direct : directs) {
        resolver->m_params = &direct.params;
        direct.table->Localize(direct.key, out);
      }
  };

  // Rounds of both, interleaved; the best round of each counts (the machine is shared).
  const int kRounds = 7, kDescriptions = 4000;
  struct Measured {
    double moduleSeconds = 1e9, hostSeconds = 1e9;
    double Ratio() const { return moduleSeconds / hostSeconds; }
  };
  const auto measure = [&] {
    Measured m;
    for (int round = 0; round < kRounds; ++round) {
      Clock::time_point start = Clock::now();
      describeAll(kDescriptions);
      m.moduleSeconds = std::min(m.moduleSeconds, Seconds(Clock::now() - start));
      start = Clock::now();
      askAll(kDescriptions);
      m.hostSeconds = std::min(m.hostSeconds, Seconds(Clock::now() - start));
    }
    return m;
  };
  const Measured clean = measure();

  // One key that no section holds, asked once of each section's localizer: remembered from now on.
  bool remembered = true;
  for (const auto& [section, table] : tables) {
    std::shared_ptr<product::localization::ILocalizer> localizer;
    cache->Get(localizer, yzo::types::basic_string_t<char16_t>(std::u16string_view(section)));
    yzo::types::basic_string_t<char16_t> missing;
    const yzo::types::basic_string_t<char16_t> key(u"NoSuchKey");
    remembered = remembered && localizer->TryLocalize(key, missing) == yzo::eNotFound &&
                 localizer->TryLocalize(key, missing) == yzo::eUnspecified;
  }
  GetEventDescription(text, *cache, event);
  const bool stillDescribed = !text.empty();
  const Measured failed = measure();

  bool once = true;
  for (const auto& [section, calls] : factory.failures().Calls()) once = once && calls == 2;

  std::printf("detection description: %zu localizations over %zu sections\n", requests.size(), tables.size());
  const auto report = [&](const char* path, const Measured& m) {
    std::printf("%s\n", path);
    std::printf("  module GetEventDescription: %10.0f descriptions/s\n", kDescriptions / m.moduleSeconds);
    std::printf("  host tables asked directly: %10.0f descriptions/s\n", kDescriptions / m.hostSeconds);
    std::printf("  ratio: %.2fx (goal <= 2x) %s\n", m.Ratio(), m.Ratio() <= 2.0 ? "ok" : "OVER");
  };
  report("nothing failed:", clean);
  report("one remembered failure per section:", failed);
  std::printf("  failures remembered and the description still made: %s\n",
              remembered && stillDescribed ? "yes" : "NO");

  // Each section's table was made once by the module's cache and once for the direct calls.
  std::printf("  section localizers made once per owner: %s\n", once ? "yes" : "NO");
  return clean.Ratio() <= 2.0 && failed.Ratio() <= 2.0 && remembered && stillDescribed && once ? 0 : 1;
}
