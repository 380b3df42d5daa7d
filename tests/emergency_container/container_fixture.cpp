/*
 * Provides the shared setup, leak checks and sample data for the container tests. The constructor
 * records lock and block counts that TearDown compares again, so objects created by a test must be
 * released before then. ProviderKeyRemoved makes one cryptographic provider vanish for this
 * process only, by redirecting the machine registry root to a private copy. The remaining helpers
 * build and compare records and convert between bytes and text.
 */
#include "container_fixture.h"

#include <windows.h>

#include "fixtures/registry_key.h"

namespace container_test {

ContainerTest::ContainerTest() {
  SetScheme(u"0");
  // The baselines are read last, so they include whatever the setup has already taken.
  m_lockBaseline = g_moduleLockCount.load();
  m_blocksBaseline = m_host.allocator().LiveBlocks();
}

void ContainerTest::TearDown() {
  EXPECT_EQ(g_moduleLockCount.load(), m_lockBaseline);
  EXPECT_EQ(m_host.allocator().LiveBlocks(), m_blocksBaseline);
  EXPECT_EQ(m_serializers->LiveStorages(), 0u);
  // The host's reference and the locator's three registrations.
  EXPECT_EQ(m_serializers->RefCount(), 4u);
  EXPECT_EQ(m_encryptor->RefCount(), 1u);
}

// Keeps the tracer's order and picks the exact level, so lines of more or less severe levels are
// left out.
std::vector<std::string> ContainerTest::Lines(std::uint32_t level) const {
  std::vector<std::string> texts;
  for (const refhost::Tracer::Line& line : tracer().Lines())
    if (line.level == level) texts.push_back(line.text);
  return texts;
}

namespace {
// The machine as this process sees it: a key of the process's own.
constexpr wchar_t kPrivateRootName[] = L"machine";
constexpr wchar_t kCryptography[] = L"Software\\Microsoft\\Cryptography";
}  // namespace

ProviderKeyRemoved::ProviderKeyRemoved() {
  // Remains of an earlier run under the same path are deleted first. The result is ignored because
  // usually there is nothing to delete.
  const std::wstring privateRoot = fixtures::ProcessKeyPath(kPrivateRootName);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, privateRoot.c_str());
  yzo::unique_hkey source, target;
  // The chain stops at the first failure and leaves m_ok false. The override must come last: the
  // copy has to read the real machine key, and the redirection should start only once the copy is
  // complete without the provider.
  m_ok =
      ::RegCreateKeyExW(HKEY_CURRENT_USER, privateRoot.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, m_root.put(),
                        nullptr) == ERROR_SUCCESS &&
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCryptography, 0, KEY_READ, source.put()) == ERROR_SUCCESS &&
      ::RegCreateKeyExW(m_root.get(), kCryptography, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, target.put(), nullptr) ==
          ERROR_SUCCESS &&
      ::RegCopyTreeW(source.get(), nullptr, target.get()) == ERROR_SUCCESS &&
      ::RegDeleteTreeW(target.get(), L"Defaults\\Provider\\Microsoft Strong Cryptographic Provider") == ERROR_SUCCESS &&
      ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_root.get()) == ERROR_SUCCESS;
}

// A null key restores the normal machine root. That happens before the private key is closed and
// deleted, so the process is never redirected to a deleted key.
ProviderKeyRemoved::~ProviderKeyRemoved() {
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  m_root.reset();
  fixtures::DeleteProcessKey(HKEY_CURRENT_USER, kPrivateRootName);
}

ContainerData SampleRequest() {
  ContainerData data;
  data.creationTimeUTC = 133500000000000000 + 5748192000000000;
  data.expirationTimeUTC = data.creationTimeUTC + 864000000000;
  data.deviceCategory = 1;
  data.deviceType = 12;
  // Angle brackets, an ampersand and quotes need escaping in XML, so the round trip covers that as
  // well.
  data.friendlyName = u"Kingston DataTraveler <3.0> & \"more\"";
  data.deviceId = u"USBSTOR\\DISK&VEN_KINGSTON&PROD_DT&REV_PMAP\\0019E06B9C85F9A0F7550C20&0";
  data.parentDeviceId = u"USB\\VID_0951&PID_1666\\0019E06B9C85F9A0F7550C20";
  // The escape takes exactly four hex digits, so the letters after it stay text; the name also
  // brings in a non-ASCII character.
  data.userName = u"WORKGROUP\\J\u00f6rg";
  data.sid = u"S-1-5-21-1-2-3-1001";
  data.computerName = u"DESKTOP-7F3K2";
  data.machineId = u"8C1D4E5F-0A1B-2C3D-4E5F-60718293A4B5";
  data.durationHours = 8;
  data.accessGranted = false;
  data.uuid = u"00010203-0405-0607-0809-0A0B0C0D0E0F";
  return data;
}

// Uses EXPECT so that one run reports every differing field. A field added to the record must be
// added here too, or differences in it go unnoticed.
void ExpectSameRecord(const ContainerData& a, const ContainerData& b) {
  EXPECT_EQ(a.creationTimeUTC, b.creationTimeUTC);
  EXPECT_EQ(a.expirationTimeUTC, b.expirationTimeUTC);
  EXPECT_EQ(a.deviceCategory, b.deviceCategory);
  EXPECT_EQ(a.deviceType, b.deviceType);
  EXPECT_EQ(a.friendlyName, b.friendlyName);
  EXPECT_EQ(a.deviceId, b.deviceId);
  EXPECT_EQ(a.parentDeviceId, b.parentDeviceId);
  EXPECT_EQ(a.userName, b.userName);
  EXPECT_EQ(a.sid, b.sid);
  EXPECT_EQ(a.computerName, b.computerName);
  EXPECT_EQ(a.machineId, b.machineId);
  EXPECT_EQ(a.durationHours, b.durationHours);
  EXPECT_EQ(a.accessGranted, b.accessGranted);
  EXPECT_EQ(a.uuid, b.uuid);
}

ByteVector ToBytes(std::string_view text) {
  ByteVector bytes;
  // The length comes from the view, so embedded zeros are kept and no terminator is added.
  bytes.append(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
  return bytes;
}

std::string ToText(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::u16string ContainerText(const ByteVector& bytes) {
  std::u16string text;
  // Reads little-endian pairs: 41 00 becomes 0x0041, the letter A. An odd last byte is dropped,
  // and adding to i instead of subtracting from the unsigned size keeps empty input from wrapping.
  for (std::uint32_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return text;
}

}  // namespace container_test
