/*
 * Turns the two network attack records into the multi-row description of a report entry. Both
 * describers follow one path: open the rows, word the attack by its type with values taken from
 * the record, resolve the other fields to texts, add the rows in display order and take the
 * finished text. Helpers format the protocol and the MAC address. The output is assigned last, so
 * an exception on the way leaves the caller's text as it was.
 */
#include "reporting/report_localization/network_attack_description.h"

#include <algorithm>
#include <cstddef>

#include "reporting/report_localization/report_value_resolvers.h"
#include "yzo/format.h"

// The record layouts are what the report storage writes: every size and offset is checked.

namespace report_localization {

// The enumerations from userOrigin to decisionReason take four bytes each (56, 60, 64), and
// ipProtocol at 68 leaves one padding byte before the two-byte ethernetProtocol at 70. Reordering
// or widening a field moves all that follow and stops the build here.
static_assert(offsetof(NetworkAttackFields, userName) == 24 && offsetof(NetworkAttackFields, userOrigin) == 56 &&
              offsetof(NetworkAttackFields, verdict) == 60 && offsetof(NetworkAttackFields, decisionReason) == 64 &&
              offsetof(NetworkAttackFields, ipProtocol) == 68 &&
              offsetof(NetworkAttackFields, ethernetProtocol) == 70 && offsetof(NetworkAttackFields, detectName) == 72);
// The record's own fields start at 104, right after the shared ones. localPort takes two bytes at
// 128, and two bytes of padding bring basesTime to 132.
static_assert(sizeof(NetworkAttackEventDetails) == 184 && offsetof(NetworkAttackEventDetails, attackerIp) == 104 &&
              offsetof(NetworkAttackEventDetails, localPort) == 128 &&
              offsetof(NetworkAttackEventDetails, basesTime) == 132 &&
              offsetof(NetworkAttackEventDetails, attackType) == 136 &&
              offsetof(NetworkAttackEventDetails, attackedIp) == 144 &&
              offsetof(NetworkAttackEventDetails, additionalIps) == 168);
// macLength at 40 is followed by three padding bytes, so that the four-byte status lands on 44 and
// the entry ends at 48.
static_assert(sizeof(MacSpoofingEntry) == 48 && offsetof(MacSpoofingEntry, ip) == 8 &&
              offsetof(MacSpoofingEntry, mac) == 32 && offsetof(MacSpoofingEntry, macLength) == 40 &&
              offsetof(MacSpoofingEntry, status) == 44);
// Shares the first 104 bytes with the other record but holds basesTime right there, so the two
// types cannot be read as one another past the common fields.
static_assert(sizeof(MacSpoofingEventDetails) == 128 && offsetof(MacSpoofingEventDetails, basesTime) == 104 &&
              offsetof(MacSpoofingEventDetails, attackType) == 108 &&
              offsetof(MacSpoofingEventDetails, entries) == 112);

namespace {

// Passes both protocol numbers on, because ipProtocol decides whether ethernetProtocol counts. The
// localizer is dereferenced at once, relying on the cache's promise that it is never empty.
text_t ProtocolText(ILocalizerCache& cache, const NetworkAttackFields& record) {
  return FormatProtocol(*GetLocalizer(cache, u"report\\protocol"), record.ipProtocol, record.ethernetProtocol);
}

// Writes the bytes in hexadecimal, first byte first, joined by dashes: a macLength of 6 gives six
// groups and five dashes, and 0 gives an empty text.
text_t FormatMacAddress(const MacSpoofingEntry& entry) {
  text_t text;
  // A stored length of 20 is cut to 8, the size of mac; without the limit the loop would read on
  // into macLength and status.
  const std::size_t length = std::min<std::size_t>(entry.macLength, sizeof(entry.mac));
  for (std::size_t i = 0; i < length; ++i) {
    if (i) text.push_back(u'-');
    yzo::WriteInteger(text, yzo::HexArg(entry.mac[i]));
  }
  return text;
}

}  // namespace

// The attack text is worded once and used for both "Object" and "ObjectName". All four parameters
// are supplied whatever the attack type, so a template may use only some of them.
void DescribeNetworkAttackEvent(text_t& out, ILocalizerCache& cache, const NetworkAttackEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  text_t localPort;
  yzo::WriteInteger(localPort, yzo::DecimalArg(record.localPort));
  const LocalizationParams attackParams{
      MakeParam(u"Protocol", ProtocolText(cache, record)), MakeParam(u"AttackerIp", FormatIpAddress(record.attackerIp)),
      MakeParam(u"AttackedIp", FormatIpAddress(record.attackedIp)), MakeParam(u"LocalPort", localPort)};
  const text_t attack = ResolveIdsAttackType(cache, record.attackType, attackParams);
  // Called before the other rows are added, since the calls follow the row order.
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));

  // The comma is asked for even when there is nothing to join.
  text_t comma;
  // This form of Localize throws on a failed look-up, so a missing "Comma" text fails the whole
  // description, even for a record without additional addresses.
  GetLocalizer(cache, u"report\\common")->Localize(comma, u"Comma");
  yzo::types::vector_t<text_t> addresses;
  for (const IpAddress& address : record.additionalIps) addresses.push_back(FormatIpAddress(address));
  const text_t additional = JoinTexts(std::span<const text_t>(addresses.data(), addresses.size()), comma);

  const text_t component = ResolveTaskId(cache, record.taskId);
  const text_t verdict = ResolveVerdict(cache, record.verdict);
  // The record has no object type field; a network attack is reported as a packet in both
  // describers.
  const text_t objectType = ResolveObjectType(cache, ePacket);
  const text_t reason = ResolveDecisionReason(cache, record.decisionReason);
  const text_t basesRevision = FormatUnixTime(record.basesTime);

  description.AddRow(u"Component", component)
      .AddRow(u"ResultDescription", verdict)
      .AddRow(u"ResultDetectName", record.detectName)
      .AddRow(u"Object", attack)
      .AddRow(u"ObjectType", objectType)
      .AddRow(u"ObjectName", attack)
      .AddRow(u"Additional", additional)
      .AddRow(u"Reason", reason)
      .AddRow(u"BasesRevision", basesRevision);
  out = description.GetText();
}

