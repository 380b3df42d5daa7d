// Every key that the description builders and the report value resolvers can ask of the shipped
// English folder is there, and its text reads as text, not as an identifier: each member of each
// enumeration that a resolver words (from the enumerations' own member lists), the flag
// combinations of the enumerations whose values combine, every IP protocol number, the Ethernet
// protocols, directions and zones that the product's events carry, and every fixed key that the
// builders ask for, recorded by running each builder over a record with every field set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/localization_fixture.h"
#include "reporting/report_localization/application_control_description.h"
#include "reporting/report_localization/application_event_description.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/device_control_description.h"
#include "reporting/report_localization/encryption_description.h"
#include "reporting/report_localization/event_description.h"
#include "reporting/report_localization/firewall_description.h"
#include "reporting/report_localization/network_attack_description.h"
#include "reporting/report_localization/report_value_resolvers.h"
#include "reporting/report_localization/service_description.h"
#include "reporting/report_localization/task_description.h"
#include "reporting/report_localization/update_description.h"
#include "reporting/report_localization/web_control_description.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

// An enumeration's member list as the values of its members.
#define LOCTEST_MEMBER_VALUE(name, value) static_cast<std::int32_t>(value),

// Every combination of the bits of mask, 0 included.
std::vector<std::int32_t> Combinations(std::uint32_t mask) {
  // The result is in ascending order and starts with 0; the test that drops the "none" source
  // relies on that.
  std::vector<std::int32_t> values;
  // Counts through every number up to mask and keeps those with no bit outside it: mask 5 gives 0,
  // 1, 4 and 5, while 2 and 3 are dropped. The work grows with the value of mask, not with its
  // number of bits, so this suits flags in the low bits. The mask must be below 0xffffffff, or v
  // <= mask would hold for ever.
  for (std::uint32_t v = 0; v <= mask; ++v)
    if ((v & ~mask) == 0) values.push_back(static_cast<std::int32_t>(v));
  return values;
}

// A word that mixes small and capital letters the way identifiers do ("eNotify", "FileTime"),
// apart from the names that are spelt so.
bool IsIdentifierWord(std::u16string_view word) {
  // The views point at string literals, which live as long as the program, so the static set can
  // keep them. A word is excused by an exact match of the whole word; a longer form built on one
  // of these names is judged like any other.
  static const std::set<std::u16string_view> kNames = {
      u"ActiveSync", u"AppleTalk", u"BitLocker", u"CobraNet", u"EtherCAT", u"FCoE",  u"FireWire", u"HomePlug",
      u"HyperSCSI",  u"IPv4",      u"IPv6",      u"iTunes",   u"NoNxt",    u"PPPoE", u"RoCE"};
  if (kNames.count(word)) return false;
  // Looks for a small letter directly followed by a capital one. "eNotify" matches at "eN", while
  // "TCP" and "Trojan" do not match. Starting at 1 lets word[i - 1] exist and makes empty and
  // one-letter words pass. Only the letters a to z and A to Z count.
  for (std::size_t i = 1; i < word.size(); ++i)
    if (word[i - 1] >= u'a' && word[i - 1] <= u'z' && word[i] >= u'A' && word[i] <= u'Z') return true;
  return false;
}

