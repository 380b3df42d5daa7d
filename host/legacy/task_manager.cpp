#include "host/legacy/task_manager.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "contracts/varnel_abi.h"
#include "host/legacy/heap.h"
#include "host/legacy/legacy_text.h"
#include "host/legacy/records.h"
#include "host/legacy/runtime.h"

namespace refhost::legacy {

namespace {

using varnel::Failed;
using varnel::result_t;
namespace off = profile_offset;

constexpr result_t kNoSuchProfile = 0x8000d002;
constexpr result_t kInvalidState = 0x8000006a;
constexpr result_t kNotFound = 0x800000c5;
constexpr std::uint32_t kProfileExId = 0x160e00;
constexpr std::uint32_t kProfileBaseId = 0x160c00;
constexpr std::uint32_t kCfgId = 0x160a00;
constexpr std::uint32_t kCfgExId = 0x160b00;
constexpr std::uint32_t kStatisticsId = 0xf6000;
constexpr std::uint32_t kSettingsId = 0x220100;
constexpr std::uint32_t kFileEncryptionSettingsId = 0x94232afc;
constexpr std::uint32_t kOdsSettingsId = 0xbf7e5000;
constexpr std::uint32_t kAskParams = 0xFFFFFFFF;
// The cfg part of a profile record starts here; the nested configurations of a cCfgEx at 460.
constexpr std::uint32_t kCfgOffset = 84;
constexpr std::uint32_t kNestedConfigurations = 460;
constexpr std::uint32_t kCfgExSize = 472;

enum : std::uint32_t {
  kUnk = 0,
  kEnabledState = 0x10,
  kStopped = 0x94,
  kDisabled = 0xd0,
  kPaused = 0x100062,
  kStarting = 0x300021,
  kRunning = 0x300031,
  kPausing = 0x300052,
  kResuming = 0x300071,
  kStopping = 0x300084,
};

struct Vector {
  char* data;
  std::uint32_t used;
  std::uint32_t allocated;
};

cSerializable*& HolderAt(cSerializable* record, std::uint32_t offset) {
  return *reinterpret_cast<cSerializable**>(reinterpret_cast<char*>(record) + offset);
}

// Appends a slot of size bytes to a vector of plain words or holders; null when the heap fails.
char* AppendSlot(cSerializable* record, std::uint32_t offset, std::uint32_t size) {
  Vector& v = *reinterpret_cast<Vector*>(reinterpret_cast<char*>(record) + offset);
  if (v.used + size > v.allocated) {
    void* block = Heap::Process().Realloc(v.data, v.used + size);
    if (!block) return nullptr;
    v.data = static_cast<char*>(block);
    v.allocated = v.used + size;
  }
  char* slot = v.data + v.used;
  std::memset(slot, 0, size);
  v.used += size;
  return slot;
}

void SetTextAt(cSerializable* record, std::uint32_t offset, std::u16string_view text) {
  SetText(*reinterpret_cast<WideStrData*>(reinterpret_cast<char*>(record) + offset), text);
}

TaskManager* Manager(VarnelObject tm, Runtime*& runtime) {
  runtime = Runtime::Current();
  return runtime && tm == Runtime::TaskManagerObject() ? &runtime->taskManager() : nullptr;
}

#define LEGACY_TASK_MANAGER(tm) \
  Runtime* runtime = nullptr; \
  TaskManager* manager = Manager((tm), runtime); \
  if (!runtime) return kNoRuntime; \
  if (!manager) return varnel::kInvalidArgument

result_t __cdecl TmGetService(VarnelObject tm, std::uint32_t, std::uint32_t, const char* name, VarnelObject* out,
                              std::uint32_t) {
  LEGACY_TASK_MANAGER(tm);
  return manager->GetService(name, out);
}
result_t __cdecl TmExit(VarnelObject tm, std::uint32_t code) {
  LEGACY_TASK_MANAGER(tm);
  return manager->Exit(code);
}
result_t __cdecl TmGetProfileInfo(VarnelObject tm, const char* name, cSerializable* record) {
  LEGACY_TASK_MANAGER(tm);
  return manager->GetProfileInfo(name, record);
}
result_t __cdecl TmCreateProfile(VarnelObject tm, const char* templateName, cSerializable* profile, std::uint32_t,
                                 std::uint32_t) {
  LEGACY_TASK_MANAGER(tm);
  return manager->CreateProfile(templateName, profile);
}
result_t __cdecl TmGetDefaultSettings(VarnelObject tm, const char* name, std::uint32_t, std::uint32_t,
                                      cSerializable* settings) {
  LEGACY_TASK_MANAGER(tm);
  return manager->GetDefaultSettings(name, settings);
}
result_t __cdecl TmSetProfileSettings(VarnelObject tm, const char* name, const cSerializable* settings, std::uint32_t,
                                      std::uint32_t) {
  LEGACY_TASK_MANAGER(tm);
  return manager->SetProfileSettings(name, settings);
}
result_t __cdecl TmSendRequest(VarnelObject tm, VarnelObject target, std::uint32_t requestId, cSerializable* request) {
  LEGACY_TASK_MANAGER(tm);
  return manager->SendRequest(target, requestId, request);
}
result_t __cdecl TmReleaseService(VarnelObject tm, std::uint32_t, VarnelObject service) {
  LEGACY_TASK_MANAGER(tm);
  return manager->ReleaseService(service);
}
result_t __cdecl TmExchangeTaskParams(VarnelObject tm, std::uint32_t taskId, std::uint32_t selector,
                                      cSerializable* record) {
  LEGACY_TASK_MANAGER(tm);
  return manager->ExchangeTaskParams(taskId, selector, record);
}
result_t __cdecl TmEnableProfile(VarnelObject tm, const char* name, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  LEGACY_TASK_MANAGER(tm);
  return manager->EnableProfile(name, a, b, c);
}
result_t __cdecl TmSetProfileState(VarnelObject tm, const char* name, std::uint32_t request, std::uint32_t,
                                   std::uint32_t delay, std::uint32_t) {
  LEGACY_TASK_MANAGER(tm);
  return manager->SetProfileState(name, request, delay);
}

}  // namespace

const varnel::TaskManagerTable& TaskManager::Table() {
  static const varnel::TaskManagerTable table = [] {
    varnel::TaskManagerTable t{};
    t.GetService = &TmGetService;
    t.Exit = &TmExit;
    t.GetProfileInfo = &TmGetProfileInfo;
    t.CreateProfile = &TmCreateProfile;
    t.EnableProfile = &TmEnableProfile;
    t.GetDefaultSettings = &TmGetDefaultSettings;
    t.SetProfileSettings = &TmSetProfileSettings;
    t.SetProfileState = &TmSetProfileState;
    t.SendRequest = &TmSendRequest;
    t.ReleaseService = &TmReleaseService;
    t.ExchangeTaskParams = &TmExchangeTaskParams;
    return t;
  }();
  return table;
}

TaskManager::TaskManager(Runtime& runtime) : m_runtime(runtime) {
  AddDefaultProfiles();
  m_worker = std::thread([this] { Work(); });
}

TaskManager::~TaskManager() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_worker.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [name, profile] : m_profiles) DropProfile(profile);
  m_profiles.clear();
  for (auto& [id, record] : m_productRequests) Runtime::records().Destroy(record);
  m_productRequests.clear();
}

