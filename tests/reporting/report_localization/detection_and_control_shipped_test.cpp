// The shipped English folder words the sample detections, network attacks, rule-based, task,
// keyboard and device-control events.
#include <gtest/gtest.h>

#include "fixtures/localization_fixture.h"
#include "samples/report_events/report_event_samples.h"
#include "shipped_samples.h"

namespace {

using namespace loctest;

// Adds nothing to ShippedLocalization and only gives the suite its name. The cache that the test
// passes on comes from the base class.
class DetectionAndControlShippedTest : public ShippedLocalization {};

// The expected lines are the real English wording, where the table tests use words that stand for
// themselves. A change to the shipped texts, or to a value in the samples, therefore has to be
// matched here. The lists differ in extent: "full detection" names eleven lines, while "hips clean
// scan result" names only its Reason.
TEST_F(DetectionAndControlShippedTest, WordsEverySampleInEnglish) {
  // An entry pairs a sample's name with lines of its description. Spaces inside the strings count:
  // the MAC lines of the ARP samples start with one, and a literal split over two source lines,
  // such as "Scan mode: Smart " and "mode", is joined by the compiler and needs the space at the
  // end of its first part. Number formats are part of the wording too: MAC bytes are written
  // without leading zeros, as in 0-1a-2b-3-4-ff, the session is written as 0x3, and the SHA256 and
  // MD5 lines use upper-case digits while the source process hash is in lower case.
  const SampleLines expected[] = {
      {"full detection",
       {u"Event type: Malicious object detected", u"User: CONTOSO\\ann (interactive user)",
        u"Component: File Threat Protection", u"Result: Detected", u"Type: Trojan program", u"Precision: Exact",
        u"Threat level: High", u"Object type: File", u"Reason: Anti-virus databases",
        u"SHA256: 9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08",
        u"MD5: 098F6BCD4621D373CADE4E832627B4F6"}},
      {"deleted by scan",
       {u"Event type: Object deleted", u"Component: On-Demand Scan", u"Result: Deleted", u"Type: Virus"}},
      {"heuristic riskware",
       {u"Event type: Legitimate software that can be used by intruders detected", u"User: bob (system account)",
        u"Component: Mail Threat Protection", u"Result: Suspicious object", u"Precision: Heuristic analysis",
        u"Threat level: Medium", u"Object type: Email attachment", u"Reason: Heuristic analysis"}},
      {"application detection",
       {u"Application type: Remote connection", u"Remote session: 0x3", u"Remote computer: LAPTOP-17 (10.20.0.17)",
        u"Component: Host Intrusion Prevention", u"Result: Blocked", u"SHA256: 9F86D081884C7D65"}},
      {"application detection, compact",
       {u"Result: Blocked", u"Name: Trojan.Script.Dropper", u"Object: \\\\fileserver\\share\\scripts\\update.js"}},
      {"hips resource",
       {u"Event type: Application activity rule applied", u"Application type: System", u"Reason: Web browsers"}},
      {"hips scan result",
       {u"Event type: Application placed in a restricted group",
        u"Reason: The anti-virus scan of the application found Trojan.Script.Dropper"}},
      {"hips clean scan result", {u"Reason: The anti-virus scan of the application found no threats"}},
      {"network attack",
       {u"Component: Network Threat Protection",
        u"Object: TCP attack from 192.168.7.41 on 192.168.7.10, local port 445", u"Object type: Network packet",
        u"Additional information: 192.168.7.42, 192.168.7.43"}},
      {"local port attack", {u"Object: UDP attack on local port 53", u"Object type: Network packet"}},
      {"mac spoofing",
       {u"Object: ARP address conflict", u" MAC 0-1a-2b-3-4-ff, IP 192.168.7.1 (trusted)",
        u" MAC 0-c-29-8a-10-1, IP 192.168.7.1 (untrusted)", u"Reason: Not specified"}},
      {"unrequested arp reply",
       {u"Object: ARP reply without a request", u" MAC aa-0-4-0-a-4, IP 192.168.7.10 (untrusted)"}},
      {"adaptive anomaly",
       {u"Event type: Action blocked by adaptive anomaly control", u"Component: Adaptive Anomaly Control",
        u"Rule: Start of a script by an office application", u"Source process hash: 5d41402abc4b2a76b9719d911017c592"}},
      {"application control",
       {u"Event type: Application startup blocked", u"File version: 3.6.0", u"Category source: Reputation network",
        u"Result: Blocked", u"Rule category: Default deny", u"Rule mode: Applying rules"}},
      {"application control testing",
       {u"Event type: Application startup would be blocked (test mode)",
        u"Comment: The module was checked after it had been loaded", u"Rule mode: Testing rules"}},
      {"file scan task",
       {u"Event type: Task completed", u"User: CONTOSO\\ann (initiator)",
        u"Scan settings: Security level: High; Signature analysis; Heuristic analysis: Deep scan; Scan mode: Smart "
        u"mode",
        u"Result: Task failed", u"Object type: Task", u"Object name: On-Demand Scan", u"Reason: Processing error",
        u"Error: Not enough memory"}},
      {"mail scan task",
       {u"Event type: Task started",
        u"Scan settings: Security level: Recommended; Protection scope: All messages; Attachment filter: Rename "
        u"attachments of the selected types",
        u"Component: Mail Threat Protection", u"Result: Task started"}},
      {"keyboard",
       {u"Event type: Keyboard authorized", u"Keyboard manufacturer: Example Peripherals", u"Keyboard: USB Keyboard",
        u"Result: Allowed"}},
      {"bus",
       {u"Event type: Access to a device blocked", u"Device category: Bus", u"Device type: FireWire",
        u"Decision: Blocked", u"Operation: Connect"}},
      {"file operation",
       {u"Event type: File operation on a device", u"Device category: Device", u"Device type: Removable drive",
        u"VID/PID: VID_0781&PID_5581", u"File name: E:\\quarterly-report.xlsx", u"Operation: Write"}},
      {"temporary access",
       {u"Event type: Temporary access to a device granted", u"Decision: Temporary access allowed",
        u"Operation: All operations", u"Access duration (hours): 24"}},
      {"blocked connection",
       {u"Event type: Network connection through a device blocked", u"Device type: External network adapter",
        u"Decision: Network connection blocked", u"Blocked connection: Ethernet 3"}},
      {"wireless network",
       {u"Device type: Wi-Fi", u"Wireless network: Free Airport WiFi", u"Authentication: Open",
        u"Encryption type: None"}},
  };
  // The samples are built elsewhere and only their wording is held here, so a new kind of event
  // needs both a sample in DetectionAndControlSamples and an entry in the array above. The
  // application detection has two entries, one of them for its compact form, where path and name
  // are joined in a single Object line.
  ExpectShippedWording(*cache, samples::report_events::DetectionAndControlSamples(), expected);
}

}  // namespace
