// The scan-settings texts of task events.
#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_value_resolvers.h"

namespace report_localization {

// Makes a fresh row collector for one settings text, from the section's localizer and that
// section's own "Separator" text.
DescriptionLocalizer OpenScanOptionsLocalizer(ILocalizerCache& cache) {
  std::shared_ptr<ILocalizer> localizer = GetLocalizer(cache, u"report\\scan_options_text");
  text_t separator;
  // Has to run before the return statement, where std::move leaves localizer null.
  localizer->Localize(separator, u"Separator");
  return DescriptionLocalizer(std::move(localizer), std::move(separator));
}

// Has the same signature as the formatters below, so it can take their place for a task that does
// not scan. Neither argument is read.
text_t EmptySettingsText(ILocalizerCache&, const ScanSettings&) { return {}; }

// Words all values into locals before the first row is added, so a setting that cannot be worded
// throws while text is still empty. The mail, web and antiphishing fields of settings are not read
// here and have no effect on the result.
text_t FormatFileScanSettings(ILocalizerCache& cache, const ScanSettings& settings) {
  DescriptionLocalizer text = OpenScanOptionsLocalizer(cache);
  const text_t level = ResolveSettingsLevel(cache, settings.settingsLevel);
  text_t signatureAnalysis;
  // No field of settings backs this line: it is fixed text, added through AppendLine and not as a
  // keyed row. The localizer is fetched again because the first pointer was moved into text.
  GetLocalizer(cache, u"report\\scan_options_text")->Localize(signatureAnalysis, u"SignatureAnalysis");
  const text_t heuristics = ResolveHeuristicLevel(cache, settings.heuristicLevel);
  const text_t mode = ResolveWorkingMode(cache, settings.workingMode);
  // One flag feeds both template parameters below, so Tolvane and Murrick cannot differ: false
  // puts the word for "No" in both.
  const text_t technologies = ResolveYesNo(cache, settings.useTechnologies);
  const text_t action = ResolveScanAction(cache, settings.scanAction);
  text.AddRow(u"SettingsLevel", level)
      .AppendLine(signatureAnalysis)
      .AddRow(u"HeuristicAnalysis", heuristics)
      .AddRow(u"ScanMode", mode)
      .AddRow(u"ScanTechnologies",
              LocalizationParams{MakeParam(u"Tolvane", technologies), MakeParam(u"Murrick", technologies)})
      .AddRow(u"ScanAction", action);
  return text.GetText();
}

// Adds the checkWmuf and antiphishing rows to the common level, heuristics and action, and leaves
// out the signature line, scan mode and technologies of a file scan.
text_t FormatWebScanSettings(ILocalizerCache& cache, const ScanSettings& settings) {
  DescriptionLocalizer text = OpenScanOptionsLocalizer(cache);
  const text_t level = ResolveSettingsLevel(cache, settings.settingsLevel);
  const text_t wmuf = ResolveYesNo(cache, settings.checkWmuf);
  const text_t heuristics = ResolveHeuristicLevel(cache, settings.heuristicLevel);
  const text_t antiphishing = ResolveAntiphisingState(cache, settings.antiphishingState);
  const text_t action = ResolveScanAction(cache, settings.scanAction);
  text.AddRow(u"SettingsLevel", level)
      .AddRow(u"CheckWmuf", wmuf)
      .AddRow(u"HeuristicAnalysis", heuristics)
      .AddRow(u"UseAntiphishing", antiphishing)
      .AddRow(u"ScanAction", action);
  return text.GetText();
}

// Here the protection scope and attachment filter come between the level and the heuristics, and
// the system embedding follows the action as the last row.
text_t FormatMailScanSettings(ILocalizerCache& cache, const ScanSettings& settings) {
  DescriptionLocalizer text = OpenScanOptionsLocalizer(cache);
  const text_t level = ResolveSettingsLevel(cache, settings.settingsLevel);
  const text_t scope = ResolveMailScope(cache, settings.mailScope);
  const text_t filter = ResolveMailAttachmentFilter(cache, settings.attachmentFilter);
  const text_t heuristics = ResolveHeuristicLevel(cache, settings.heuristicLevel);
  const text_t action = ResolveScanAction(cache, settings.scanAction);
  const text_t embedding = ResolveEmbeddingIntoSystem(cache, settings.embeddingIntoSystem);
  text.AddRow(u"SettingsLevel", level)
      .AddRow(u"ProtectionScope", scope)
      .AddRow(u"AttachmentFilter", filter)
      .AddRow(u"HeuristicAnalysis", heuristics)
      .AddRow(u"ScanAction", action)
      .AddRow(u"EmbeddingIntoSystem", embedding);
  return text.GetText();
}

// Uses just the three settings that the file, web and mail texts also show, so a change to one of
// these row keys has to be made in all four formatters.
text_t FormatBasicScanSettings(ILocalizerCache& cache, const ScanSettings& settings) {
  DescriptionLocalizer text = OpenScanOptionsLocalizer(cache);
  const text_t level = ResolveSettingsLevel(cache, settings.settingsLevel);
  const text_t heuristics = ResolveHeuristicLevel(cache, settings.heuristicLevel);
  const text_t action = ResolveScanAction(cache, settings.scanAction);
  text.AddRow(u"SettingsLevel", level).AddRow(u"HeuristicAnalysis", heuristics).AddRow(u"ScanAction", action);
  return text.GetText();
}

}  // namespace report_localization