void TaskManager::DropProfile(Profile& profile) {
  Runtime::records().Destroy(profile.record);
  Runtime::records().Destroy(profile.statistics);
  Runtime::records().Destroy(profile.taskParams);
  profile.record = profile.statistics = profile.taskParams = nullptr;
}

const std::vector<std::string>& TaskManager::ComponentProfileNames() {
  static const std::vector<std::string> names = {
      "HipsTask",
      "BehaviorDetection",
      "ExploitPrevention",
      "RemediationEngine",
      "File_Monitoring",
      "Web_Monitoring",
      "Mail_Monitoring",
      "ids",
      "Firewall",
      "KeyboardAuthorization",
      "AMSI",
      "EntAppControl",
      "DeviceControl",
      "WebControl",
      "AdaptiveAnomaliesControl",
  };
  return names;
}

void TaskManager::AddComponentProfiles(std::uint32_t state, bool enabled) {
  for (const std::string& name : ComponentProfileNames()) AddProfile({name, u"component", state, enabled});
  AddProfile({"ZunInfoProvider", u"zun", state, enabled});
}

void TaskManager::AddDefaultProfiles() {
  AddProfile({"Product", u"product", kRunning});
  cSerializable* settings = nullptr;
  if (!Failed(Runtime::records().Create(kSettingsId, &settings))) {
    SetHeldRecord("Product", off::kCfgData, settings, false);
    Runtime::records().Destroy(settings);
  }
  AddProfile({"Protection", u"protection", kRunning});
  AddProfile({"Updater", u"updater", kStopped, true, 4, 2, u"Update", true}, "Product");
  AddProfile({"Scan_My_Computer", u"ods", kStopped, true, 0xFFFFFFFF, 0, {}, true}, "Product");
  AddProfile({"Scan_Objects", u"ods", kStopped, true, 0xFFFFFFFF, 0, {}, true}, "Product");
  cSerializable* scanSettings = nullptr;
  if (!Failed(Runtime::records().Create(kOdsSettingsId, &scanSettings))) {
    SetHeldRecord("Scan_Objects", off::kCfgData, scanSettings, false);
    Runtime::records().Destroy(scanSettings);
  }
  AddProfile({"AVService", u"avs", kRunning});
  cSerializable* statistics = nullptr;
  if (!Failed(Runtime::records().Create(kStatisticsId, &statistics))) {
    SetStatistics("AVService", statistics);
    Runtime::records().Destroy(statistics);
  }
  const ProfileDefinition tasks[] = {
      {"Rollback", u"rollback", kStopped, true, 4, 0, u"Rollback", true},
      {"Scan_Startup", u"ods", kStopped, true, 0xFFFFFFFF, 0, {}, true},
      {"IntegrityCheck", u"integrity_check", kStopped, true, 4, 0, u"Integrity check", true},
      {"Scan_Critical_Areas", u"ods", kStopped, true, 4, 1, u"Critical areas scan", true},
      {"Scan_Removable_Drive_E", u"ods", kStopped, true, 5, 0, {}, true},
      {"Scan_Custom_1", u"ods", kStopped, true, 5, 0, {}, true},
      {"Report_Cleanup", u"maintenance", kStopped, true, 0xFFFFFFFF, 0, {}, true},
  };
  for (const ProfileDefinition& task : tasks) AddProfile(task, "Product");
  // The profiles a runtime starts with announce nothing.
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Pending& pending : m_queue) Runtime::records().Destroy(pending.record);
  m_queue.clear();
}

