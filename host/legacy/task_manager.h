#pragma once
// The reference runtime's task manager: the product's profiles with their states, settings and
// statistics. GetProfileInfo fills the caller's record from the profile's record in the form of
// the caller's type; state requests and enabling change the profile and send the profile
// messages (class 0xc5f5a72e, the profile record as buffer) that the product sends, in order, on
// the task manager's own thread; delayed requests are carried out by that thread when due.
//
// Message ids: 0x1000 state changed, 0x1002 profile added, 0x1003 profile removed, 0x1004
// enabled or disabled, 0x1005 settings changed. Exit sends the product-stop message (class
// 0x2937151d, id 0xcde441e7).
//
// A profile's sub-profiles are its children, as of now whenever the profile is read or sent: a
// part of the profile (the components of "Protection") also has its configuration among the
// profile's nested configurations; a task (the children of "Product") does not. A policy applied
// to a profile adds one nested configuration, the policy's.
//
// It also keeps the legacy service objects that GetService hands out by name (none unless added),
// the requests sent to the product, and the parameters exchanged with each task (a task is named
// by its profile's id). Profiles made from a template are named "<template>_<id>".
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contracts/varnel_abi.h"
#include "host/framework/failure_injection.h"

namespace refhost::legacy {

class Runtime;

constexpr std::uint32_t kProfileMessages = 0xc5f5a72e;
constexpr std::uint32_t kMsgStateChanged = 0x1000;
constexpr std::uint32_t kMsgProfileAdded = 0x1002;
constexpr std::uint32_t kMsgProfileRemoved = 0x1003;
constexpr std::uint32_t kMsgEnabledChanged = 0x1004;
constexpr std::uint32_t kMsgSettingsChanged = 0x1005;
constexpr std::uint32_t kProductMessages = 0x2937151d;
constexpr std::uint32_t kMsgProductStop = 0xcde441e7;

// Offsets of the profile record (a cProfileEx) that the task manager keeps per profile.
namespace profile_offset {
constexpr std::uint32_t kId = 8, kType = 12, kName = 24, kTitle = 36, kKind = 48, kFlag1 = 52, kFlag2 = 56, kCode = 64,
                        kState = 68, kCfgFlags = 124, kEnabled = 128, kCfgData = 144, kScheduleMode = 156,
                        kProfileData = 520, kSubProfiles = 584;
}

// Offsets of the password protection settings inside the "Product" profile's settings (a
// cBLSettings holding a cPasswordProtectionSettings at 408).
namespace password_protection_offset {
constexpr std::uint32_t kSwitch = 416, kState = 420, kFirstText = 424, kTextStride = 12;
}

// Offsets of the on-demand scan run-time parameters (a cODSRuntimeParams).
namespace runtime_params_offset {
constexpr std::uint32_t kEnabled = 8, kMode = 12;
}

// Offsets of the anti-malware statistics record (a cAVSStatistics) a profile hands out.
// Offsets of the file-encryption settings record (0x94232afc): the words of the archive window.
namespace file_encryption_offset {
constexpr std::uint32_t kArchiveSettings = 172, kFlagsSwitch = 176, kFlags[3] = {180, 184, 188};
}

namespace statistics_offset {
constexpr std::uint32_t kBasesState = 40;
}

struct ProfileDefinition {
  std::string name;
  std::u16string type;
  std::uint32_t state = 0x94;  // stopped
  bool enabled = true;
  std::uint32_t kind = 0xFFFFFFFF;
  std::uint32_t scheduleMode = 0;
  std::u16string title;
  // As a sub-profile: a task of its parent rather than a part of it.
  bool task = false;
};

// The tasks of "Product" in a new runtime, in their order: one of each kind the tray sorts. All are
// stopped; "Updater" is scheduled (mode 2), "Scan_Critical_Areas" too (mode 1).
//   Updater                  updater          kind 4   Scan_My_Computer     ods    (no kind)
//   Scan_Objects             ods  (no kind)            Rollback             rollback  kind 4
//   Scan_Startup             ods  (no kind)            IntegrityCheck       integrity_check  kind 4
//   Scan_Critical_Areas      ods  kind 4               Scan_Removable_Drive_E  ods  kind 5
//   Scan_Custom_1            ods  kind 5               Report_Cleanup       maintenance (no kind)
inline constexpr const char* kDefaultProductTasks[] = {
    "Updater",        "Scan_My_Computer",    "Scan_Objects",           "Rollback",      "Scan_Startup",
    "IntegrityCheck", "Scan_Critical_Areas", "Scan_Removable_Drive_E", "Scan_Custom_1", "Report_Cleanup"};

// The password protection settings of the "Product" profile: on only with the switch set and
// all three texts given.
struct PasswordProtection {
  std::uint32_t enabled = 0;
  std::uint32_t state = 0x8000283f;
  std::u16string texts[3] = {u"", u"", u"QOAdmin"};
};

struct ParamsExchange {
  std::uint32_t taskId;
  std::uint32_t selector;
};

struct StateRequest {
  std::string profile;
  std::uint32_t request;
  std::uint32_t delay;
};

struct ProductRequest {
  std::uint32_t requestId;
  const cSerializable* record;  // the task manager's copy
};

struct EnableCall {
  std::string profile;
  std::uint32_t words[3];
};

class TaskManager {
 public:
  explicit TaskManager(Runtime& runtime);
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;
  // Sends what is queued, then stops its thread; delayed requests not yet due are dropped.
  ~TaskManager();

