/*
 * Builds the text of one firewall record. The coded values are worded first, through two localizer
 * sections and the shared resolvers, and the addresses and ports become plain text; the rows are
 * then added one after another to a DescriptionLocalizer, whose text is the result. The assertions
 * pin the record's memory layout, so moving a field stops the build.
 */
#include "reporting/report_localization/firewall_description.h"

#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"
#include "yzo/format.h"

// Wire format: every size and field offset is checked.

namespace report_localization {

static_assert(sizeof(FirewallEventDetails) == 256);
// The 80 bytes of ApplicationInfo run from 24 to 104, exactly where direction starts.
static_assert(offsetof(FirewallEventDetails, application) == 24);
static_assert(offsetof(FirewallEventDetails, direction) == 104);
static_assert(offsetof(FirewallEventDetails, protocol) == 108);
// protocol takes one byte at 108, so three padding bytes come before status.
static_assert(offsetof(FirewallEventDetails, status) == 112);
static_assert(offsetof(FirewallEventDetails, remoteAddress) == 120);
// 120 plus the 24 bytes of IpAddress; the two-byte port is then padded to 152, because the next
// address needs 8-byte alignment.
static_assert(offsetof(FirewallEventDetails, remotePort) == 144);
static_assert(offsetof(FirewallEventDetails, localAddress) == 152);
static_assert(offsetof(FirewallEventDetails, localPort) == 176);
static_assert(offsetof(FirewallEventDetails, zone) == 180);
static_assert(offsetof(FirewallEventDetails, userName) == 184);
static_assert(offsetof(FirewallEventDetails, userOrigin) == 216);
static_assert(offsetof(FirewallEventDetails, ruleName) == 220);
static_assert(offsetof(FirewallEventDetails, note) == 252);

namespace {

// Unsigned decimal digits after prefix; zero is the digit 0.
text_t Numbered(std::u16string_view prefix, std::uint32_t number) {
  // Numbered(u"Zone_", 3) gives "Zone_3". With an empty prefix only the digits remain, so port 0
  // becomes "0" and keeps its row, unlike FormatUInt64, which returns an empty text for 0.
  text_t text(prefix);
  yzo::WriteInteger(text, yzo::DecimalArg(number));
  return text;
}

// The text of the numbered key in the localizer's section, asked without parameters.
text_t LocalizeNumbered(ILocalizer& localizer, std::u16string_view prefix, std::uint32_t number) {
  text_t text;
  localizer.Localize(text, Numbered(prefix, number));
  return text;
}

}  // namespace

void DescribeFirewallEvent(text_t& out, ILocalizerCache& cache, const FirewallEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const std::shared_ptr<ILocalizer> parameters = GetLocalizer(cache, u"report\\firewall_params");
  const std::shared_ptr<ILocalizer> protocols = GetLocalizer(cache, u"report\\protocol");

  const text_t applicationType = ResolveApplicationType(cache, record.application.applicationType);
  const text_t direction = LocalizeNumbered(*parameters, u"Direction_", record.direction);
  // Only the IP protocol number: a firewall record has no Ethernet protocol.
  const text_t protocol = LocalizeNumbered(*protocols, u"Protocol_", record.protocol);
  const text_t status = ResolveFirewallStatus(cache, record.status);
  // A default-constructed address has version 0 and throws here, so both addresses must be filled
  // in before a record is described.
  const text_t remoteAddress = FormatIpAddress(record.remoteAddress);
  const text_t remotePort = Numbered(u"", record.remotePort);
  const text_t localAddress = FormatIpAddress(record.localAddress);
  const text_t localPort = Numbered(u"", record.localPort);
  const text_t zone = LocalizeNumbered(*parameters, u"Zone_", record.zone);

  description.AddRow(u"ApplicationType", applicationType)
      .AddRow(u"ApplicationName", record.application.name)
      .AddRow(u"Direction", direction)
      .AddRow(u"Protocol", protocol)
      .AddRow(u"Status", status)
      .AddRow(u"RemoteAddress", remoteAddress)
      .AddRow(u"RemotePort", remotePort)
      .AddRow(u"LocalAddress", localAddress)
      .AddRow(u"LocalPort", localPort)
      .AddRow(u"Zone", zone);
  // The origin is resolved before the call, even when the user name is empty and no row follows.
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));
  description.AddRow(u"Rule", record.ruleName).AddRow(u"Note", ResolveFirewallNote(cache, record.note));
  // Assigned last, so an exception from a lookup or an address leaves the caller's text as it was.
  out = description.GetText();
}

}  // namespace report_localization