void TaskManager::AddProfile(const ProfileDefinition& definition, const std::string& parent) {
  cSerializable* record = nullptr;
  if (Failed(Runtime::records().Create(kProfileExId, &record))) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  WordAt(record, off::kId) = m_nextId++;
  SetTextAt(record, off::kType, definition.type);
  std::u16string name(definition.name.begin(), definition.name.end());
  SetTextAt(record, off::kName, name);
  SetTextAt(record, off::kTitle, definition.title);
  WordAt(record, off::kKind) = definition.kind;
  WordAt(record, off::kState) = definition.enabled ? definition.state : kDisabled;
  WordAt(record, off::kEnabled) = definition.enabled ? 1 : 0;
  WordAt(record, off::kScheduleMode) = definition.scheduleMode;
  if (auto it = m_profiles.find(definition.name); it != m_profiles.end()) DropProfile(it->second);
  Profile& profile = m_profiles[definition.name];
  profile.record = record;
  profile.task = definition.task;
  if (!parent.empty() && parent != profile.parent) {
    if (auto old = m_profiles.find(profile.parent); !profile.parent.empty() && old != m_profiles.end())
      std::erase(old->second.children, definition.name);
    profile.parent = parent;
    if (auto it = m_profiles.find(parent); it != m_profiles.end()) it->second.children.push_back(definition.name);
  }
  QueueProfileMessage(kMsgProfileAdded, profile);
}

bool TaskManager::RemoveProfile(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return false;
  QueueProfileMessage(kMsgProfileRemoved, it->second);
  if (auto parent = m_profiles.find(it->second.parent); parent != m_profiles.end())
    std::erase(parent->second.children, name);
  DropProfile(it->second);
  m_profiles.erase(it);
  return true;
}

bool TaskManager::SetPolicy(const std::string& name, bool applied) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return false;
  if (it->second.policy != applied) {
    it->second.policy = applied;
    QueueProfileMessage(kMsgSettingsChanged, it->second);
  }
  return true;
}

