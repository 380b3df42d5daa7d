#pragma once
// Network attacks: the records of an intrusion found in network traffic and of a MAC spoofing
// attack, and their descriptions.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"
#include "yzo/types/vector.h"

namespace report_localization {

// The fields both network attack records begin with (the task is the header's).
struct NetworkAttackFields : ReportEventDetails {
  text_t userName;
  enUserOrigin userOrigin{};
  enVerdict verdict{};
  enDecisionReason decisionReason{};
  std::uint8_t ipProtocol = 0;         // 255: the packets are not IP packets
  std::uint16_t ethernetProtocol = 0;  // read when ipProtocol is 255
  text_t detectName;                   // the attack as detected
};

struct NetworkAttackEventDetails : NetworkAttackFields {
  static constexpr std::uint32_t kTypeId = 0x0e9ee585;
  static constexpr const char* kTypeName = "NetworkAttackEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  IpAddress attackerIp{};
  std::uint16_t localPort = 0;
  std::uint32_t basesTime = 0;  // seconds since 1970-01-01 UTC; 0 when absent
  product::subsystem::reporting::IdsAttackType attackType{};
  IpAddress attackedIp{};
  yzo::types::vector_t<IpAddress> additionalIps;  // further addresses of the attack, in order
};

// One address entry of a MAC spoofing attack.
struct MacSpoofingEntry {
  std::uint64_t time;  // FILETIME of the sighting
  IpAddress ip;
  std::uint8_t mac[8];     // first byte first
  std::uint8_t macLength;  // bytes of mac in use; at most 8 count
  product::subsystem::reporting::AddressTrustedStatus status;
};

struct MacSpoofingEventDetails : NetworkAttackFields {
  static constexpr std::uint32_t kTypeId = 0x3a5e60d6;
  static constexpr const char* kTypeName = "MacSpoofingEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  std::uint32_t basesTime = 0;
  product::subsystem::reporting::MacSpoofingAttackType attackType{};
  yzo::types::vector_t<MacSpoofingEntry> entries;
};

// The attack worded by its type with the network values, in "Object" and "ObjectName".
void DescribeNetworkAttackEvent(text_t& out, ILocalizerCache& cache, const NetworkAttackEventDetails& record);
// The attack worded by its type, then one line per address entry after the row "Additional".
void DescribeMacSpoofingEvent(text_t& out, ILocalizerCache& cache, const MacSpoofingEventDetails& record);

}  // namespace report_localization