  static const varnel::TaskManagerTable& Table();

  // The product's profiles as a new runtime starts with them: "Product" (its settings, a
  // cBLSettings, held by its configuration), "Protection", "Updater", "Scan_My_Computer",
  // "Scan_Objects" (the template of on-demand scans, holding a cODSSettings) and "AVService"
  // (with anti-malware statistics); then the rest of the tasks of "Product", of which
  // "Updater" and the two scans are tasks too (kDefaultProductTasks, in order).
  void AddDefaultProfiles();
  // The product's protection and control components as profiles of the given state and switch,
  // in the product's order: "HipsTask" .. "AdaptiveAnomaliesControl" (15 names), and the cloud
  // reputation service's profile "ZunInfoProvider"; each sends 0x1002.
  static const std::vector<std::string>& ComponentProfileNames();
  // The file-encryption component: the profile "FileEncryption" whose configuration holds its
  // settings (a cFileEncryptionSettings, 0x94232afc, with its defaults); sends 0x1002.
  void AddFileEncryptionProfile();
  void AddComponentProfiles(std::uint32_t state, bool enabled);
  // Adds (or replaces) a profile and sends 0x1002; a parent name makes it a sub-profile, and a
  // replaced profile without one keeps its place.
  void AddProfile(const ProfileDefinition& definition, const std::string& parent = {});
  // Removes a profile and sends 0x1003.
  bool RemoveProfile(const std::string& name);
  // Applies a policy to the profile or takes it away; sends 0x1005 when that changed.
  bool SetPolicy(const std::string& name, bool applied);
  // Forgets every profile without sending anything.
  void RemoveAllProfiles();
  // Copies record into the profile's holder at offset (kCfgData or kProfileData); with notify,
  // sends 0x1005.
  bool SetHeldRecord(const std::string& name, std::uint32_t offset, const cSerializable* record, bool notify);
  // Writes the password protection settings into the "Product" profile's settings; with
  // notify, sends 0x1005 for "Product". False when the profile holds no settings record.
  bool SetPasswordProtection(const PasswordProtection& protection, bool notify);
  // Sends 0x1005 for the profile, its settings unchanged.
  bool NotifySettingsChanged(const std::string& name);
  // A word of the parameters last handed to the task (a profile's id); 0 when it has none.
  std::uint32_t TaskParamsWord(std::uint32_t taskId, std::uint32_t offset) const;
  // Every ExchangeTaskParams call that reached a task, oldest first.
  std::vector<ParamsExchange> ParamsExchanges() const;
  // The anti-malware statistics handed out for the profile (a record based on cAVSStatistics).
  bool SetStatistics(const std::string& name, const cSerializable* statistics);
  // A word of the statistics record the profile hands out; false when it has none.
  bool SetStatisticsWord(const std::string& name, std::uint32_t offset, std::uint32_t value);
  // A word of the settings record the profile's configuration holds (a cBLSettings for
  // "Product"); with notify, sends 0x1005. False when the profile holds no settings record.
  bool SetSettingsWord(const std::string& name, std::uint32_t offset, std::uint32_t value, bool notify);
  // A word of the profile's record; 0 for an unknown profile.
  std::uint32_t Word(const std::string& name, std::uint32_t offset) const;
  void SetWord(const std::string& name, std::uint32_t offset, std::uint32_t value);

  // A legacy service object of that name, with the given own table (its operations).
  VarnelObject AddService(const std::string& name, const void* ownTable);
  // The services handed out and not released.
  std::uint32_t ServicesInUse() const;
  // The requests sent to the product, oldest first; the records live as long as the task manager.
  std::vector<ProductRequest> ProductRequests() const;

