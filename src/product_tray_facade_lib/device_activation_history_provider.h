#pragma once
// product::facade::tray::DeviceActivationHistoryProvider: the emergency access containers
// activated on this computer, persisted in the host's history storage, so that a container can
// be activated only once.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "contracts/device_control.h"
#include "yzo/object.h"
#include "yzo/read_write_lock.h"

namespace product::facade::tray {

// The history storage of the section, through the host's class registry; the result of the first
// failing step, else 0 with storage set.
yzo::result_t OpenHistoryStorage(yzo::IServiceLocator* locator, const yzo::types::basic_string_t<char>& section,
                                 yzo::intrusive_ptr<IHistoryStorage>& storage);

class DeviceActivationHistoryProvider {
 public:
  static constexpr std::uint32_t kMaxRecords = 500;

  // Opens the "DeviceControl" storage and loads the history (nothing stored yet: empty), oldest
  // first; every failure throws.
  explicit DeviceActivationHistoryProvider(yzo::IServiceLocator* locator);

  // The process's one history: a container is activated once whichever facade activates it, and
  // every facade's activations are in the one list that is saved. Made from locator when no
  // facade holds it; every failure throws.
  static std::shared_ptr<DeviceActivationHistoryProvider> Shared(yzo::IServiceLocator* locator);
  DeviceActivationHistoryProvider(const DeviceActivationHistoryProvider&) = delete;
  DeviceActivationHistoryProvider& operator=(const DeviceActivationHistoryProvider&) = delete;

  // Under the exclusive hold: false when uuid (narrow) was activated before or is reserved by an
  // activation under way; otherwise reserves it and answers true. Two activations of one
  // container at the same moment thus cannot both pass.
  bool ReserveContainerUuid(std::string_view uuid);
  // Gives a reservation back (the activation did not happen).
  void DropReservation(std::string_view uuid) noexcept;

  // Appends {uuid, now}, drops the oldest record beyond 500 and saves the whole history; the
  // record stays in memory when the save fails, and the failure is returned.
  yzo::result_t AddContainerUuid(const yzo::types::basic_string_t<char16_t>& uuid);

  // A copy of the records, oldest first.
  DeviceActivationHistory Records();

 private:
  void Save();

  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::ReadWriteLock m_lock;
  yzo::intrusive_ptr<IHistoryStorage> m_storage;
  DeviceActivationHistory m_records;
  // Uuids of activations between their check and their record; guarded by m_lock.
  std::set<std::string, std::less<>> m_reserved;
};

}  // namespace product::facade::tray
