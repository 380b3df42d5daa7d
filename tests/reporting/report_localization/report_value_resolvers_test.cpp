/*
 * Checks the functions that turn enum values into localized words, each of which must ask for one
 * exact key in one fixed section. A table pairs section and key with a call, and a loop runs each
 * call twice: once with the key present, once with the section replaced so that the key is gone.
 * The other tests cover which resolvers fill placeholders from their caller's parameters, how
 * often a section is made, and how a failure to make one reaches the caller. Sections are replaced
 * during a test, so the next lookup has to see the new content.
 */
#include "reporting/report_localization/report_value_resolvers.h"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures/localization_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;

// Makes an enum value from a bare number, including numbers that no member names.
template <class E>
E Value(std::int32_t value) {
  return static_cast<E>(value);
}

class ResolverTest : public MemoryLocalization {};

TEST_F(ResolverTest, EachResolverLooksItsKeyUpInItsOwnSection) {
  // One row for each resolver, and more where one has several kinds of result, such as true and
  // false for ResolveYesNo. A new resolver needs a row here to be covered by the loop below.
  const struct {
    // Several resolvers can share a section. In scan_options_text a prefix such as SettingsLevel_
    // or HeuristicLevel_ goes before the member name, so equal names in two enums still give
    // different keys.
    const char16_t* section;
    // The full text that must be asked for, prefix included. Combined values are not split up:
    // task id 5 converts to three names joined by bars, and that whole string is looked up as a
    // single key.
    const char16_t* key;
    // Each lambda has a type of its own, so std::function is what lets them sit in one array. The
    // cache is an argument because the same call runs twice, against different section contents.
    std::function<text_t(ILocalizerCache&)> resolve;
  } cases[] = {
      {u"report\\event_id", u"eNotify_AV_MalwareDetected",
       [](auto& c) { return ResolveEventId(c, eNotify_AV_MalwareDetected); }},
      {u"report\\task_id", u"eTASK_FAV", [](auto& c) { return ResolveTaskId(c, eTASK_FAV); }},
      {u"report\\application_type", u"Remote",
       [](auto& c) { return ResolveApplicationType(c, reporting::ApplicationType::Remote); }},
      {u"report\\user_origin", u"eSystem", [](auto& c) { return ResolveUserOrigin(c, eSystem); }},
      {u"report\\decision_reason", u"eDATABASE", [](auto& c) { return ResolveDecisionReason(c, eDATABASE); }},
      {u"report\\object_type", u"eFile", [](auto& c) { return ResolveObjectType(c, eFile); }},
      {u"report\\detect_danger", u"High", [](auto& c) { return ResolveDetectDanger(c, avengine::DetectDanger::High); }},
      {u"report\\detect_status", u"Heuristic",
       [](auto& c) { return ResolveDetectStatus(c, avengine::DetectStatus::Heuristic); }},
      {u"report\\detect_type", u"Trojware",
       [](auto& c) { return ResolveDetectType(c, reporting::DetectType::Trojware); }},
      {u"report\\verdict", u"eDELETED", [](auto& c) { return ResolveVerdict(c, eDELETED); }},
      {u"report\\object_name_by_event_id", u"rcsQuarantine",
       [](auto& c) { return ResolveClearStorageId(c, rcsQuarantine); }},
      {u"report\\object_name_by_event_id", u"PauseProtection",
       [](auto& c) {
         // Uses the same section as ResolveClearStorageId, and neither puts a prefix before the
         // member name. A name found in both enums would therefore get the same word.
         return ResolveSecureDesktopRequestReason(c, tovzel_common::secure_desktop_request_reason::PauseProtection);
       }},
      {u"report\\common", u"InputSuccess",
       [](auto& c) { return ResolveInputCredentialResult(c, reporting::InputCredentialResult::InputSuccess); }},
      {u"report\\scan_options_text", u"SettingsLevel_High",
       [](auto& c) { return ResolveSettingsLevel(c, reporting::SettingsLevel::High); }},
      {u"report\\scan_options_text", u"HeuristicLevel_Light",
       [](auto& c) { return ResolveHeuristicLevel(c, reporting::HeuristicLevel::Light); }},
      {u"report\\scan_options_text", u"WorkingMode_Open",
       [](auto& c) { return ResolveWorkingMode(c, reporting::WorkingMode::Open); }},
      {u"report\\scan_options_text", u"ScanAction_Inform",
       [](auto& c) { return ResolveScanAction(c, reporting::ScanAction::Inform); }},
      {u"report\\scan_options_text", u"AntiphisingState_Off",
       [](auto& c) { return ResolveAntiphisingState(c, reporting::AntiphisingState::Off); }},
      {u"report\\scan_options_text", u"MailScope_Incoming",
       [](auto& c) { return ResolveMailScope(c, reporting::MailScope::Incoming); }},
      {u"report\\scan_options_text", u"MailAttachmentFilter_Delete",
       [](auto& c) { return ResolveMailAttachmentFilter(c, reporting::MailAttachmentFilter::Delete); }},
      {u"report\\scan_options_text", u"EmbeddingIntoSystem_ClientOutlook",
       [](auto& c) { return ResolveEmbeddingIntoSystem(c, reporting::EmbeddingIntoSystem::ClientOutlook); }},
      {u"report\\app_function_code", u"InrcptUnloadingkey",
       [](auto& c) { return ResolveAppFunctionCode(c, reporting::AppResult::InrcptUnloadingkey); }},
      {u"report\\encryption_common", u"EncryptionType_FDE",
       [](auto& c) { return ResolveEncryptionType(c, EncryptionEvents::EncryptionType::FDE); }},
      {u"report\\encryption_common", u"OperationType_Reecryption",
       [](auto& c) { return ResolveEncryptionOperationType(c, EncryptionEvents::OperationType::Reecryption); }},
      {u"report\\encryption_reason", u"FDE_PowerFailure",
       [](auto& c) { return ResolveEncryptionReason(c, EncryptionEvents::ReasonType::FDE_PowerFailure); }},
      {u"report\\encryption_common", u"DeviceType_Token",
       [](auto& c) { return ResolveEncryptionDiskType(c, EncryptionEvents::DiskType::Token); }},
      {u"report\\wc_categories", u"DTC_Scripts",
       [](auto& c) { return ResolveFormatCategory(c, web_control::manageability::format_categories::Scripts); }},
      {u"report\\wc_verdict", u"Ask", [](auto& c) { return ResolveWebVerdict(c, web_control::verdict::Ask); }},
      {u"report\\wc_categories", u"CC_CryptocurAndMining",
       [](auto& c) { return ResolveContentCategory(c, cf::engines::ContentCategory::CryptocurAndMining); }},
      {u"report\\wc_categories", u"CCS_Cloud",
       [](auto& c) { return ResolveWebDetectSource(c, web_control::verdict::DetectSource::Cloud); }},
      {u"report\\object_type", u"Wipe_SymLink",
       [](auto& c) { return ResolveWipeObjectType(c, product::task::wipe::ObjectType::SymLink); }},
      {u"report\\firewall_params", u"FirewallStatus_ActionCreateRule",
       [](auto& c) { return ResolveFirewallStatus(c, reporting::FirewallStatus::ActionCreateRule); }},
      {u"report\\firewall_params", u"FirewallNote_VerdictCollision",
       [](auto& c) { return ResolveFirewallNote(c, reporting::FirewallNote::VerdictCollision); }},
      {u"report\\eac_params", u"EacQOCategorySource_ZUNBases",
       [](auto& c) { return ResolveEacQOCategorySource(c, reporting::EacQOCategorySource::ZUNBases); }},
      {u"report\\eac_params", u"EacResult_Deny",
       [](auto& c) { return ResolveEacResult(c, reporting::EacResult::Deny); }},
      {u"report\\eac_params", u"EacRuleSpecificCategory_GoldenImage",
       [](auto& c) { return ResolveEacRuleSpecificCategory(c, reporting::EacRuleSpecificCategory::GoldenImage); }},
      {u"report\\eac_params", u"EacRuleTesting_Testing",
       [](auto& c) { return ResolveEacRuleTesting(c, reporting::EacRuleTesting::Testing); }},
      {u"report\\eac_params", u"EacReportComment_None",
       [](auto& c) { return ResolveEacReportComment(c, reporting::EacReportComment::None); }},
      {u"report\\updater_verdict", u"NothingToUpdate",
       [](auto& c) { return ResolveUpdaterVerdict(c, product_platform::updater_verdict::NothingToUpdate); }},
      {u"report\\updater_source", u"AdministrationServer",
       [](auto& c) { return ResolveUpdateSource(c, reporting::UpdateSource::AdministrationServer); }},
      {u"report\\dc_params", u"DcDevice", [](auto& c) { return ResolveDcDeviceCategory(c, DcDevice); }},
      {u"report\\dc_params", u"DcDev_MTP_ADB", [](auto& c) { return ResolveDcDeviceType(c, DcDev_MTP_ADB); }},
      {u"report\\dc_params", u"DcBus_USB", [](auto& c) { return ResolveDcBusType(c, DcBus_USB); }},
      {u"report\\dc_params", u"DcFileChanged", [](auto& c) { return ResolveDcAction(c, DcFileChanged); }},
      {u"report\\dc_params", u"DcOp_Write", [](auto& c) { return ResolveDcOperation(c, DcOp_Write); }},
      {u"report\\dc_params", u"DcAuthMode_WPA2PSK",
       [](auto& c) { return ResolveDcWirelessAuthenticationMode(c, DcAuthMode_WPA2PSK); }},
      {u"report\\dc_params", u"DcEncType_AES",
       [](auto& c) { return ResolveDcWirelessEncryptionType(c, DcEncType_AES); }},
      {u"report\\common", u"Yes", [](auto& c) { return ResolveYesNo(c, true); }},
      {u"report\\common", u"No", [](auto& c) { return ResolveYesNo(c, false); }},
      // Values that no member names take no other path: their key is the converter's text.
      {u"report\\wc_verdict", u"convert to string undefined. type:'web_control::verdict::Enum' value:0",
       [](auto& c) { return ResolveWebVerdict(c, Value<web_control::verdict::Enum>(0)); }},
      {u"report\\scan_options_text", u"SettingsLevel_Custom",
       [](auto& c) { return ResolveSettingsLevel(c, Value<reporting::SettingsLevel>(4)); }},
      {u"report\\task_id", u"eTASK_PROTECTION|eTASK_FAV|eTASK_HTTP",
       [](auto& c) { return ResolveTaskId(c, Value<enTaskID>(5)); }},
  };
  for (const auto& c : cases) {
    // All rows run through the same checks, so without the key in the trace a failure would not
    // tell which resolver it belongs to.
    SCOPED_TRACE(Utf8(c.key));
    // The section holds this one key and nothing else, so a resolver that asks for a different key
    // finds no word.
    Section(c.section, {{c.key, u"[word]"}});
    // The brackets make a word that no enum converter yields, so a resolver that just returned the
    // member name would not pass.
    EXPECT_EQ(Text(c.resolve(*cache)), u"[word]");
    // The same name in another section is another key.
    Section(c.section, {{u"other", u"x"}});
    // A missing key must throw eNotFound; falling back to an empty text or to the key itself would
    // hide a gap in the localization. Replacing the section also leaves no earlier key behind that
    // a later row could find by mistake.
    EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { c.resolve(*cache); }).GetResult(), yzo::eNotFound);
  }
}

