/*
 * Turns container records and algorithm numbers into text, and narrows a raw algorithm number to
 * one usable for packets. The two algorithm functions differ on Undefined: AlgorithmName has a
 * name for it, RequirePacketAlgorithm refuses it.
 */
#include "emergency_container/utils.h"

#include "yzo/exception.h"
#include "yzo/format.h"

namespace emergency_container {

namespace {
constexpr char kSource[] = "utils";
}  // namespace

yzo::types::wstring_t ToString(const ContainerData& data) {
  using yzo::DecimalArg;
  yzo::types::wstring_t text;
  // The writer fills text by reference, so text has to outlive it and is complete once the last
  // write has returned.
  yzo::StringWriter out(text);
  out.WriteText("CreationTimeUTC: ").WriteInteger(DecimalArg(data.creationTimeUTC));
  out.WriteText(", ExpirationTimeUTC: ").WriteInteger(DecimalArg(data.expirationTimeUTC));
  out.WriteText(", DeviceCategory: ").WriteInteger(DecimalArg(data.deviceCategory));
  out.WriteText(", DeviceType: ").WriteInteger(DecimalArg(data.deviceType));
  // Quotes around the free texts keep an empty value or one with commas recognisable; the closing
  // quote is written at the start of the next field's label, so fields must be moved together with
  // their neighbours.
  out.WriteText(", FriendlyName: '").WriteUtf16(data.friendlyName);
  out.WriteText("', DeviceId: '").WriteUtf16(data.deviceId);
  out.WriteText("', ParentDeviceId: '").WriteUtf16(data.parentDeviceId);
  out.WriteText("', Sid: ").WriteUtf16(data.sid);
  out.WriteText(", ComputerName: '").WriteUtf16(data.computerName);
  out.WriteText("', MachineId: '").WriteUtf16(data.machineId);
  out.WriteText("', DurationHours: ").WriteInteger(DecimalArg(data.durationHours));
  out.WriteText(", AccessGranted: ").WriteText(data.accessGranted ? "1" : "0");
  out.WriteText(", Uuid: ").WriteUtf16(data.uuid);
  return text;
}

yzo::types::wstring_t AlgorithmName(std::uint32_t algorithm) {
  switch (static_cast<EncryptionAlgorithm>(algorithm)) {
    case EncryptionAlgorithm::Undefined: return u"Undefined";
    case EncryptionAlgorithm::Rc4: return u"Rc4";
    case EncryptionAlgorithm::Aes256: return u"Aes256";
  }
  // Reached by a number that matches no case, for instance one read from a damaged record; a new
  // enumerator needs its own case above or it ends here.
  throw yzo::CheckFailedException(kSource, 48) << "unknown algorithm " << algorithm;
}

EncryptionAlgorithm RequirePacketAlgorithm(std::uint32_t algorithm) {
  const auto known = static_cast<EncryptionAlgorithm>(algorithm);
  if (known != EncryptionAlgorithm::Rc4 && known != EncryptionAlgorithm::Aes256)
    throw yzo::ResultCodeException(kSource, __LINE__, yzo::eNotSupported)
        << "Unknown encryption algorithm " << algorithm;
  return known;
}

}  // namespace emergency_container