result_t TaskManager::CopyWithSubProfiles(const Profile& profile, cSerializable** copy) {
  result_t r = Runtime::records().Copy(copy, profile.record);
  for (const std::string& name : profile.children) {
    if (Failed(r)) break;
    const auto child = m_profiles.find(name);
    if (child == m_profiles.end()) continue;
    cSerializable* sub = nullptr;
    r = CopyWithSubProfiles(child->second, &sub);
    char* slot = Failed(r) ? nullptr : AppendSlot(*copy, off::kSubProfiles, 4);
    if (!slot) {
      Runtime::records().Destroy(sub);
      if (!Failed(r)) r = varnel::kOutOfMemory;
      break;
    }
    std::memcpy(slot, &sub, 4);
  }
  if (Failed(r)) {
    Runtime::records().Destroy(*copy);
    *copy = nullptr;
  }
  return r;
}

result_t TaskManager::FillConfiguration(const Profile& profile, cSerializable* record) {
  // The configuration, with those of the parts and of an applied policy as its nested ones.
  std::vector<const cSerializable*> nestedSources;
  for (const std::string& name : profile.children)
    if (const auto child = m_profiles.find(name); child != m_profiles.end() && !child->second.task)
      nestedSources.push_back(
          reinterpret_cast<const cSerializable*>(reinterpret_cast<char*>(child->second.record) + kCfgOffset));
  const std::uint32_t count = static_cast<std::uint32_t>(nestedSources.size()) + (profile.policy ? 1 : 0);
  cSerializable* configuration = nullptr;
  result_t r = Runtime::records().Create(kCfgExId, &configuration);
  if (Failed(r)) return r;
  const auto* source = reinterpret_cast<const cSerializable*>(reinterpret_cast<char*>(profile.record) + kCfgOffset);
  r = AssignRecord(configuration, source);
  Vector& nested = *reinterpret_cast<Vector*>(reinterpret_cast<char*>(configuration) + kNestedConfigurations);
  // Built in place in a block of their final size: configurations are not moved once built.
  if (!Failed(r) && count) {
    nested.data = static_cast<char*>(Heap::Process().Alloc(count * kCfgExSize));
    if (!nested.data) r = varnel::kOutOfMemory;
    nested.allocated = nested.data ? count * kCfgExSize : 0;
  }
  for (std::uint32_t i = 0; !Failed(r) && i < count; ++i) {
    char* slot = nested.data + i * kCfgExSize;
    r = Runtime::records().Construct(kCfgExId, slot);
    if (Failed(r)) break;
    nested.used += kCfgExSize;
    // The policy's configuration is a default one.
    if (i < nestedSources.size()) r = AssignRecord(reinterpret_cast<cSerializable*>(slot), nestedSources[i]);
  }
  if (!Failed(r)) r = AssignRecord(record, configuration);
  Runtime::records().Destroy(configuration);
  return r;
}

void TaskManager::RemoveAllProfiles() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [name, profile] : m_profiles) DropProfile(profile);
  m_profiles.clear();
}

bool TaskManager::SetHeldRecord(const std::string& name, std::uint32_t offset, const cSerializable* record,
                                bool notify) {
  if (offset != off::kCfgData && offset != off::kProfileData) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end() || Failed(StoreHeld(it->second, offset, record))) return false;
  if (notify) QueueProfileMessage(kMsgSettingsChanged, it->second);
  return true;
}

result_t TaskManager::StoreHeld(Profile& profile, std::uint32_t offset, const cSerializable* record) {
  cSerializable*& held = HolderAt(profile.record, offset);
  if (held && (!record || SerIdOf(held) != SerIdOf(record))) {
    Runtime::records().Destroy(held);
    held = nullptr;
  }
  return record ? Runtime::records().Copy(&held, record) : 0;
}

VarnelObject TaskManager::AddService(const std::string& name, const void* ownTable) {
  const VarnelObject handle = m_runtime.CreateServiceObject(ownTable);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_services[name] = {handle, 0};
  return handle;
}

std::uint32_t TaskManager::ServicesInUse() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::uint32_t count = 0;
  for (const auto& [name, service] : m_services) count += service.inUse;
  return count;
}

std::vector<ProductRequest> TaskManager::ProductRequests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<ProductRequest> out;
  for (const auto& [id, record] : m_productRequests) out.push_back({id, record});
  return out;
}

bool TaskManager::SetStatistics(const std::string& name, const cSerializable* statistics) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end() || !statistics || !IsBasedOn(statistics, kStatisticsId)) return false;
  return !Failed(Runtime::records().Copy(&it->second.statistics, statistics));
}