TEST_F(ResolverTest, OnlyTheIntrusionDetectionResolversPassTheirCallersParameters) {
  Section(u"report\\ids_params", {{u"MacSpoofingAttackType_AddressConflict", u"conflict over {Protocol}"},
                                  {u"IdsAttackType_WithIPAddresses", u"attack over {Protocol}"},
                                  {u"Address_Trusted", u"{Ip} trusted"}});
  // All three calls get both parameters, though each template names only one. The unused one must
  // be ignored: the Protocol texts do not mind Ip, and the Ip text does not mind Protocol.
  const LocalizationParams params{{u"Protocol", u"TCP"}, {u"Ip", u"10.0.0.1"}};
  EXPECT_EQ(Text(ResolveMacSpoofingAttackType(*cache, reporting::MacSpoofingAttackType::AddressConflict, params)),
            u"conflict over TCP");
  EXPECT_EQ(Text(ResolveIdsAttackType(*cache, reporting::IdsAttackType::WithIPAddresses, params)), u"attack over TCP");
  EXPECT_EQ(Text(ResolveAddressTrustedStatus(*cache, reporting::AddressTrustedStatus::Trusted, params)),
            u"10.0.0.1 trusted");

  // This resolver takes no parameters, so nothing can fill {Protocol}. The lookup has to fail with
  // eNotFound rather than return a text with the braces still in it.
  Section(u"report\\firewall_params", {{u"FirewallStatus_ActionAllowed", u"allowed over {Protocol}"}});
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] {
              ResolveFirewallStatus(*cache, reporting::FirewallStatus::ActionAllowed);
            }).GetResult(),
            yzo::eNotFound);
}

