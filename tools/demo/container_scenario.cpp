/*
 * Composes one sample device access request into container bytes and reads it back, once for each
 * of two values of an environment setting. One composer and one request serve both rounds, so the
 * setting is the only input that changes. A round composes, prints the start of the bytes and the
 * packet sizes, decomposes and compares the result with the request field by field. The trace
 * printed after decomposing also covers the packet read before it. The return value is the number
 * of failed rounds.
 */
#include <windows.h>
#include <rpc.h>

#include <cstdio>
#include <string>

#include "emergency_container/emergency_container_composer_impl.h"
#include "emergency_container/serialization_helpers.h"
#include "emergency_container/utils.h"
#include "host/product/outside_encryptor.h"
#include "scenario.h"
#include "yzo/text.h"

namespace demo {

namespace {

using emergency_container::ByteVector;
using emergency_container::ContainerData;

// A request as the device control facade makes one for a blocked USB stick.
ContainerData SampleRequest() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // FILETIME counts 100-nanosecond ticks since 1601 in two 32-bit halves; the high half is widened
  // before the shift so that no bits are lost.
  const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  UUID id{};
  ::UuidCreate(&id);

  ContainerData data;
  data.creationTimeUTC = ticks + yzo::datetime::kFileTimeEpoch;
  // A second has 10,000,000 ticks, so 24 * 3600 * 10,000,000 gives this number.
  data.expirationTimeUTC = data.creationTimeUTC + 864000000000;  // 24 hours
  data.deviceCategory = 1;
  data.deviceType = 12;
  data.friendlyName = u"Demo USB Flash Drive";
  data.deviceId = u"USBSTOR\\DISK&VEN_DEMO&PROD_FLASH_DRIVE&REV_1.00\\0123456789ABCDEF&0";
  data.parentDeviceId = u"USB\\VID_1234&PID_5678\\0123456789ABCDEF";
  data.userName = u"DEMO\\user";
  data.sid = u"S-1-5-21-1004336348-1177238915-682003330-1001";
  data.computerName = u"DEMO-PC";
  data.machineId = u"6F9619FF-8B86-D011-B42D-00C04FC964FF";
  // Set independently of the 24-hour expiry above.
  data.durationHours = 4;
  data.uuid = yzo::text::UuidToWideString(&id);
  return data;
}

// Covers every field that SampleRequest fills, and accessGranted, which it leaves at its initial
// value. A field added to the record has to be added here too, or its loss on the way through the
// container goes unnoticed.
bool SameRecord(const ContainerData& a, const ContainerData& b) {
  return a.creationTimeUTC == b.creationTimeUTC && a.expirationTimeUTC == b.expirationTimeUTC &&
         a.deviceCategory == b.deviceCategory && a.deviceType == b.deviceType && a.friendlyName == b.friendlyName &&
         a.deviceId == b.deviceId && a.parentDeviceId == b.parentDeviceId && a.userName == b.userName &&
         a.sid == b.sid && a.computerName == b.computerName && a.machineId == b.machineId &&
         a.durationHours == b.durationHours && a.accessGranted == b.accessGranted && a.uuid == b.uuid;
}

}  // namespace

int RunContainer(Context& context) {
  refhost::Host& host = context.host;
  // The reference host's outside encryptor stands in for the product's.
  const refhost::Ref<refhost::Encryptor> encryptor = refhost::Make<refhost::Encryptor>();
  // The composer gets a plain pointer to the encryptor. The encryptor is declared first and so is
  // released after the composer.
  const yzo::intrusive_ptr<emergency_container::IEmergencyContainerComposer> composer(
      new emergency_container::EmergencyContainerComposerImpl(&host.locator(), encryptor.get()));

  const ContainerData request = SampleRequest();
  std::printf("request: %s\n", ToUtf8(emergency_container::ToString(request).view()).c_str());
  host.tracer().Clear();

  int failures = 0;
  for (const char16_t* scheme : {u"0", u"1"}) {
    // Read anew in each round through the shared host. It is not set back after the loop, so the
    // host goes on with "1".
    host.environment().Set(u"UseNewDcCrEncryptionScheme", scheme);
    std::printf("UseNewDcCrEncryptionScheme=%s\n", ToUtf8(scheme).c_str());

    ByteVector container;
    const yzo::result_t composed = composer->ComposeForHost(&request, &container);
    std::printf("  ComposeForHost: %s, %u container bytes\n", ResultText(composed).c_str(),
                static_cast<unsigned>(container.size()));
    PrintTraceLines(host.tracer(), "    ");
    // Without container bytes there is nothing to read back, so the round counts as one failure
    // and ends here.
    if (yzo::Failed(composed)) {
      ++failures;
      continue;
    }
    std::u16string text;
    // Joins byte pairs, low byte first, into UTF-16 units: 0x41 0x00 becomes 0x0041, the letter A.
    // The test on i + 1 leaves out an odd last byte and copes with an empty container; 72
    // characters are enough for the printout.
    for (std::uint32_t i = 0; i + 1 < container.size() && text.size() < 72; i += 2)
      text.push_back(static_cast<char16_t>(container[i] | (container[i + 1] << 8)));
    std::printf("  container text: %s...\n", ToUtf8(text).c_str());
    // Serves only the size printout. DecomposeForHost below gets the container itself, not this
    // packet.
    emergency_container::ContainerPacket packet;
    emergency_container::ReadPacket(&host.locator(), container, packet);
    std::printf("  packet: version %u, keyBlob %u bytes, dataBlob %u bytes\n", static_cast<unsigned>(packet.version),
                static_cast<unsigned>(packet.keyBlob.size()), static_cast<unsigned>(packet.dataBlob.size()));

    // A new record in each round, so values from the round before can't make the comparison
    // succeed.
    ContainerData read;
    const yzo::result_t decomposed = composer->DecomposeForHost(&container, &read);
    std::printf("  DecomposeForHost: %s\n", ResultText(decomposed).c_str());
    PrintTraceLines(host.tracer(), "    ");
    const bool same = yzo::Succeeded(decomposed) && SameRecord(read, request);
    std::printf("  decomposed record %s the request\n", same ? "equals" : "DIFFERS FROM");
    if (!same) ++failures;
  }
  return failures;
}

}  // namespace demo