bool TaskManager::SetStatisticsWord(const std::string& name, std::uint32_t offset, std::uint32_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end() || !it->second.statistics) return false;
  WordAt(it->second.statistics, offset) = value;
  return true;
}

void TaskManager::AddFileEncryptionProfile() {
  AddProfile({"FileEncryption", u"fle", kRunning});
  cSerializable* settings = nullptr;
  if (!Failed(Runtime::records().Create(kFileEncryptionSettingsId, &settings))) {
    SetHeldRecord("FileEncryption", off::kCfgData, settings, false);
    Runtime::records().Destroy(settings);
  }
}

bool TaskManager::SetSettingsWord(const std::string& name, std::uint32_t offset, std::uint32_t value, bool notify) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return false;
  cSerializable* settings = HolderAt(it->second.record, off::kCfgData);
  if (!settings) return false;
  WordAt(settings, offset) = value;
  if (notify) QueueProfileMessage(kMsgSettingsChanged, it->second);
  return true;
}

bool TaskManager::SetPasswordProtection(const PasswordProtection& protection, bool notify) {
  namespace pp = password_protection_offset;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find("Product");
  if (it == m_profiles.end()) return false;
  cSerializable* settings = HolderAt(it->second.record, off::kCfgData);
  if (!settings || !IsBasedOn(settings, kSettingsId)) return false;
  WordAt(settings, pp::kSwitch) = protection.enabled;
  WordAt(settings, pp::kState) = protection.state;
  for (std::uint32_t i = 0; i < 3; ++i) SetTextAt(settings, pp::kFirstText + i * pp::kTextStride, protection.texts[i]);
  if (notify) QueueProfileMessage(kMsgSettingsChanged, it->second);
  return true;
}

bool TaskManager::NotifySettingsChanged(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return false;
  QueueProfileMessage(kMsgSettingsChanged, it->second);
  return true;
}

std::uint32_t TaskManager::TaskParamsWord(std::uint32_t taskId, std::uint32_t offset) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [name, profile] : m_profiles)
    if (WordAt(profile.record, off::kId) == taskId && profile.taskParams) return WordAt(profile.taskParams, offset);
  return 0;
}

std::vector<ParamsExchange> TaskManager::ParamsExchanges() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_paramsExchanges;
}

std::uint32_t TaskManager::Word(const std::string& name, std::uint32_t offset) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  return it == m_profiles.end() ? 0 : WordAt(it->second.record, offset);
}

void TaskManager::SetWord(const std::string& name, std::uint32_t offset, std::uint32_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (const auto it = m_profiles.find(name); it != m_profiles.end()) WordAt(it->second.record, offset) = value;
}

std::vector<StateRequest> TaskManager::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

std::vector<EnableCall> TaskManager::EnableCalls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_enableCalls;
}

std::vector<std::uint32_t> TaskManager::ExitCodes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_exitCodes;
}

void TaskManager::QueueProfileMessage(std::uint32_t msgId, const Profile& profile) {
  cSerializable* copy = nullptr;
  if (Failed(CopyWithSubProfiles(profile, &copy))) return;
  m_queue.push_back({kProfileMessages, msgId, copy});
  m_changed.notify_all();
}

void TaskManager::SetState(Profile& profile, std::uint32_t state) {
  WordAt(profile.record, off::kState) = state;
  QueueProfileMessage(kMsgStateChanged, profile);
}

result_t TaskManager::ApplyRequest(Profile& profile, std::uint32_t request) {
  const std::uint32_t state = WordAt(profile.record, off::kState);
  switch (request) {
    case TASK_REQUEST_RUN:
    case TASK_REQUEST_RUN_FORCE_QZ:
      if (!WordAt(profile.record, off::kEnabled)) return kInvalidState;
      if (state == kRunning) return 0;
      SetState(profile, state == kPaused ? kResuming : kStarting);
      SetState(profile, kRunning);
      return 0;
    case TASK_REQUEST_PAUSE:
    case TASK_REQUEST_PAUSE_FORCE_QZ:
      if (state == kPaused) return 0;
      if (state != kRunning) return kInvalidState;
      SetState(profile, kPausing);
      SetState(profile, kPaused);
      return 0;
    case TASK_REQUEST_STOP:
    case TASK_REQUEST_STOP_FORCE_QZ:
      if (state != kRunning && state != kPaused && state != kStarting && state != kResuming) return 0;
      SetState(profile, kStopping);
      SetState(profile, kStopped);
      return 0;
    default: return varnel::kInvalidArgument;
  }
}