TEST_F(ResolverTest, AsksTheCacheEveryTimeButMakesTheSectionOnce) {
  Section(u"report\\verdict", {{u"eDELETED", u"deleted"}});
  EXPECT_EQ(Text(ResolveVerdict(*cache, eDELETED)), u"deleted");
  EXPECT_EQ(Text(ResolveVerdict(*cache, eDELETED)), u"deleted");
  // Two resolves ask for the word twice but make the section once, so the resolver keeps no word
  // of its own while the section is reused. Both counts are read before the next resolve, which
  // could change them.
  EXPECT_EQ(factory->failures()[u"report\\verdict"].Calls(), 1u);
  EXPECT_EQ(factory->Requests().size(), 2u);

  // Uses a section that this test has not touched. The verdict section is already made, so a
  // failure in making it might never be reached.
  factory->failures()[u"report\\task_id"].FailAll(0x80000041);
  try {
    ResolveTaskId(*cache, eTASK_FAV);
    // Reached only when nothing was thrown, so a swallowed failure cannot pass unnoticed.
    ADD_FAILURE();
  } catch (const yzo::CheckResultFailedException& e) {
    // The code set by FailAll must arrive unchanged, not turned into eNotFound, so that a caller
    // can tell a section that failed to load from a word that is absent.
    EXPECT_EQ(e.GetResult(), 0x80000041u);
    // The place recorded in the exception is pinned as well, so moving the throwing statement
    // within its source breaks this check even when the behaviour stays the same.
    EXPECT_EQ(e.GetLine(), 32u);
  }
}

}  // namespace
