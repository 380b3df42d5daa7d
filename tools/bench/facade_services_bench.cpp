// Costs of the facade services' walks that run on every change, side by side with the same work
// written plainly: the device monitor's diff of a burst of 1,000 changes over a cache of 1,000
// devices against a pass over two sorted vectors, and GetComponentList over a settings tree of
// 200 profiles against the same tree walked directly through the host's storage. Trace levels 700
// and 800 are off on both sides, as in production.
#include "bench/facade_services_bench.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/legacy/runtime.h"
#include "host/product/component_list_services.h"
#include "ovalune_lib/component_info/component_info_provider_impl.h"
#include "ovalune_lib/device_monitor_events_dispatcher.h"
#include "platform/varnel_root.h"

namespace bench {
namespace {

using product::facade::DeviceHistoryCache;
using product::facade::device_control::DeviceInfo;
using product::facade::device_control::DeviceList;
using product::settings::IStorage;
using product::settings::StorageValue;

// Runs two comparisons, each pairing the real service with a plain version of the same work
// through Compare, and passes when the time ratio is at most 2 and both sides agree on their
// result counts. The plain versions therefore serve as a check as well as a baseline. DeviceBurst
// keeps one cache per side and flips every device on each run, so its state carries over from run
// to run. ComponentList sets up a host, its services and a settings tree first, then reads that
// tree repeatedly without changing it.
constexpr int kRounds = 7;
constexpr std::uint32_t kDevices = 1000;
constexpr std::uint32_t kProfiles = 200;

double Seconds() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

// The best of the rounds of each, in microseconds per run; the rounds alternate.
template <class F, class G>
std::pair<double, double> Compare(long runs, F&& first, G&& second) {
  std::pair<double, double> best{1e30, 1e30};
  // Takes f by reference, so state captured by it carries over between rounds. The run index
  // starts at 0 again in each round, which matters to callers that choose their input by it.
  const auto time = [runs](auto& f) {
    const double start = Seconds();
    for (long i = 0; i < runs; ++i) f(i);
    return (Seconds() - start) * 1e6 / double(runs);
  };
  for (int round = 0; round < kRounds; ++round) {
    best.first = std::min(best.first, time(first));
    best.second = std::min(best.second, time(second));
  }
  return best;
}

DeviceList Devices(bool connected) {
  DeviceList devices;
  for (std::uint32_t i = 0; i < kDevices; ++i) {
    DeviceInfo d;
    d.deviceType = 13;
    // 7919 shares no factor with 1,000, so the ids are all different but out of order: 100000,
    // 100919, 100838 and so on. A kDevices that is a multiple of 7919 would produce duplicates.
    // Each number has six digits, so text order is also numeric order.
    const std::string id = "USBSTOR\\DISK&VEN_BENCH&PROD_STICK\\" + std::to_string(100000 + i * 7919 % kDevices);
    // Widens character by character, which is right only because the id is plain ASCII.
    const std::u16string hardwareId(id.begin(), id.end());
    d.hardwareId = std::u16string_view(hardwareId);
    d.serialNumber = u"SN0001";
    d.friendlyName = u"Bench stick";
    d.vidPid = u"VID_0951&PID_1666";
    d.parentHardwareId = u"USB\\ROOT_HUB30";
    d.secondaryName = u"Disk drive";
    // The only field that differs between the two lists, so switching lists changes every record
    // and no identity.
    d.isConnected = connected;
    devices.push_back(d);
  }
  return devices;
}

// Orders by type, then hardware id, then serial number. The connection state is left out, so a
// device that was plugged in or removed keeps its place. Sorting and SortedDiff must use this same
// order.
bool IdentityLess(const DeviceInfo& a, const DeviceInfo& b) {
  if (a.deviceType != b.deviceType) return a.deviceType < b.deviceType;
  if (const int c = a.hardwareId.view().compare(b.hardwareId.view())) return c < 0;
  return a.serialNumber.view() < b.serialNumber.view();
}

bool SameRecord(const DeviceInfo& a, const DeviceInfo& b) {
  return a.deviceType == b.deviceType && a.hardwareId.view() == b.hardwareId.view() &&
         a.serialNumber.view() == b.serialNumber.view() && a.friendlyName.view() == b.friendlyName.view() &&
         a.vidPid.view() == b.vidPid.view() && a.parentHardwareId.view() == b.parentHardwareId.view() &&
         a.secondaryName.view() == b.secondaryName.view() && a.isConnected == b.isConnected;
}

// The same diff over two vectors sorted by identity: one pass, the cache taking each fresh record.
void SortedDiff(std::vector<DeviceInfo>& cache, const std::vector<DeviceInfo>& fresh, DeviceList& changed,
                DeviceList& added) {
  // Moves only forward, which works because both vectors are sorted by IdentityLess. Cached
  // devices absent from fresh are stepped over and stay in the cache.
  std::size_t c = 0;
  for (const DeviceInfo& device : fresh) {
    while (c < cache.size() && IdentityLess(cache[c], device)) ++c;
    // The loop above stopped at the first entry not less than device. If device is less than that
    // entry, or there is none, it is new; otherwise the two have the same identity.
    if (c == cache.size() || IdentityLess(device, cache[c])) {
      cache.insert(cache.begin() + c, device);
      changed.push_back(device);
      added.push_back(device);
    } else if (!SameRecord(cache[c], device)) {
      changed.push_back(device);
      // Overwriting in place keeps the cache sorted, since the identity is equal.
      cache[c] = device;
    }
    // Steps past the entry just matched or inserted. The identities in fresh must therefore be
    // unique: a repeat would no longer meet its own entry and would be inserted again.
    ++c;
  }
}

bool DeviceBurst() {
  const DeviceList lists[2] = {Devices(false), Devices(true)};
  std::vector<DeviceInfo> sorted[2];
  for (int i = 0; i < 2; ++i) {
    sorted[i].assign(lists[i].begin(), lists[i].end());
    std::sort(sorted[i].begin(), sorted[i].end(), IdentityLess);
  }
  DeviceHistoryCache cache;
  // Starts as the connected list, matching the Update below that primes the real cache. Run 0 then
  // brings the disconnected list, so it already changes all devices.
  std::vector<DeviceInfo> plainCache(sorted[1]);
  const std::atomic<bool> running{false};
  {
    DeviceList changed, added;
    cache.Update(lists[1], changed, added, running);
  }
  std::size_t changes = 0, plainChanges = 0;
  // The run count must stay even. Run 199 leaves the connected list in place and the next round's
  // run 0 brings the other one; with an odd count a round would start with the list already cached
  // and find no changes. The plain side thus totals 7 * 200 * 1,000 = 1,400,000 changes.
  const auto [diffUs, plainUs] = Compare(
      200,
      [&](long run) {
        DeviceList changed, added;
        cache.Update(lists[run % 2], changed, added, running);
        changes += changed.size();
      },
      [&](long run) {
        DeviceList changed, added;
        SortedDiff(plainCache, sorted[run % 2], changed, added);
        plainChanges += changed.size();
      });
  const double ratio = diffUs / plainUs;
  // Equal totals show that both diffs reported as many changes, and the size check shows that the
  // cache neither gained nor lost devices over the runs.
  const bool met = ratio <= 2.0 && changes == plainChanges && cache.Devices().size() == kDevices;
  std::printf(
      "device burst of %u changes over %u cached devices: %8.1f us; two sorted vectors %8.1f us; ratio %.2f "
      "(goal <= 2)%s\n",
      kDevices, kDevices, diffUs, plainUs, ratio, met ? "" : "  <- goal missed");
  return met;
}

// The tree of 200 profiles: a fifth at the top level, the rest in the three groups; one in ten is
// not a component.
void BuildTree(refhost::SettingsStorage& storage) {
  const std::string profiles = std::string(refhost::kComponentsRoot) + "\\profiles";
  const char* groups[] = {"", "Protection", "Controls", "Encryption"};
  for (const char* group : {"Protection", "Controls", "Encryption"}) {
    // A group is itself a child of profiles and is marked persistent, so that filter alone would
    // let it through as a component; WalkDirectly skips the groups by name.
    storage.At(profiles).Child(group).Number("persistent", 1);
    storage.At(profiles + "\\" + group + "\\profiles");
  }
  for (std::uint32_t i = 0; i < kProfiles; ++i) {
    // Multiples of 5 go to the top level, 40 of the 200. The others are spread by i % 3: profile 3
    // goes to Protection, 1 to Controls and 2 to Encryption.
    const std::string group = groups[i % 5 == 0 ? 0 : 1 + i % 3];
    // Four fields of eight hex digits and the terminating null. The unsigned product wraps, which
    // is well defined, and the first field alone makes each guid unique.
    char guid[33];
    std::snprintf(guid, sizeof(guid), "%08X%08X%08X%08X", 0xC0DE0000u + i, i * 2654435761u, i, ~i);
    const std::string name = "Component_" + std::to_string(1000 + i);
    refhost::AddComponentProfile(storage, group, name, guid, "type" + std::to_string(i % 7));
    // Picks 9, 19, up to 199, which is 20 profiles. The nonzero ServiceId makes the walk drop
    // them. The path must be the one where the profile was just added.
    if (i % 10 == 9) {
      std::string path = profiles;
      if (!group.empty()) path += "\\" + group + "\\profiles";
      storage.At(path).Child(name).Number("ServiceId", 3);
    }
  }
}

std::string ChildName(IStorage& node, std::uint32_t index, std::vector<char>& buffer, bool& more) {
  // Passes the capacity in and gets the needed size back when the name doesn't fit, then retries
  // once. The caller's buffer keeps its growth, so later names rarely need a second call.
  std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
  yzo::result_t r = node.GetChildName(index, buffer.data(), &size);
  if (r == yzo::eBufferTooSmall) {
    buffer.resize(size);
    r = node.GetChildName(index, buffer.data(), &size);
  }
  // Any failure ends the listing; this is how the caller learns that index is past the last child.
  more = yzo::Succeeded(r);
  return more ? std::string(buffer.data()) : std::string();
}

// Leaves out untouched when the value is missing, so the caller's initial value stands.
bool Number(IStorage& node, const char* name, std::uint32_t& out) {
  StorageValue value;
  if (yzo::Failed(node.GetValue(name, &value, nullptr))) return false;
  out = value.number;
  return true;
}

// The collection done directly: the same nodes, values and filters, no framework around it.
void WalkDirectly(refhost::SettingsStorage& storage, std::map<std::string, std::pair<GUID, std::string>>& map,
                  std::vector<std::string>& ids) {
  const std::uint32_t mode = refhost::SettingsStorage::kMode;
  refhost::Ref<IStorage> root, profiles;
  storage.Open(refhost::kComponentsRoot, &mode, 0, root.put());
  std::vector<char> buffer(64);
  // Reads the "profiles" child of whatever node it gets, so the same code serves the root and each
  // group.
  const auto collect = [&](IStorage& parent) {
    refhost::Ref<IStorage> list;
    parent.GetNode("profiles", list.put());
    bool more = true;
    for (std::uint32_t i = 0;; ++i) {
      const std::string name = ChildName(*list, i, buffer, more);
      if (!more) break;
      if (name == "Protection" || name == "Controls" || name == "Encryption") continue;
      refhost::Ref<IStorage> profile;
      list->GetNode(name.c_str(), profile.put());
      std::uint32_t persistent = 0, service = 0, flags = 0;
      if (!Number(*profile, "persistent", persistent) || persistent == 0) continue;
      // A missing ServiceId passes; only a present, nonzero one drops the profile.
      if (Number(*profile, "ServiceId", service) && service != 0) continue;
      // Tests one bit: flags of 2, 3 or 6 drop the profile, while 1, 4 or a missing value keep it.
      if (Number(*profile, "admflags", flags) && (flags & 2)) continue;
      StorageValue guid, type;
      profile->GetValue("component_guid", &guid, nullptr);
      profile->GetValue("type", &type, nullptr);
      map.emplace(name, std::make_pair(product::facade::component_info::HexStrToGuid(guid.text.view()),
                                       std::string(type.text.view())));
    }
  };
  root->GetNode("profiles", profiles.put());
  collect(*root);
  for (const char* group : {"Protection", "Controls", "Encryption"}) {
    refhost::Ref<IStorage> node;
    profiles->GetNode(group, node.put());
    collect(*node);
  }
  for (const char* named : {"ZUN", "RemovableDeviceEncryption", "FDE", "Bitlocker", "CloudControl"})
    map.emplace(named, std::make_pair(GUID{}, std::string()));
  // The map is ordered by name, so the ids come out sorted and without duplicates.
  for (const auto& entry : map) ids.push_back(entry.first);
}

bool ComponentList() {
  refhost::Host host;
  for (std::uint32_t level : {700u, 800u}) host.tracer().EnableLevel(level, false);
  // Must be set before the import table is resolved, since that call works on this root.
  g_root = refhost::legacy::Runtime::Root();
  if (yzo::Failed(varnel::RootOps().ResolveImportTable(g_root, 0, varnel::ImportTable(), 0))) return false;
  refhost::ComponentServices services;
  services.RegisterWith(host.locator());
  BuildTree(*services.storage);
  bool met = false;
  {
    // The inner block releases the factory and the provider before the services are unregistered
    // below. attach takes over the reference that Create returns instead of adding another.
    const auto factory = yzo::intrusive_ptr<yzo::IObjectFactory>::attach(
        yzo::GenericObject2Factory<product::facade::component_info::ComponentInfoProviderImpl>::Create());
    yzo::intrusive_ptr<product::facade::component_info::IComponentInfoProvider> provider;
    factory->CreateInstance(&host.locator(), product::facade::component_info::IComponentInfoProvider::iid,
                            provider.put_void());
    if (!provider) return false;
    std::size_t listed = 0, walked = 0;
    const auto [listUs, walkUs] = Compare(
        100,
        [&](long) {
          product::facade::component_info::ComponentIds ids;
          provider->GetComponentList(ids);
          listed = ids.size();
        },
        [&](long) {
          std::map<std::string, std::pair<GUID, std::string>> map;
          std::vector<std::string> ids;
          WalkDirectly(*services.storage, map, ids);
          walked = ids.size();
        });
    const double ratio = listUs / walkUs;
    // The expected count is 200 profiles, less the 20 with a ServiceId, plus the 5 fixed names:
    // 185.
    met = ratio <= 2.0 && listed == walked && listed == kProfiles - kProfiles / 10 + 5;
    std::printf(
        "GetComponentList over %u profiles (%zu components): %8.1f us; the tree walked directly %8.1f us; "
        "ratio %.2f (goal <= 2)%s\n",
        kProfiles, listed, listUs, walkUs, ratio, met ? "" : "  <- goal missed");
  }
  services.UnregisterFrom(host.locator());
  return met;
}

}  // namespace

bool FacadeServicesBenchmarks() {
  // Both results are taken before they are combined, so the component benchmark runs and prints
  // even when the device goal was missed.
  const bool devices = DeviceBurst();
  const bool components = ComponentList();
  return devices && components;
}

}  // namespace bench
