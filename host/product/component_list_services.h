#pragma once
// The product services behind the component list and statuses, made and registered together:
// the settings storage with its component profiles, the encryption status provider, the feature
// installation checker, the system information, the cloud-control flags, whether the reputation
// network is in use, and the reputation network's access state events. Each call can fail.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "contracts/components.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/framework/host_settings_storage.h"
#include "host/framework/service_locator.h"
#include "host/product/encryption_status_provider.h"

namespace refhost {

// Features 9 and 13 are installed unless a test says otherwise.
class FeatureInstallationChecker final : public HostObject<product::IFeatureInstallationChecker> {
 public:
  void SetInstalled(std::uint32_t feature, bool installed);
  FailurePoint& failures() noexcept { return m_failures; }
  yzo::result_t IsFeatureInstalled(std::uint32_t feature, bool* installed) override;

 private:
  ~FeatureInstallationChecker() override = default;
  std::mutex m_mutex;
  std::map<std::uint32_t, bool> m_installed{{9, true}, {13, true}};
  FailurePoint m_failures;
};

// A Windows 10 workstation's record: word 1 is 10, word 7 is 0.
class SystemInformation final : public HostObject<product::ISystemInformation> {
 public:
  void SetWord(std::uint32_t index, std::uint32_t value);
  FailurePoint& failures() noexcept { return m_failures; }
  yzo::result_t GetSystemRecord(product::SystemRecord* record) override;

 private:
  ~SystemInformation() override = default;
  std::mutex m_mutex;
  product::SystemRecord m_record{{6, 10, 0, 19045, 1, 0, 0, 0, 0}};
  FailurePoint m_failures;
};

// Licensed (bit 1) unless a test says otherwise.
class CloudControlFlags final : public HostObject<product::ICloudControlFlags> {
 public:
  void SetFlags(std::uint32_t flags);
  FailurePoint& failures() noexcept { return m_failures; }
  yzo::result_t GetFlags(std::uint32_t* flags) override;

 private:
  ~CloudControlFlags() override = default;
  std::mutex m_mutex;
  std::uint32_t m_flags = 2;
  FailurePoint m_failures;
};

// In use unless a test says otherwise.
class ZunUsageState final : public HostObject<product::zun::IZunUsageState> {
 public:
  void SetEnabled(bool enabled);
  FailurePoint& failures() noexcept { return m_failures; }
  yzo::result_t IsZunEnabled(std::uint32_t reserved) override;

 private:
  ~ZunUsageState() override = default;
  std::mutex m_mutex;
  bool m_enabled = true;
  FailurePoint m_failures;
};

// Holds its subscribers; Announce calls each with a state, as the reputation service does on its
// own thread (here the caller's).
class ZunAccessStateEvents final : public HostObject<product::zun::IZunAccessStateEventsSubscription> {
 public:
  enum class Operation { kSubscribe, kUnsubscribe };
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // The subscribers' answers, in subscription order.
  std::vector<yzo::result_t> Announce(std::uint32_t state);
  std::size_t Subscribers() const;
  // The latest subscriber held now, or null (a test keeps it to play a late event).
  Ref<product::zun::IZunAccessStateEvents> LastSubscriber() const;

  yzo::result_t Subscribe(product::zun::IZunAccessStateEvents* subscriber) override;
  yzo::result_t Unsubscribe(product::zun::IZunAccessStateEvents* subscriber) override;

 private:
  ~ZunAccessStateEvents() override = default;
  mutable std::mutex m_mutex;
  std::vector<Ref<product::zun::IZunAccessStateEvents>> m_subscribers;
  FailurePoints<Operation> m_failures;
};

struct ComponentServices {
  ComponentServices();
  void RegisterWith(ServiceLocator& locator) const;
  void UnregisterFrom(ServiceLocator& locator) const;

  Ref<SettingsStorage> storage;
  Ref<EncryptionStatusProvider> encryption;
  Ref<FeatureInstallationChecker> features;
  Ref<SystemInformation> system;
  Ref<CloudControlFlags> cloudControl;
  Ref<ZunUsageState> zunUsage;
  Ref<ZunAccessStateEvents> zunAccess;
};

}  // namespace refhost
