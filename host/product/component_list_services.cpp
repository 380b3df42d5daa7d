/*
 * Answers queries about features, the system record, cloud flags and zun usage from values that
 * setters can change, and passes state changes on to subscribers. The query methods check their
 * arguments first, then a forced failure, and take the lock only to read. ComponentServices
 * creates one of each service and enters them in a locator by interface id. It holds a reference
 * to each, so the same objects can be adjusted through its members while they are registered.
 */
#include "host/product/component_list_services.h"

#include <algorithm>

namespace refhost {

void FeatureInstallationChecker::SetInstalled(std::uint32_t feature, bool installed) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_installed[feature] = installed;
}

yzo::result_t FeatureInstallationChecker::IsFeatureInstalled(std::uint32_t feature, bool* installed) {
  if (!installed) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // find, unlike operator[], adds no entry for an unknown feature. With the initial map, feature 9
  // gives true and feature 10 gives false, both with eOk.
  const auto found = m_installed.find(feature);
  *installed = found != m_installed.end() && found->second;
  return yzo::eOk;
}

void SystemInformation::SetWord(std::uint32_t index, std::uint32_t value) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_record.words[index] = value;
}

yzo::result_t SystemInformation::GetSystemRecord(product::SystemRecord* record) {
  if (!record) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  // The record is copied whole under the lock, so a SetWord on another thread cannot change it
  // halfway through.
  const std::lock_guard<std::mutex> lock(m_mutex);
  *record = m_record;
  return yzo::eOk;
}

void CloudControlFlags::SetFlags(std::uint32_t flags) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_flags = flags;
}

yzo::result_t CloudControlFlags::GetFlags(std::uint32_t* flags) {
  if (!flags) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  *flags = m_flags;
  return yzo::eOk;
}

void ZunUsageState::SetEnabled(bool enabled) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_enabled = enabled;
}

yzo::result_t ZunUsageState::IsZunEnabled(std::uint32_t reserved) {
  if (reserved != 0) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // The state is the result code: eOk when enabled, eFalse when not. A caller that only looks for
  // errors would miss the difference.
  return m_enabled ? yzo::eOk : yzo::eFalse;
}

std::vector<yzo::result_t> ZunAccessStateEvents::Announce(std::uint32_t state) {
  std::vector<Ref<product::zun::IZunAccessStateEvents>> subscribers;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The calls below run on a copy without the lock, so a subscriber may subscribe or unsubscribe
    // from OnStateChanged; std::mutex is not recursive and would deadlock. The copy also holds
    // references: if A removes B during the loop, B is still called and two answers come back.
    subscribers = m_subscribers;
  }
  std::vector<yzo::result_t> answers;
  for (const auto& subscriber : subscribers) answers.push_back(subscriber->OnStateChanged(state));
  return answers;
}

std::size_t ZunAccessStateEvents::Subscribers() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_subscribers.size();
}

Ref<product::zun::IZunAccessStateEvents> ZunAccessStateEvents::LastSubscriber() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_subscribers.empty() ? nullptr : m_subscribers.back();
}

yzo::result_t ZunAccessStateEvents::Subscribe(product::zun::IZunAccessStateEvents* subscriber) {
  if (!subscriber) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kSubscribe].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Duplicates are kept: a subscriber added twice is called twice per Announce and needs two
  // Unsubscribe calls.
  m_subscribers.emplace_back(subscriber);
  return yzo::eOk;
}

yzo::result_t ZunAccessStateEvents::Unsubscribe(product::zun::IZunAccessStateEvents* subscriber) {
  if (const yzo::result_t code = m_failures[Operation::kUnsubscribe].Check()) return code;
  // Declared outside the locked block so that the reference is dropped after the mutex is free; if
  // it is the last one, the subscriber's cleanup can call back here without deadlock.
  Ref<product::zun::IZunAccessStateEvents> released;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                    [&](const auto& held) { return held.get() == subscriber; });
    // A null subscriber ends here too, since Subscribe stores no null.
    if (found == m_subscribers.end()) return yzo::eNotFound;
    released = std::move(*found);
    m_subscribers.erase(found);
  }
  return yzo::eOk;
}

ComponentServices::ComponentServices()
    : storage(Make<SettingsStorage>()),
      encryption(Make<EncryptionStatusProvider>()),
      features(Make<FeatureInstallationChecker>()),
      system(Make<SystemInformation>()),
      cloudControl(Make<CloudControlFlags>()),
      zunUsage(Make<ZunUsageState>()),
      zunAccess(Make<ZunAccessStateEvents>()) {}

// Each iid goes with a pointer cast to that same interface, and the two must be changed together.
// A service added here also needs its iid in UnregisterFrom, or its entry would stay behind.
void ComponentServices::RegisterWith(ServiceLocator& locator) const {
  locator.Register(product::settings::ISettingsStorageService::iid,
                   static_cast<product::settings::ISettingsStorageService*>(storage.get()));
  locator.Register(product::encryption_common::IEncryptionStatusProvider::iid,
                   static_cast<product::encryption_common::IEncryptionStatusProvider*>(encryption.get()));
  locator.Register(product::IFeatureInstallationChecker::iid,
                   static_cast<product::IFeatureInstallationChecker*>(features.get()));
  locator.Register(product::ISystemInformation::iid, static_cast<product::ISystemInformation*>(system.get()));
  locator.Register(product::ICloudControlFlags::iid, static_cast<product::ICloudControlFlags*>(cloudControl.get()));
  locator.Register(product::zun::IZunUsageState::iid, static_cast<product::zun::IZunUsageState*>(zunUsage.get()));
  locator.Register(product::zun::IZunAccessStateEventsSubscription::iid,
                   static_cast<product::zun::IZunAccessStateEventsSubscription*>(zunAccess.get()));
}

void ComponentServices::UnregisterFrom(ServiceLocator& locator) const {
  // These are the same seven iids as in RegisterWith. Only the locator entries are removed; the
  // services themselves live on through the Ref members.
  for (const yzo::iid_t iid :
       {product::settings::ISettingsStorageService::iid, product::encryption_common::IEncryptionStatusProvider::iid,
        product::IFeatureInstallationChecker::iid, product::ISystemInformation::iid, product::ICloudControlFlags::iid,
        product::zun::IZunUsageState::iid, product::zun::IZunAccessStateEventsSubscription::iid})
    locator.Unregister(iid);
}

}  // namespace refhost
