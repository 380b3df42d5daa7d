/*
 * Keeps the activated containers' uuids in memory and writes the whole list to the storage after
 * each addition. An activation first calls ReserveContainerUuid, then either AddContainerUuid,
 * which turns the reservation into a record, or DropReservation, which gives it up. Shared hands
 * its callers one instance, so m_lock, m_records and m_reserved cover them together.
 * OpenHistoryStorage reports failures as results, the constructor throws them, and
 * AddContainerUuid turns exceptions back into a result.
 */
#include "product_tray_facade_lib/device_activation_history_provider.h"

#include <algorithm>

#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/sync.h"
#include "yzo/text.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "device_activation_history_provider";
constexpr char kSection[] = "DeviceControl";
constexpr char kKey[] = "DeviceActivationHistoryData";
constexpr char kAddContainerUuid[] = "product::facade::tray::DeviceActivationHistoryProvider::AddContainerUuid: ";

// Joins the halves into one comparable number: high 1 and low 0 give 4294967296, just above high 0
// and low 0xFFFFFFFF. The cast must come before the shift, as shifting a 32-bit value by 32 is
// undefined.
std::uint64_t Ticks(const FILETIME& time) noexcept {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Results of Load that mean an empty history to the constructor rather than a failure.
bool NothingStored(yzo::result_t r) noexcept { return r == yzo::eNotFound || r == 0x80010102 || r == 0x80010103; }

}  // namespace

yzo::result_t OpenHistoryStorage(yzo::IServiceLocator* locator, const yzo::types::basic_string_t<char>& section,
                                 yzo::intrusive_ptr<IHistoryStorage>& storage) {
  if (!locator) return yzo::eInvalidArgument;
  yzo::intrusive_ptr<yzo::IObjectFactory> factory;
  {
    yzo::intrusive_ptr<IClassRegistry> registry;
    yzo::result_t r = locator->GetInterface(IClassRegistry::iid, 0, registry.put_void());
    // Here and in the steps below, a success that brings no object is reported as eNoInterface, so
    // the next step never uses a null pointer.
    if (yzo::Failed(r) || !registry) return yzo::Failed(r) ? r : yzo::eNoInterface;
    r = registry->GetClassFactory(kHistoryStorageClsid, factory.put());
    if (yzo::Failed(r) || !factory) return yzo::Failed(r) ? r : yzo::eNoInterface;
  }
  yzo::intrusive_ptr<IHistoryStorageObject> object;
  yzo::result_t r = factory->CreateInstance(locator, IHistoryStorageObject::iid, object.put_void());
  factory.reset();
  if (yzo::Failed(r) || !object) return yzo::Failed(r) ? r : yzo::eNoInterface;
  yzo::intrusive_ptr<yzo::IObject> backend;
  r = locator->GetInterface(kHistoryStorageBackendIid, 0, backend.put_void());
  if (yzo::Failed(r) || !backend) return yzo::Failed(r) ? r : yzo::eNoInterface;
  r = object->Open(section, backend.get());
  if (yzo::Failed(r)) return r;
  yzo::intrusive_ptr<IHistoryStorage> opened = yzo::QueryAs<IHistoryStorage>(object.get());
  if (!opened) return yzo::eNoInterface;
  // The output is set only once every step has succeeded; on a failure the caller's pointer keeps
  // what it held.
  storage = std::move(opened);
  return yzo::eOk;
}

DeviceActivationHistoryProvider::DeviceActivationHistoryProvider(yzo::IServiceLocator* locator)
    : m_locator(locator), m_tracer(yzo::GetInterface<yzo::ITracer>(locator)), m_lock(kSource, 27) {
  YZO_CHECK_RESULT_AT(kSource, 28, OpenHistoryStorage(locator, kSection, m_storage));
  const yzo::result_t loaded = m_storage->Load(&m_records, kDeviceActivationHistoryTypeId, kKey);
  if (yzo::Failed(loaded) && !NothingStored(loaded)) yzo::ThrowCheckResultFailed(kSource, 35, loaded);
  // Puts the oldest record at index 0, the one AddContainerUuid drops when the list is full.
  std::sort(m_records.begin(), m_records.end(), [](const DeviceActivationRecord& a, const DeviceActivationRecord& b) {
    return Ticks(a.activationTime) < Ticks(b.activationTime);
  });
}

std::shared_ptr<DeviceActivationHistoryProvider> DeviceActivationHistoryProvider::Shared(
    yzo::IServiceLocator* locator) {
  // Held by the facades alone: the last one's release lets it go, and the next facade loads the
  // stored history again.
  static yzo::CriticalSection lock;
  static std::weak_ptr<DeviceActivationHistoryProvider> shared;
  // Held while the provider is made, so two first callers cannot load two histories. If the
  // constructor throws, shared stays as it was and the next call tries again.
  const yzo::CriticalSectionGuard guard(lock);
  if (auto alive = shared.lock()) return alive;
  auto made = std::make_shared<DeviceActivationHistoryProvider>(locator);
  shared = made;
  return made;
}

bool DeviceActivationHistoryProvider::ReserveContainerUuid(std::string_view uuid) {
  const yzo::ReadWriteLock::ExclusiveGuard hold(m_lock);
  for (const DeviceActivationRecord& record : m_records)
    if (record.uuid.view() == uuid) return false;
  // A uuid already in the set is not inserted again, and second is then false: another activation
  // holds it.
  return m_reserved.emplace(uuid).second;
}

void DeviceActivationHistoryProvider::DropReservation(std::string_view uuid) noexcept {
  try {
    const yzo::ReadWriteLock::ExclusiveGuard hold(m_lock);
    if (const auto it = m_reserved.find(uuid); it != m_reserved.end()) m_reserved.erase(it);
  } catch (...) {
    // A lock that cannot be taken any more keeps the container refused, which is the safe side.
  }
}

yzo::result_t DeviceActivationHistoryProvider::AddContainerUuid(const yzo::types::basic_string_t<char16_t>& uuid) {
  return yzo::CallWithBoundary(m_tracer.get(), kAddContainerUuid, [&] {
    DeviceActivationRecord record;
    // Converted before the lock is taken, so a failure here leaves the history and the reservation
    // untouched.
    record.uuid = yzo::text::NarrowTextRef(uuid.view());
    ::GetSystemTimeAsFileTime(&record.activationTime);
    const yzo::ReadWriteLock::ExclusiveGuard hold(m_lock);
    m_records.push_back(record);
    // The record is added first and the reservation removed under the same hold, so
    // ReserveContainerUuid finds the uuid in one of the two at every moment.
    if (const auto it = m_reserved.find(record.uuid.view()); it != m_reserved.end()) m_reserved.erase(it);
    // With 500 records the new one makes 501; those at 1 to 500 move to kept and the oldest is
    // left behind. One call drops one record at most.
    if (m_records.size() > kMaxRecords) {
      DeviceActivationHistory kept(m_records.get_allocator());
      kept.reserve(m_records.size() - 1);
      for (std::uint32_t i = 1; i < m_records.size(); ++i) kept.push_back(std::move(m_records[i]));
      m_records.swap(kept);
    }
    Save();
  });
}

DeviceActivationHistory DeviceActivationHistoryProvider::Records() {
  const yzo::ReadWriteLock::ExclusiveGuard hold(m_lock);
  // The copy is complete before the guard lets go, so the caller can read it without the lock.
  return m_records;
}

void DeviceActivationHistoryProvider::Save() {
  YZO_CHECK_RESULT_AT(kSource, 63, m_storage->Save(&m_records, kDeviceActivationHistoryTypeId, kKey));
}

}  // namespace product::facade::tray
