// The shipped English folder words the sample firewall, application and object, wipe and
// encryption, update, web control, service and plain events: every key that these descriptions
// ask for ordinary values is there.
#include <gtest/gtest.h>

#include "fixtures/localization_fixture.h"
#include "samples/report_events/report_event_samples.h"
#include "shipped_samples.h"

namespace {

using namespace loctest;

// Adds nothing to its base. GoogleTest names the suite after this class and wants one fixture
// class per suite, so a class of its own keeps these tests apart from others that use
// ShippedLocalization.
class ShippedEventDescriptionsTest : public ShippedLocalization {};

// The expected wording is written out by hand, so rewording a template in the shipped English
// folder means changing the matching lines here as well.
TEST_F(ShippedEventDescriptionsTest, WordsEverySampleInEnglish) {
  // Each entry holds a sample's label and the lines expected of its description. The lines show
  // finished text, not codes: a size reads "3.5 MB" and a failure "Access denied". A label may
  // repeat, as Reason does for disk encryption, whose second reason also carries the update's
  // number in brackets. Lists differ in their separator: accounts are joined with "; ", categories
  // and web addresses with ", ". In the source a doubled backslash stands for one, so the user
  // line reads CONTOSO\ann.
  const SampleLines expected[] = {
      {"firewall",
       {u"Application type: Other", u"Direction: Outbound", u"Protocol: TCP", u"Status: Blocked",
        u"Remote address: 2001:db8::42", u"Remote port: 5222", u"Local address: 192.168.1.23", u"Local port: 50412",
        u"Network zone: Public network", u"User: CONTOSO\\ann (interactive user)",
        u"Rule: Block chat in public networks"}},
      {"object",
       {u"Event type: Action blocked by self-defense", u"Component: Self-Defense", u"Object type: Registry key",
        u"Result: Access denied"}},
      {"storage", {u"Event type: Storage cleared", u"Component: Protection", u"Object: Quarantine"}},
      {"secure desktop", {u"Event type: Local authorization", u"Object: Pause protection", u"Result: Input succeeded"}},
      {"application, first type",
       {u"Event type: Application placed in the trusted group", u"Application name: editor.exe", u"Process ID: 3120",
        u"Object: Trusted"}},
      {"application, second type",
       {u"Event type: Application placed in a restricted group", u"Application name: loader.exe",
        u"Object: Low Restricted"}},
      {"application function",
       {u"Module: hook.dll", u"Operation: System: writing to the memory of a process",
        u"Object: C:\\Windows\\explorer.exe"}},
      {"ssl",
       {u"Event type: Encrypted connection broken", u"Application: Web browser", u"Component: Web Threat Protection",
        u"Reason: Incorrect certificate"}},
      {"wiped object",
       {u"Event type: Object could not be wiped", u"Component: Data Wiping", u"Object type: File",
        u"Deletion result: Access denied"}},
      {"wipe run",
       {u"Event type: Data wiping statistics", u"Objects processed: 120", u"Objects deleted: 119",
        u"Objects not deleted: 1"}},
      {"disk encryption",
       {u"Event type: Disk encryption error", u"Operation: Encryption", u"Reason: Bad sectors found",
        u"Reason: An incompatible operating system update is installed (KB5000001)", u"Device type: Fixed drive",
        u"Encryption type: Full disk encryption", u"Pre-boot authentication account: ann"}},
      {"file encryption",
       {u"Event type: File encryption failed", u"Reason: The file is locked by another application",
        u"Device type: Removable drive", u"Encryption type: File encryption"}},
      {"update",
       {u"Event type: File downloaded", u"Result: File downloaded", u"Update source: Administration server",
        u"Size: 3.5 MB", u"User: SYSTEM (system account)"}},
      {"update task",
       {u"Event type: Update failed: network error", u"Component: Update", u"Result: Update error",
        u"Error: Update sources are not available"}},
      {"web control",
       {u"Event type: Access to a web resource blocked", u"Requested web page: http://casino.example/play",
        u"Result: Blocked", u"Rule: Default rule", u"Content categories: Gambling, Betting",
        u"Categorized by: Databases", u"Accounts: CONTOSO\\ann; CONTOSO\\bob",
        u"Web addresses: *.casino.example, *.bet.example"}},
      {"service application",
       {u"Event type: Application of a cloud service started", u"Component: Cloud Discovery", u"Service: Cloud Drive",
        u"Service group: File storage", u"Application: sync.exe", u"Result: Allowed"}},
      {"service address",
       {u"Event type: Connection to a cloud service blocked", u"Service address: https://paste.example",
        u"Result: Blocked"}},
      {"plain",
       {u"Event type: Application integrity check warning",
        u"Description: The signature of module engine_core.dll does not match"}},
  };
  // Two sources meet here. Values such as port 5222 or process ID 3120 come from the sample
  // records, while the words around them come from the shipped folder through cache. A change to a
  // sample's fields therefore needs the same change in the lines above, even if no wording was
  // touched.
  ExpectShippedWording(*cache, samples::report_events::ApplicationAndSystemEventSamples(), expected);
}

}  // namespace