// Whether a worded text reads like an identifier: an underscore, a "|", or an identifier word.
bool LooksLikeIdentifier(std::u16string_view text) {
  // The underscore has to be looked for on its own: it is not one of the separators below, and a
  // key such as "Protocol_6" has no small letter next to a capital, so the word test would let it
  // through.
  if (text.find_first_of(u"_|") != text.npos) return true;
  std::size_t start = 0;
  while (start < text.size()) {
    // Cuts the text at spaces and punctuation. "Result: eDENIED" gives "Result", an empty word
    // between the colon and the space, and "eDENIED", which is reported. Empty words are harmless
    // because IsIdentifierWord returns false for them.
    std::size_t end = text.find_first_of(u" ,;:()/-.'\"", start);
    // The last word has no separator after it. Without this step end + 1 would wrap from npos to 0
    // and the loop would start again at the beginning of the text.
    if (end == text.npos) end = text.size();
    if (IsIdentifierWord(text.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// The parameters of every template that takes some (the resolvers that pass their caller's).
const LocalizationParams kNetworkParams{
    {u"Protocol", u"TCP"},      {u"AttackerIp", u"10.0.0.2"}, {u"AttackedIp", u"10.0.0.1"}, {u"LocalPort", u"445"},
    {u"Datetime", u"1/1/2024"}, {u"Mac", u"0-1a-2b"},         {u"Ip", u"10.0.0.3"}};

// Gathers problems instead of stopping at the first one, so a single run lists every bad key.
// Check does one look-up and notes what went wrong, Walk runs Check over the values of an
// enumeration, and ExpectNoProblems turns the notes into a test result. A test has to end with
// ExpectNoProblems, because Check itself never fails the test.
class ShippedKeysTest : public ShippedLocalization {
 protected:
  // One look-up of the shipped folder: a failure, or a text that reads like an identifier, is
  // noted with the key that was asked.
  void Check(const std::string& what, const std::function<text_t()>& localize) {
    // Empties the factory's request log first, so that a failed request found in the handler below
    // belongs to this look-up and not to an earlier one.
    factory().ClearRequests();
    try {
      const text_t text = localize();
      if (LooksLikeIdentifier(text.view()))
        m_problems.push_back(what + ": reads like an identifier: " + Utf8(text.view()));
    } catch (const yzo::CheckResultFailedException& e) {
      // Stays "?" when the log holds no failed request. The loop does not stop at the first match,
      // so the last failed request is the one named.
      std::string key = "?";
      for (const auto& request : factory().Requests())
        if (yzo::Failed(request.result)) key = Utf8(request.section) + ": " + Utf8(request.key);
      // Room enough: "0x", eight digits and the closing zero take 11 characters.
      char code[16];
      std::snprintf(code, sizeof(code), "0x%08x", static_cast<unsigned>(e.GetResult()));
      m_problems.push_back(what + ": " + code + " for " + key);
    }
    // Placed after the handler, so that failed look-ups are counted as well as good ones.
    ++m_checked;
  }

  // E has to be named by the caller, because the values arrive as plain integers and nothing else
  // tells the type; Resolve is deduced. The resolver is called with exactly two arguments, the
  // cache and the value, so one that takes more has to be wrapped in a lambda.
  template <class E, class Resolve>
  void Walk(const std::vector<std::int32_t>& values, Resolve resolve) {
    for (const std::int32_t v : values) {
      const E value = static_cast<E>(v);
      // The enumeration's printed name becomes the label of a problem. Capturing by reference is
      // fine because Check calls the lambda before it returns.
      Check(::ToString(value), [&] { return resolve(*cache, value); });
    }
  }

  void ExpectNoProblems() {
    std::string all;
    for (const std::string& problem : m_problems) all += "  " + problem + "\n";
    // The message gives the number of problems and of look-ups, then one indented line for each
    // problem. It is printed only when the expectation fails.
    EXPECT_TRUE(m_problems.empty()) << m_problems.size() << " of " << m_checked << " keys:\n" << all;
  }

  refhost::localization::LocalizationFactory& factory() { return host.localizationFactory(); }

  // Filled by Check and read by ExpectNoProblems. GoogleTest makes a new fixture object for each
  // test, so the list starts empty every time.
  std::vector<std::string> m_problems;
  // Counts look-ups, not distinct keys: a key that is asked twice adds two.
  std::size_t m_checked = 0;
};

TEST_F(ShippedKeysTest, EveryMemberOfEveryWordedEnumerationAndTheCombinedFlags) {
  using namespace avengine;
  // The member macro applies its argument to each member, giving a list of cast values with a
  // comma after each; C++ allows the last comma inside braces. A member added to such a list is
  // therefore checked here without touching the test, but a new enumeration needs a Walk line of
  // its own.
  Walk<enNotifyIds>({OVALUNE_NOTIFY_IDS_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveEventId);
  Walk<enTaskID>({OVALUNE_TASK_ID_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveTaskId);
  Walk<reporting::ApplicationType>({OVALUNE_APPLICATION_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveApplicationType);
  Walk<enUserOrigin>({OVALUNE_USER_ORIGIN_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveUserOrigin);
  Walk<enDecisionReason>({OVALUNE_DECISION_REASON_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveDecisionReason);
  Walk<enObjType>({OVALUNE_OBJ_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveObjectType);
  // Danger levels combine: a rule or a filter names several at once.
  Walk<DetectDanger::Enum>(Combinations(DetectDanger::All), ResolveDetectDanger);
  Walk<DetectStatus::Enum>({OVALUNE_DETECT_STATUS_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveDetectStatus);
  Walk<reporting::DetectType>({OVALUNE_DETECT_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveDetectType);
  Walk<enVerdict>({OVALUNE_VERDICT_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveVerdict);
  Walk<ClearStorageIDs>({OVALUNE_CLEAR_STORAGE_IDS_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveClearStorageId);
  Walk<tovzel_common::secure_desktop_request_reason::Enum>(
      {OVALUNE_SECURE_DESKTOP_REQUEST_REASON_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveSecureDesktopRequestReason);
  Walk<reporting::InputCredentialResult>({OVALUNE_INPUT_CREDENTIAL_RESULT_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                         ResolveInputCredentialResult);
  Walk<reporting::SettingsLevel>({OVALUNE_SETTINGS_LEVEL_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveSettingsLevel);
  Walk<reporting::HeuristicLevel>({OVALUNE_HEURISTIC_LEVEL_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveHeuristicLevel);
  Walk<reporting::WorkingMode>({OVALUNE_WORKING_MODE_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveWorkingMode);
  Walk<reporting::ScanAction>({OVALUNE_SCAN_ACTION_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveScanAction);
  Walk<reporting::AntiphisingState>({OVALUNE_ANTIPHISING_STATE_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveAntiphisingState);
  Walk<reporting::MailScope>({OVALUNE_MAIL_SCOPE_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveMailScope);
  Walk<reporting::MailAttachmentFilter>({OVALUNE_MAIL_ATTACHMENT_FILTER_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                        ResolveMailAttachmentFilter);
  Walk<reporting::EmbeddingIntoSystem>({OVALUNE_EMBEDDING_INTO_SYSTEM_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                       ResolveEmbeddingIntoSystem);
  Walk<reporting::AppResult>({OVALUNE_APP_RESULT_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveAppFunctionCode);
  Walk<EncryptionEvents::EncryptionType::Type>({OVALUNE_ENCRYPTION_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                               ResolveEncryptionType);
  Walk<EncryptionEvents::OperationType::Type>({OVALUNE_ENCRYPTION_OPERATION_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                              ResolveEncryptionOperationType);
  Walk<EncryptionEvents::ReasonType::Type>({OVALUNE_ENCRYPTION_REASON_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                           ResolveEncryptionReason);
  Walk<EncryptionEvents::DiskType::Type>({OVALUNE_ENCRYPTION_DISK_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                         ResolveEncryptionDiskType);
  Walk<web_control::manageability::format_categories::Enum>({OVALUNE_FORMAT_CATEGORIES_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                                            ResolveFormatCategory);
  Walk<web_control::verdict::Enum>({OVALUNE_WEB_VERDICT_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveWebVerdict);
  Walk<cf::engines::ContentCategory::Enum>({OVALUNE_CONTENT_CATEGORY_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                           ResolveContentCategory);
  // A category can come from several sources at once (every source but none).
  std::vector<std::int32_t> sources =
      Combinations(web_control::verdict::DetectSource::Database | web_control::verdict::DetectSource::Heuristic |
                   web_control::verdict::DetectSource::Cloud);
  // Combinations puts 0 first, so this removes "no source" and nothing else. The danger levels
  // above and the device operations below keep their 0, which means that the shipped folder must
  // have a text for it there.
  sources.erase(sources.begin());
  Walk<web_control::verdict::DetectSource::Value>(sources, ResolveWebDetectSource);
  Walk<product::task::wipe::ObjectType>({OVALUNE_WIPE_OBJECT_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                        ResolveWipeObjectType);
  // The texts of this enumeration take parameters from the resolver's caller, so the lambda adds
  // kNetworkParams to the two arguments that Walk passes. A template that asks for a name outside
  // that set is noted as a problem; a new parameter has to be added there.
  Walk<reporting::MacSpoofingAttackType>({OVALUNE_MAC_SPOOFING_ATTACK_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                         [](ILocalizerCache& c, reporting::MacSpoofingAttackType v) {
                                           return ResolveMacSpoofingAttackType(c, v, kNetworkParams);
                                         });
  Walk<reporting::IdsAttackType>(
      {OVALUNE_IDS_ATTACK_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
      [](ILocalizerCache& c, reporting::IdsAttackType v) { return ResolveIdsAttackType(c, v, kNetworkParams); });
  Walk<reporting::AddressTrustedStatus>({OVALUNE_ADDRESS_TRUSTED_STATUS_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                        [](ILocalizerCache& c, reporting::AddressTrustedStatus v) {
                                          return ResolveAddressTrustedStatus(c, v, kNetworkParams);
                                        });
  Walk<reporting::FirewallStatus>({OVALUNE_FIREWALL_STATUS_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveFirewallStatus);
  Walk<reporting::FirewallNote>({OVALUNE_FIREWALL_NOTE_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveFirewallNote);
  Walk<reporting::EacQOCategorySource>({OVALUNE_EAC_QO_CATEGORY_SOURCE_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                       ResolveEacQOCategorySource);
  Walk<reporting::EacResult>({OVALUNE_EAC_RESULT_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveEacResult);
  Walk<reporting::EacRuleSpecificCategory>({OVALUNE_EAC_RULE_SPECIFIC_CATEGORY_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                           ResolveEacRuleSpecificCategory);
  Walk<reporting::EacRuleTesting>({OVALUNE_EAC_RULE_TESTING_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveEacRuleTesting);
  Walk<reporting::EacReportComment>({OVALUNE_EAC_REPORT_COMMENT_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                    ResolveEacReportComment);
  Walk<product_platform::updater_verdict::Enum>({OVALUNE_UPDATER_VERDICT_MEMBERS(LOCTEST_MEMBER_VALUE)},
                                                ResolveUpdaterVerdict);
  Walk<reporting::UpdateSource>({OVALUNE_UPDATE_SOURCE_MEMBERS(LOCTEST_MEMBER_VALUE)}, ResolveUpdateSource);
  // The lambda makes an ordinary two-argument call, in which overloads and default arguments can
  // take part. A bare function name handed to Walk could use neither.
  Walk<tDcDeviceCategory>({OVALUNE_DC_DEVICE_CATEGORY_MEMBERS(LOCTEST_MEMBER_VALUE)},
                          [](ILocalizerCache& c, tDcDeviceCategory v) { return ResolveDcDeviceCategory(c, v); });
  Walk<tDcDeviceType>({OVALUNE_DC_DEVICE_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
                      [](ILocalizerCache& c, tDcDeviceType v) { return ResolveDcDeviceType(c, v); });
  Walk<tDcBusType>({OVALUNE_DC_BUS_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
                   [](ILocalizerCache& c, tDcBusType v) { return ResolveDcBusType(c, v); });
  Walk<tDcAction>({OVALUNE_DC_ACTION_MEMBERS(LOCTEST_MEMBER_VALUE)},
                  [](ILocalizerCache& c, tDcAction v) { return ResolveDcAction(c, v); });
  // Device operations combine: one access reads and writes (DcOp_Delete lies outside DcOp_All).
  Walk<tDcOperation>(Combinations(DcOp_All | DcOp_Delete),
                     [](ILocalizerCache& c, tDcOperation v) { return ResolveDcOperation(c, v); });
  Walk<tDcWirelessAuthenticationMode>(
      {OVALUNE_DC_WIRELESS_AUTHENTICATION_MODE_MEMBERS(LOCTEST_MEMBER_VALUE)},
      [](ILocalizerCache& c, tDcWirelessAuthenticationMode v) { return ResolveDcWirelessAuthenticationMode(c, v); });
  Walk<tDcWirelessEncryptionType>(
      {OVALUNE_DC_WIRELESS_ENCRYPTION_TYPE_MEMBERS(LOCTEST_MEMBER_VALUE)},
      [](ILocalizerCache& c, tDcWirelessEncryptionType v) { return ResolveDcWirelessEncryptionType(c, v); });
  // A bool has no member list, so both values are written out and labelled by hand.
  for (const bool yes : {true, false}) Check(yes ? "Yes" : "No", [&] { return ResolveYesNo(*cache, yes); });
  ExpectNoProblems();
}

// The Ethernet protocol types that network attack events carry besides IP: ARP and its reverse,
// VLAN tags, IPX, MPLS, PPPoE, port authentication, LLDP, time protocols, ...
constexpr std::uint16_t kEthernetProtocols[] = {
    0x0800, 0x0806, 0x0842, 0x22f3, 0x6002, 0x6003, 0x8035, 0x809b, 0x80f3, 0x8100, 0x8137, 0x8204,
    0x86dd, 0x8808, 0x8809, 0x8819, 0x8847, 0x8848, 0x8863, 0x8864, 0x887b, 0x888e, 0x8892, 0x889a,
    0x88a2, 0x88a4, 0x88a8, 0x88ab, 0x88b8, 0x88ba, 0x88cc, 0x88cd, 0x88e1, 0x88e3, 0x88e5, 0x88e7,
    0x88f7, 0x88fb, 0x8902, 0x8906, 0x8914, 0x8915, 0x891d, 0x892f, 0x9000, 0x9100};

// The directions and network zones that the product's firewall writes into its events.
constexpr std::uint32_t kFirewallDirections = 7;  // 0 to 6
// A count, one past the last number: 5 covers Zone_0 to Zone_4. Directions and zones are plain
// numbers in the event record, with no member list to walk, so both counts have to be raised by
// hand when the firewall gains a value.
constexpr std::uint32_t kFirewallZones = 5;       // 0 to 4

TEST_F(ShippedKeysTest, EveryProtocolNumberAndEveryDirectionAndZone) {
  std::shared_ptr<ILocalizer> protocols, firewall;
  // Each section is fetched once, outside Check, and its localizer serves all the numbers below.
  // Only the look-ups of single keys are noted as problems.
  cache->Get(protocols, u"report\\protocol");
  cache->Get(firewall, u"report\\firewall_params");
  // Builds a key from a fixed start and a decimal number, then asks for it: "Protocol_" with 17
  // asks for Protocol_17. The key is taken by value because the digits are appended to it.
  const auto numbered = [](ILocalizer& localizer, std::u16string key, std::uint32_t number) {
    // std::to_string gives narrow characters, so each digit is widened by a cast; digits have the
    // same codes in both forms.
    for (const char digit : std::to_string(number)) key.push_back(static_cast<char16_t>(digit));
    text_t text;
    localizer.Localize(text, text_t(key));
    return text;
  };
  // The firewall's builder asks every number, 255 too; network attacks ask 255 by Ethernet type.
  for (std::uint32_t protocol = 0; protocol <= 255; ++protocol)
    Check("Protocol_" + std::to_string(protocol), [&] { return numbered(*protocols, u"Protocol_", protocol); });
  // Passing 255 as the IP protocol makes FormatProtocol word the Ethernet type instead. The label
  // shows the type in decimal, so a problem with 0x0806 is listed as EthProtocol_2054.
  for (const std::uint16_t type : kEthernetProtocols)
    Check("EthProtocol_" + std::to_string(type), [&] { return FormatProtocol(*protocols, 255, type); });
  for (std::uint32_t direction = 0; direction < kFirewallDirections; ++direction)
    Check("Direction_" + std::to_string(direction), [&] { return numbered(*firewall, u"Direction_", direction); });
  for (std::uint32_t zone = 0; zone < kFirewallZones; ++zone)
    Check("Zone_" + std::to_string(zone), [&] { return numbered(*firewall, u"Zone_", zone); });
  ExpectNoProblems();
}

// A cache whose localizers word every key that Localize asks and note it; TryLocalize finds
// nothing, so that every fallback is taken.
class RecordingCache final : public ILocalizerCache {
 public:
  struct Asked {
    std::u16string section;
    std::u16string key;
    LocalizationParams params;
  };

  // Every call makes a new Recorder, but all of them write into the one map of this cache, so
  // repeated requests for a section end up together. A Recorder keeps a reference to the cache,
  // which must therefore outlive the localizers it hands out.
  void Get(std::shared_ptr<ILocalizer>& out, const text_t& section) override {
    out = std::make_shared<Recorder>(*this, std::u16string(section.view()));
  }

  // Each key that was asked of each section, with the parameters of its first request.
  const std::map<std::pair<std::u16string, std::u16string>, LocalizationParams>& Asked() const { return m_asked; }

 private:
  class Recorder final : public ILocalizer {
   public:
    Recorder(RecordingCache& owner, std::u16string section) : m_owner(owner), m_section(std::move(section)) {}
    void Localize(text_t& out, const text_t& key, const LocalizationParams& params) override {
      // emplace leaves an existing entry alone, so the first request for a key decides which
      // parameter names are replayed later. The section is part of the map's key because the same
      // key may be asked of several sections.
      m_owner.m_asked.emplace(std::make_pair(m_section, std::u16string(key.view())), params);
      // The answer must not be empty: an empty word can drop a row, and the test also counts the
      // descriptions that came out non-empty.
      out = u"word";
    }
    // Goes through the other overload, so that both kinds of request are noted in one place; the
    // parameters are then recorded as empty.
    void Localize(text_t& out, const text_t& key) override { Localize(out, key, LocalizationParams()); }
    // Leaves the output alone and notes nothing. A key that is asked only through TryLocalize is
    // therefore not demanded of the shipped folder, while the fallback that the caller then asks
    // through Localize is.
    yzo::result_t TryLocalize(const text_t&, const LocalizationParams&, text_t&) override { return yzo::eNotFound; }
    yzo::result_t TryLocalize(const text_t&, text_t&) override { return yzo::eNotFound; }

   private:
    RecordingCache& m_owner;
    std::u16string m_section;
  };

  // Sorted by section and then by key, so problems come out grouped by section and in the same
  // order on each run.
  std::map<std::pair<std::u16string, std::u16string>, LocalizationParams> m_asked;
};

// Records with every field that a row shows set, and the variants that take the other branches.
template <class R>
R Head(enNotifyIds eventId, enTaskID taskId) {
  // The braces zero the plain fields, so whatever a helper does not set has a defined value. The
  // helpers below start from here and then add their own fields.
  R record{};
  record.eventId = eventId;
  record.taskId = taskId;
  // Lets one helper serve records with and without a user. The check works because record's type
  // depends on the template parameter: the branch is dropped, not compiled, for a record that has
  // no userName.
  if constexpr (requires { record.userName; }) {
    record.userName = u"CONTOSO\\ann";
    record.userOrigin = eInteractive;
  }
  return record;
}

yzo::types::vector_t<std::uint8_t> Bytes() {
  // One byte is enough to make a hash field non-empty. Its value does not matter, since the test
  // replaces the recorded values before it judges a template.
  yzo::types::vector_t<std::uint8_t> bytes;
  bytes.push_back(0xab);
  return bytes;
}

constexpr IpAddress kAddress{0, 0, 0x0a000001, 4};

template <class R>
R Detection(enNotifyIds eventId) {
  // Sets the fields that the detection records share; EveryKindOfEvent then adds the special ones
  // or clears some to reach another branch.
  R r = Head<R>(eventId, eTASK_FAV);
  r.detectType = reporting::DetectType::Trojware;
  r.detectName = u"Trojan.Generic";
  r.verdict = eDETECTED;
  r.detectDanger = avengine::DetectDanger::High;
  r.detectStatus = avengine::DetectStatus::Sure;
  r.decisionReason = eDATABASE;
  r.objectType = eFile;
  r.objectName = u"a.exe";
  r.objectPath = u"C:\\dir";
  r.sha256 = Bytes();
  r.md5 = Bytes();
  r.basesTime = 1700000000;
  // A record that has an application must have a remoteSession too, or this branch will not
  // compile. The type is Remote to go with the session fields.
  if constexpr (requires { r.application; }) {
    r.application = {reporting::ApplicationType::Remote, 0, 42, u"app.exe", u"C:\\apps"};
    r.remoteSession.sessionId = 3;
    r.remoteSession.hostName = u"LAPTOP";
    r.remoteSession.hostIpAddress = u"10.0.0.9";
  }
  return r;
}

template <class R>
R ApplicationEvent(enNotifyIds eventId, enTaskID taskId) {
  R r = Head<R>(eventId, taskId);
  r.application = {reporting::ApplicationType::System, 0, 42, u"app.exe", u"C:\\apps"};
  r.applicationText = u"Browser";
  return r;
}

template <class R>
R Task(enNotifyIds eventId) {
  R r = Head<R>(eventId, eTASK_F_RUNTIME);
  r.applicationName = u"app.exe";
  r.applicationPath = u"C:\\apps";
  r.resultCode = static_cast<yzo::result_t>(0x80000041);
  r.verdict = eTASK_FAILED;
  r.decisionReason = eERROR;
  // The initializer goes by position and has to follow the order of the settings' fields. Swapping
  // two of the enumeration values would not compile, but swapping the last two flags would go
  // unnoticed.
  if constexpr (requires { r.scanSettings; })
    r.scanSettings = {reporting::SettingsLevel::High,
                      reporting::HeuristicLevel::Deep,
                      reporting::WorkingMode::Smart,
                      reporting::ScanAction::CureOrDelete,
                      reporting::AntiphisingState::HeuristicOn,
                      reporting::MailScope::AllMessages,
                      reporting::MailAttachmentFilter::Rename,
                      reporting::EmbeddingIntoSystem::All,
                      true,
                      true};
  return r;
}

template <class R>
R Device(enNotifyIds eventId) {
  // Shared by the records that name a device type. DeviceControlEventDetails is filled from Head
  // directly in EveryKindOfEvent, with a bus type in that place.
  R r = Head<R>(eventId, eTASK_DEVCTRL);
  r.deviceType = DcDev_RemovableDisk;
  r.vidPid = u"VID_0781&PID_5581";
  r.deviceId = u"USBSTOR\\DISK";
  r.action = DcDeny;
  r.operation = DcOp_Write;
  return r;
}

template <class R>
R Encryption(enNotifyIds eventId) {
  // Serves both the disk and the file record, so the disk record also carries a file reason. That
  // does no harm: the aim is to have a reason present, and the words of all reasons are checked by
  // the enumeration test.
  R r = Head<R>(eventId, eTASK_ENCRYPTION);
  r.operation = EncryptionEvents::OperationType::Encryption;
  r.reason = EncryptionEvents::ReasonType::FLE_FileLocked;
  r.deviceId = u"USBSTOR\\DISK";
  r.deviceName = u"USB stick";
  r.diskType = EncryptionEvents::DiskType::Removable;
  return r;
}

std::vector<yzo::anyptr> EveryKindOfEvent() {
  // This list is kept by hand. A new record type, or a new branch in a builder, has to be added
  // here; otherwise the fixed keys it asks for are never recorded and a missing text goes unseen.
  std::vector<yzo::anyptr> events;
  events.push_back(MakeReportEvent(Detection<DetectEventDetails>(eNotify_AV_MalwareDetected)));
  events.push_back(MakeReportEvent(Detection<ApplicationDetectEventRecord<0xfbb4aff9>>(eNotify_AV_MalwareDetected)));
  auto hostOnly = Detection<ApplicationDetectEventRecord<0x2b799215>>(eNotify_AV_Denied);
  // Leaves the remote host with a name but no address, the counterpart of the event before it,
  // which has both.
  hostOnly.remoteSession.hostIpAddress.clear();
  events.push_back(MakeReportEvent(hostOnly));
  auto resource = Detection<HipsResourceEventDetails>(eNotify_Hips_AppActivityRuleApplied);
  resource.resourceGroup = u"Browsers";
  events.push_back(MakeReportEvent(resource));
  auto scan = Detection<HipsScanResultEventDetails>(eNotify_Hips_AppPlacedInLimitedGroup);
  events.push_back(MakeReportEvent(scan));
  // The same record goes in twice, with a detection name and without one, so that both forms are
  // described.
  scan.detectName.clear();
  events.push_back(MakeReportEvent(scan));

  auto attack = Head<NetworkAttackEventDetails>(eNotify_Ids_NetworkAttackDetected, eTASK_IDS);
  attack.verdict = eDENIED;
  attack.decisionReason = eDATABASE;
  attack.ipProtocol = 6;
  attack.detectName = u"Intrusion.Generic";
  attack.attackerIp = attack.attackedIp = kAddress;
  attack.localPort = 445;
  attack.basesTime = 1700000000;
  attack.attackType = reporting::IdsAttackType::WithIPAddresses;
  // Lists get at least one element here and in the records below, because an empty list leaves a
  // builder nothing to word.
  attack.additionalIps.push_back(kAddress);
  events.push_back(MakeReportEvent(attack));
  auto spoofing = Head<MacSpoofingEventDetails>(eNotify_Ids_NetworkAttackDetected, eTASK_IDS);
  spoofing.verdict = eDETECTED;
  spoofing.decisionReason = eDATABASE;
  // With 255 the protocol is worded by its Ethernet type, here ARP. The attack record above has 6
  // and takes the way by IP number.
  spoofing.ipProtocol = 255;
  spoofing.ethernetProtocol = 0x0806;
  spoofing.detectName = u"ARP spoofing";
  spoofing.basesTime = 1700000000;
  spoofing.entries.push_back({133000000000000000ull, kAddress, {0xaa}, 1, reporting::AddressTrustedStatus::Trusted});
  events.push_back(MakeReportEvent(spoofing));

  auto anomaly = Detection<AdaptiveAnomalyEventDetails>(eNotify_AAC_Blocked);
  anomaly.ruleName = u"Rule";
  anomaly.sourceProcess = anomaly.sourceProcessHash = anomaly.sourceObject = anomaly.sourceObjectHash = u"s";
  anomaly.targetProcess = anomaly.targetProcessHash = anomaly.targetObject = anomaly.targetObjectHash = u"t";
  events.push_back(MakeReportEvent(anomaly));
  auto appControl = Head<AppControlEventRecord<0xf15fdff1>>(eNotify_EntAppCtl_Denyed, eTASK_ENT_APPCTRL);
  appControl.objectName = appControl.objectVersion = appControl.productName = appControl.objectPath = u"x";
  appControl.vendorName = appControl.sha256Text = appControl.applicationName = appControl.qoCategoryName = u"x";
  appControl.reportComment = reporting::EacReportComment::PostponedComment;
  appControl.result = reporting::EacResult::Deny;
  events.push_back(MakeReportEvent(appControl));
  // Added only after the first push, so application control is described both without and with a
  // rule category.
  appControl.ruleCategory = u"Browsers";
  events.push_back(MakeReportEvent(appControl));

  // Each number names a separate record type, so each needs an event of its own. Task fills the
  // scan settings only in those types that have them.
  events.push_back(MakeReportEvent(Task<ScanTaskEventRecord<0x453f42a3>>(eNotify_Product_TaskCompleted)));
  events.push_back(MakeReportEvent(Task<ScanTaskEventRecord<0x16288bde>>(eNotify_Product_TaskCompleted)));
  events.push_back(MakeReportEvent(Task<ScanTaskEventRecord<0x6c1e173a>>(eNotify_Product_TaskCompleted)));
  events.push_back(MakeReportEvent(Task<ScanTaskEventRecord<0x8f66048c>>(eNotify_Product_TaskCompleted)));
  events.push_back(MakeReportEvent(Task<TaskEventRecord<0x3240ea9c>>(eNotify_Product_TaskStarted)));
  auto keyboard = Head<KeyboardEventDetails>(eNotify_KbdAuth_AuthorizationSucceeded, eTASK_KBDAUTH);
  keyboard.keyboardVendor = keyboard.keyboardPath = keyboard.keyboardName = u"k";
  keyboard.verdict = eALLOWED;
  events.push_back(MakeReportEvent(keyboard));

  auto firewall = Head<FirewallEventDetails>(eNotify_Firewall_Denyed, eTASK_FIREWALL);
  firewall.application = {reporting::ApplicationType::Other, 0, 42, u"chat.exe", u"C:\\apps"};
  firewall.direction = 2;
  firewall.protocol = 6;
  firewall.status = reporting::FirewallStatus::ActionDenied;
  firewall.remoteAddress = firewall.localAddress = kAddress;
  firewall.zone = 1;
  firewall.ruleName = u"Block chat";
  firewall.note = reporting::FirewallNote::VerdictCollision;
  events.push_back(MakeReportEvent(firewall));

  auto object = Head<ApplicationObjectEventDetails>(eNotify_Product_ActionBlockedBySelfDefence, eTASK_SELFPROT);
  object.applicationName = object.applicationPath = object.objectName = object.objectPath = object.object = u"o";
  object.objectType = eRegKey;
  object.resultCode = static_cast<yzo::result_t>(0x80000045);
  events.push_back(MakeReportEvent(object));
  auto storage = ApplicationEvent<ClearStorageEventDetails>(eNotify_Product_ReportCleaned, eTASK_PROTECTION);
  storage.storageId = rcsQuarantine;
  events.push_back(MakeReportEvent(storage));
  auto secure = ApplicationEvent<SecureDesktopEventDetails>(eNotify_Product_LocalAuthorizationEvent, eTASK_PROTECTION);
  secure.requestReason = tovzel_common::secure_desktop_request_reason::PauseProtection;
  events.push_back(MakeReportEvent(secure));
  auto placed = ApplicationEvent<ApplicationEventRecordA>(eNotify_Hips_AppPlacedInTrustedGroup, eTASK_HIPS);
  placed.object = u"Trusted";
  events.push_back(MakeReportEvent(placed));
  auto function = ApplicationEvent<ApplicationFunctionEventDetails>(eNotify_Hips_AppActivityRuleApplied, eTASK_HIPS);
  function.module = function.object = u"m";
  function.functionCode = reporting::AppResult::SysWritingToProcessMemory;
  events.push_back(MakeReportEvent(function));
  auto ssl = ApplicationEvent<SslConnectionEventDetails>(eNotify_Product_SslConnectionBrokenEvent, eTASK_HTTP);
  ssl.object = u"https://example";
  events.push_back(MakeReportEvent(ssl));

  auto wiped = Head<WipeObjectEventDetails>(eNotify_WIPE_Object_Deletion_Failed, eTASK_WIPE);
  wiped.resultCode = static_cast<yzo::result_t>(0x80000045);
  wiped.wipeObjectPath = u"C:\\a.txt";
  events.push_back(MakeReportEvent(wiped));
  auto wipeRun = Head<WipeSummaryEventDetails>(eNotify_WIPE_Statistics, eTASK_WIPE);
  wipeRun.processedCount = wipeRun.deletedCount = wipeRun.failedCount = 1;
  events.push_back(MakeReportEvent(wipeRun));
  auto disk = Encryption<DiskEncryptionEventDetails>(eNotify_FLDE_DiskEncryptionError);
  disk.pbaEventTime = 133000000000000000ull;
  disk.pbaLogin = disk.failArea = u"p";
  disk.incompatiblePatchId = u"KB5000001";
  events.push_back(MakeReportEvent(disk));
  auto file = Encryption<FileEncryptionEventDetails>(eNotify_FLE_FileEncryptionFailed);
  file.filePath = file.applicationPath = u"f";
  file.encryptionTypeFlag = 1;
  events.push_back(MakeReportEvent(file));

  // Sizes in each unit the formatter words.
  for (const std::uint32_t size : {512u, 2048u, 3u << 20, 3u << 30}) {
    // The sizes are 512 bytes, 2 KB, 3 MB and 3 GB, one for each unit. The last is 3221225472,
    // which fits 32 unsigned bits but not a signed int, hence the u suffix on the numbers.
    auto update = Head<UpdateEventDetails>(eNotify_Update_FileDownloaded, eTASK_UPDATER);
    update.detectName = update.objectName = u"daily.avc";
    update.updaterVerdict = product_platform::updater_verdict::FileDownloaded;
    update.objectType = eFile;
    update.releaseDate = 133000000000000000ull;
    update.size = size;
    update.errorCode = 0x80000101;
    update.updateSource = reporting::UpdateSource::AdministrationServer;
    events.push_back(MakeReportEvent(update));
  }
  events.push_back(MakeReportEvent(Task<UpdateTaskEventDetails>(eNotify_Update_ErrorNetworking)));

  auto web = ApplicationEvent<WebControlEventDetails>(eNotify_WebCtl_Denyed, eTASK_WEBCTRL);
  web.requestedWebPage = u"http://example";
  web.webVerdict = web_control::verdict::Deny;
  web.rule.contentCategories.push_back(cf::engines::ContentCategory::Gambling);
  // Filled together with the category above, so that the one category has one source.
  web.rule.contentCategorySources.push_back(web_control::verdict::DetectSource::Cloud);
  web.rule.dataTypeCategories.push_back(web_control::manageability::format_categories::Video);
  web.rule.accounts.push_back(u"ann");
  web.rule.addressMasks.push_back(u"*.example");
  events.push_back(MakeReportEvent(web));

  auto bus = Head<DeviceControlEventDetails>(eNotify_DevCtl_Denyed, eTASK_DEVCTRL);
  bus.busType = DcBus_USB;
  bus.action = DcDeny;
  bus.operation = DcOp_Connect;
  events.push_back(MakeReportEvent(bus));
  auto fileOperation = Device<DeviceControlFileEventDetails>(eNotify_DevCtl_FileOperation);
  fileOperation.fileName = u"E:\\a.txt";
  events.push_back(MakeReportEvent(fileOperation));
  auto access = Device<DeviceTemporaryAccessEventDetails>(eNotify_DevCtl_TemporaryAccessActivated);
  access.accessGrantedTime = 133000000000000000ull;
  access.accessDuration = 24;
  events.push_back(MakeReportEvent(access));
  auto connection = Device<DeviceBlockedConnectionEventDetails>(eNotify_DevCtl_NetworkConnectionDenyed);
  connection.blockedConnection = u"Ethernet 3";
  events.push_back(MakeReportEvent(connection));
  auto wireless = Device<WirelessNetworkEventDetails>(eNotify_DevCtl_Denyed);
  wireless.ssid = u"Airport";
  events.push_back(MakeReportEvent(wireless));

  auto serviceApp = Head<ServiceApplicationEventDetails>(eNotify_CASB_Application_Started, eTASK_CASB);
  serviceApp.application.name = u"sync.exe";
  serviceApp.verdict = eALLOWED;
  serviceApp.serviceName = serviceApp.groupName = u"s";
  events.push_back(MakeReportEvent(serviceApp));
  auto serviceUrl = Head<ServiceUrlEventDetails>(eNotify_CASB_Network_Service_Connection_Blocked, eTASK_CASB);
  serviceUrl.verdict = eDENIED;
  serviceUrl.serviceName = serviceUrl.groupName = serviceUrl.serviceUrl = u"s";
  events.push_back(MakeReportEvent(serviceUrl));
  auto plain = Head<DescriptionEventDetails>(eNotify_Product_IntegrityCheckWarning, eTASK_INTEGRITY_CHECK);
  plain.description = u"d";
  events.push_back(MakeReportEvent(plain));
  return events;
}

// Works in two passes. The builders first run against the recording cache, which needs no shipped
// text and collects the keys they ask for. Each collected key is then asked of the real shipped
// folder. This finds keys that are fixed in the builders' code and belong to no enumeration.
TEST_F(ShippedKeysTest, EveryFixedKeyThatTheBuildersAsk) {
  RecordingCache recording;
  std::size_t described = 0;
  for (const yzo::anyptr& event : EveryKindOfEvent()) {
    text_t text;
    // The full and the short form write to the same recorder, so a key that only one of them asks
    // for is still collected.
    GetEventDescription(text, recording, event);
    GetShortEventDescription(text, recording, event);
    if (!text.empty()) ++described;
  }
  // An event that comes out without a text would add few keys or none and hide gaps, so every
  // event has to be described. The list is built a second time just for its size.
  EXPECT_EQ(described, EveryKindOfEvent().size());
  // Guards the loop below: with nothing recorded it would check nothing and the test would pass.
  EXPECT_GT(recording.Asked().size(), 100u);

  for (const auto& [asked, recorded] : recording.Asked()) {
    const auto& [section, key] = asked;
    // The template is judged, not the record's values: each parameter gets a plain word.
    LocalizationParams params = recorded;
    // The names stay, so a template that asks for a parameter the builder does not give still
    // fails. The values go because they may look like identifiers themselves: "VID_0781&PID_5581"
    // has underscores and would have a good template reported.
    for (auto& [name, value] : params) value = u"value";
    // section and key are structured bindings; the explicit captures give the lambda ordinary
    // references to them, since capturing such names directly is allowed only from C++20 on.
    Check(Utf8(section) + ": " + Utf8(key), [&, &section = section, &key = key] {
      std::shared_ptr<ILocalizer> localizer;
      // This is the fixture's cache with the shipped texts, not the recording one. The section is
      // fetched inside the lambda, so a failure there is noted by Check like that of a key.
      cache->Get(localizer, text_t(section));
      text_t text;
      localizer->Localize(text, text_t(key), params);
      return text;
    });
  }
  ExpectNoProblems();
}

}  // namespace