result_t TaskManager::Exit(std::uint32_t code) {
  if (const result_t failure = m_failures[Operation::kExit].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_exitCodes.push_back(code);
  m_queue.push_back({kProductMessages, kMsgProductStop, nullptr});
  m_changed.notify_all();
  return 0;
}

result_t TaskManager::GetProfileInfo(const char* name, cSerializable* record) {
  if (!name || !record) return varnel::kInvalidArgument;
  if (const result_t code = m_profileInfoFailures[name].Check()) return code;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return kNoSuchProfile;
  const Profile& profile = it->second;
  if (IsBasedOn(record, kProfileBaseId)) {
    if (profile.children.empty()) return AssignRecord(record, profile.record);
    cSerializable* whole = nullptr;
    result_t r = CopyWithSubProfiles(profile, &whole);
    if (!Failed(r)) r = AssignRecord(record, whole);
    Runtime::records().Destroy(whole);
    return r;
  }
  if (IsBasedOn(record, kCfgId)) return FillConfiguration(profile, record);
  // Other records come from what the profile keeps: its statistics or the records it holds.
  const std::uint32_t wanted = SerIdOf(record);
  const cSerializable* const sources[] = {profile.statistics, HolderAt(profile.record, off::kCfgData),
                                          HolderAt(profile.record, off::kProfileData)};
  for (const cSerializable* source : sources)
    if (source && IsBasedOn(source, wanted)) return AssignRecord(record, source);
  return varnel::kNoCommonPart;
}

result_t TaskManager::GetService(const char* name, VarnelObject* out) {
  if (!name || !out) return varnel::kInvalidArgument;
  *out = nullptr;
  if (const result_t failure = m_failures[Operation::kGetService].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_services.find(name);
  if (it == m_services.end()) return kNotFound;
  ++it->second.inUse;
  *out = it->second.handle;
  return 0;
}

result_t TaskManager::ReleaseService(VarnelObject service) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [name, entry] : m_services)
    if (entry.handle == service && entry.inUse) {
      --entry.inUse;
      return 0;
    }
  return varnel::kInvalidArgument;
}

result_t TaskManager::CreateProfile(const char* templateName, cSerializable* record) {
  if (!templateName || !record) return varnel::kInvalidArgument;
  if (!IsBasedOn(record, kProfileBaseId)) return varnel::kTypeMismatch;
  if (const result_t failure = m_failures[Operation::kCreateProfile].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(templateName);
  if (it == m_profiles.end()) return kNoSuchProfile;
  cSerializable* created = nullptr;
  result_t r = Runtime::records().Copy(&created, it->second.record);
  if (Failed(r)) {
    Runtime::records().Destroy(created);
    return r;
  }
  const std::uint32_t id = m_nextId++;
  const std::string name = std::string(templateName) + "_" + std::to_string(id);
  WordAt(created, off::kId) = id;
  SetTextAt(created, off::kName, std::u16string(name.begin(), name.end()));
  const std::u16string_view title =
      ViewOf(*reinterpret_cast<const WideStrData*>(reinterpret_cast<const char*>(record) + off::kTitle));
  if (!title.empty()) SetTextAt(created, off::kTitle, title);
  Profile& profile = m_profiles[name];
  profile.record = created;
  QueueProfileMessage(kMsgProfileAdded, profile);
  return AssignRecord(record, created);
}

result_t TaskManager::GetDefaultSettings(const char* name, cSerializable* settings) {
  if (!name || !settings) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kGetDefaultSettings].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return kNoSuchProfile;
  const cSerializable* held = HolderAt(it->second.record, off::kCfgData);
  cSerializable* defaults = nullptr;
  result_t r = Runtime::records().Create(SerIdOf(held ? held : settings), &defaults);
  if (Failed(r)) return r;
  r = AssignRecord(settings, defaults);
  Runtime::records().Destroy(defaults);
  return r;
}

result_t TaskManager::SetProfileSettings(const char* name, const cSerializable* settings) {
  if (!name || !settings) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kSetProfileSettings].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return kNoSuchProfile;
  const result_t r = StoreHeld(it->second, off::kCfgData, settings);
  if (Failed(r)) return r;
  QueueProfileMessage(kMsgSettingsChanged, it->second);
  return 0;
}

