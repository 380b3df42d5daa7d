#pragma once
// Firewall events: the record of one connection that the firewall ruled on, and its description.
#include <cstdint>

#include "reporting/report_localization/formating.h"
#include "reporting/report_localization/report_event_details.h"

namespace report_localization {

struct FirewallEventDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x7fbb7ca8;
  static constexpr const char* kTypeName = "FirewallEventDetails";
  static const yzo::SerFieldDescriptor kFields[];  // for the host's serializers

  ApplicationInfo application{};  // the application the connection belongs to
  std::uint32_t direction = 0;    // worded by "report\firewall_params" (Direction_<n>)
  std::uint8_t protocol = 0;      // IP protocol number
  product::subsystem::reporting::FirewallStatus status{};
  IpAddress remoteAddress{};  // version 4 or 6; any other version fails the description
  std::uint16_t remotePort = 0;
  IpAddress localAddress{};
  std::uint16_t localPort = 0;
  std::uint32_t zone = 0;  // worded by "report\firewall_params" (Zone_<n>)
  text_t userName;         // the user the application ran for
  enUserOrigin userOrigin{};
  text_t ruleName;  // the rule that applied
  product::subsystem::reporting::FirewallNote note{};
};

// The rows of a firewall event on "report\description_rows": the application, the connection's
// direction, protocol and status, both endpoints, the zone, the user, the rule and the note.
void DescribeFirewallEvent(text_t& out, ILocalizerCache& cache, const FirewallEventDetails& record);

}  // namespace report_localization