  // GetProfileInfo per profile name: a failing call answers the code (a legacy result) and fills
  // nothing.
  FailurePoints<std::string>& profileInfoFailures() noexcept { return m_profileInfoFailures; }
  // Further operations whose calls can fail: a failing call answers the code (a legacy result)
  // and does nothing.
  enum class Operation {
    kGetService,
    kSetProfileState,
    kExit,
    kCreateProfile,
    kGetDefaultSettings,
    kSetProfileSettings,
    kSendRequest,
    kExchangeTaskParams,
    kEnableProfile
  };
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  std::vector<StateRequest> Requests() const;
  std::vector<EnableCall> EnableCalls() const;
  std::vector<std::uint32_t> ExitCodes() const;
  // Carries out the delayed requests now, as if they were due.
  void RunDelayedRequests();
  // Returns once every message queued so far has been delivered.
  void WaitIdle();

  // The table's operations.
  varnel::result_t GetService(const char* name, VarnelObject* out);
  varnel::result_t Exit(std::uint32_t code);
  varnel::result_t GetProfileInfo(const char* name, cSerializable* record);
  // A new profile copied from the template, named "<template>_<id>", titled by record's title
  // when it has one; record then becomes the new profile.
  varnel::result_t CreateProfile(const char* templateName, cSerializable* record);
  // settings gets the defaults of the profile's settings record (of settings' own type when the
  // profile holds none).
  varnel::result_t GetDefaultSettings(const char* name, cSerializable* settings);
  // Stores a copy of settings as the profile's settings and sends 0x1005.
  varnel::result_t SetProfileSettings(const char* name, const cSerializable* settings);
  varnel::result_t SendRequest(VarnelObject target, std::uint32_t requestId, const cSerializable* request);
  varnel::result_t ReleaseService(VarnelObject service);
  // Selector 0 stores a copy of record as the task's parameters, 0xFFFFFFFF fills record from
  // them (a task without parameters leaves record as it is).
  varnel::result_t ExchangeTaskParams(std::uint32_t taskId, std::uint32_t selector, cSerializable* record);
  varnel::result_t EnableProfile(const char* name, std::uint32_t a, std::uint32_t b, std::uint32_t c);
  varnel::result_t SetProfileState(const char* name, std::uint32_t request, std::uint32_t delay);

 private:
  struct Profile {
    cSerializable* record = nullptr;  // a runtime cProfileEx
    cSerializable* statistics = nullptr;
    cSerializable* taskParams = nullptr;
    std::string parent;
    std::vector<std::string> children;  // in the order they were added
    bool task = false;
    bool policy = false;
  };
  struct Service {
    VarnelObject handle;
    std::uint32_t inUse = 0;
  };
  struct Pending {
    std::uint32_t msgClass;
    std::uint32_t msgId;
    cSerializable* record;  // owned copy, or null
  };
  struct Delayed {
    unsigned long long due;
    std::string profile;
    std::uint32_t request;
  };

  // With m_mutex held.
  // A new copy of the profile's record whose sub-profiles are copies of its children as they
  // are now (the kept record lists none); null with the failure.
  varnel::result_t CopyWithSubProfiles(const Profile& profile, cSerializable** copy);
  varnel::result_t FillConfiguration(const Profile& profile, cSerializable* record);
  void QueueProfileMessage(std::uint32_t msgId, const Profile& profile);
  void SetState(Profile& profile, std::uint32_t state);
  varnel::result_t ApplyRequest(Profile& profile, std::uint32_t request);
  void DropProfile(Profile& profile);
  varnel::result_t StoreHeld(Profile& profile, std::uint32_t offset, const cSerializable* record);
  void Work();

  Runtime& m_runtime;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, Profile> m_profiles;
  std::deque<Pending> m_queue;
  bool m_sending = false;
  std::vector<Delayed> m_delayed;
  std::vector<StateRequest> m_requests;
  std::vector<EnableCall> m_enableCalls;
  std::map<std::string, Service> m_services;
  FailurePoints<std::string> m_profileInfoFailures;
  FailurePoints<Operation> m_failures;
  std::vector<ParamsExchange> m_paramsExchanges;
  std::vector<std::pair<std::uint32_t, cSerializable*>> m_productRequests;
  std::vector<std::uint32_t> m_exitCodes;
  std::uint32_t m_nextId = 1;
  bool m_stopping = false;
  std::thread m_worker;
};

}  // namespace refhost::legacy