result_t TaskManager::SendRequest(VarnelObject target, std::uint32_t requestId, const cSerializable* request) {
  // Requests go to the product itself: there is no other target.
  if (target || !request) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kSendRequest].Check()) return failure;
  cSerializable* copy = nullptr;
  const result_t r = Runtime::records().Copy(&copy, request);
  if (Failed(r)) {
    Runtime::records().Destroy(copy);
    return r;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_productRequests.emplace_back(requestId, copy);
  return 0;
}

result_t TaskManager::ExchangeTaskParams(std::uint32_t taskId, std::uint32_t selector, cSerializable* record) {
  if (!record || (selector != 0 && selector != kAskParams)) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kExchangeTaskParams].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = std::find_if(m_profiles.begin(), m_profiles.end(),
                               [taskId](const auto& entry) { return WordAt(entry.second.record, off::kId) == taskId; });
  if (it == m_profiles.end()) return kNoSuchProfile;
  m_paramsExchanges.push_back({taskId, selector});
  cSerializable*& params = it->second.taskParams;
  if (selector == 0) {
    if (params && SerIdOf(params) != SerIdOf(record)) {
      Runtime::records().Destroy(params);
      params = nullptr;
    }
    return Runtime::records().Copy(&params, record);
  }
  return params ? AssignRecord(record, params) : 0;
}

result_t TaskManager::EnableProfile(const char* name, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  if (!name) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kEnableProfile].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_enableCalls.push_back({name, {a, b, c}});
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return kNoSuchProfile;
  Profile& profile = it->second;
  const bool enable = a != 0;
  if ((WordAt(profile.record, off::kEnabled) != 0) == enable) return 0;
  WordAt(profile.record, off::kEnabled) = enable ? 1 : 0;
  QueueProfileMessage(kMsgEnabledChanged, profile);
  const std::uint32_t state = WordAt(profile.record, off::kState);
  if (enable && state == kDisabled) SetState(profile, kEnabledState);
  if (!enable && state != kDisabled) SetState(profile, kDisabled);
  return 0;
}

result_t TaskManager::SetProfileState(const char* name, std::uint32_t request, std::uint32_t delay) {
  if (!name) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kSetProfileState].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.push_back({name, request, delay});
  const auto it = m_profiles.find(name);
  if (it == m_profiles.end()) return kNoSuchProfile;
  if (delay == 0) return ApplyRequest(it->second, request);
  m_delayed.push_back({::GetTickCount64() + delay * 1000ull, name, request});
  m_changed.notify_all();
  return 0;
}

void TaskManager::RunDelayedRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Delayed& delayed : m_delayed) delayed.due = 0;
  m_changed.notify_all();
}

void TaskManager::WaitIdle() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] {
    const bool due = std::any_of(m_delayed.begin(), m_delayed.end(), [](const Delayed& d) { return d.due == 0; });
    return m_queue.empty() && !m_sending && !due;
  });
}

void TaskManager::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // Requests that fell due go first; their messages join the queue.
    const unsigned long long now = ::GetTickCount64();
    for (auto it = m_delayed.begin(); it != m_delayed.end();) {
      if (it->due > now) {
        ++it;
        continue;
      }
      if (const auto profile = m_profiles.find(it->profile); profile != m_profiles.end())
        ApplyRequest(profile->second, it->request);
      it = m_delayed.erase(it);
    }
    if (!m_queue.empty()) {
      const Pending pending = m_queue.front();
      m_queue.pop_front();
      m_sending = true;
      lock.unlock();
      m_runtime.Send(Runtime::TaskManagerObject(), pending.msgClass, pending.msgId, nullptr, pending.record,
                     pending.record ? varnel::kSerializableSize : 0);
      Runtime::records().Destroy(pending.record);
      lock.lock();
      m_sending = false;
      m_changed.notify_all();
      continue;
    }
    if (m_stopping) return;
    unsigned long long next = ~0ull;
    for (const Delayed& d : m_delayed) next = std::min(next, d.due);
    if (next == ~0ull)
      m_changed.wait(lock);
    else
      m_changed.wait_for(lock, std::chrono::milliseconds(next > now ? next - now : 0));
  }
}

}  // namespace refhost::legacy