// The wording of the attack gets only the protocol; addresses and times belong to the entries and
// go into their own lines.
void DescribeMacSpoofingEvent(text_t& out, ILocalizerCache& cache, const MacSpoofingEventDetails& record) {
  DescriptionLocalizer description = OpenDescriptionRows(cache);
  const text_t attack = ResolveMacSpoofingAttackType(
      cache, record.attackType, LocalizationParams{MakeParam(u"Protocol", ProtocolText(cache, record))});
  AddUserInfoRow(description, record.userName, ResolveUserOrigin(cache, record.userOrigin));

  const text_t component = ResolveTaskId(cache, record.taskId);
  const text_t verdict = ResolveVerdict(cache, record.verdict);
  const text_t objectType = ResolveObjectType(cache, ePacket);
  description.AddRow(u"Component", component)
      .AddRow(u"ResultDescription", verdict)
      .AddRow(u"ResultDetectName", record.detectName)
      .AddRow(u"Object", attack)
      .AddRow(u"ObjectType", objectType)
      .AddRow(u"ObjectName", attack)
      // A blank value: the row stands as the heading of the entry lines, also without entries.
      .AddRow(u"Additional", u" ");
  // The lines must follow the "Additional" row directly, in the record's order, because that row
  // is their heading. Each status selects the wording of its own line.
  for (const MacSpoofingEntry& entry : record.entries) {
    const LocalizationParams entryParams{MakeParam(u"Datetime", FormatFileTime(entry.time)),
                                         MakeParam(u"Mac", FormatMacAddress(entry)),
                                         MakeParam(u"Ip", FormatIpAddress(entry.ip))};
    description.AppendLine(ResolveAddressTrustedStatus(cache, entry.status, entryParams));
  }

  const text_t reason = ResolveDecisionReason(cache, record.decisionReason);
  const text_t basesRevision = FormatUnixTime(record.basesTime);
  // These rows are added apart from the chain above so that they come after the entry lines.
  description.AddRow(u"Reason", reason).AddRow(u"BasesRevision", basesRevision);
  out = description.GetText();
}

}  // namespace report_localization
