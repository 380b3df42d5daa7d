/*
 * Saves and loads activation histories through a chain of objects that share one HistoryStore.
 * GetClassFactory hands out a factory, the factory makes storage objects, and each of these must
 * be opened with a section and a backend before Save or Load can work. The storage objects
 * translate between the caller's history type and plain pairs of text and 64-bit ticks. The pairs
 * end up in the store's map, keyed by section and key and guarded by its mutex.
 */
#include "host/product/history_storage.h"

namespace refhost {
namespace {

using product::facade::tray::DeviceActivationHistory;
using product::facade::tray::DeviceActivationRecord;
using product::facade::tray::IHistoryStorage;
using product::facade::tray::IHistoryStorageObject;
using product::facade::tray::kDeviceActivationHistoryTypeId;
using Text = yzo::types::basic_string_t<char>;

class HistoryStorageObject final : public HostObject<IHistoryStorageObject, IHistoryStorage> {
 public:
  explicit HistoryStorageObject(Ref<HistoryStore> store) : m_store(std::move(store)) {}

  yzo::result_t Open(const Text& section, yzo::IObject* backend) override {
    if (const yzo::result_t code = m_store->failures()[HistoryStore::Operation::kOpen].Check()) return code;
    // m_backend is assigned before it is tested, so a refused Open also drops the backend of an
    // earlier one, and Save and Load then answer eInvalidState.
    m_backend = yzo::QueryAs<IHistoryBackend>(backend);
    if (!m_backend) return yzo::eInvalidArgument;
    m_section.assign(section.data(), section.size());
    return yzo::eOk;
  }

  yzo::result_t Save(const void* object, std::uint32_t typeId, const Text& key) override {
    if (!object) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_store->failures()[HistoryStore::Operation::kSave].Check()) return code;
    // object is untyped, so this check must come before the cast below: the type id alone tells
    // what it points to.
    if (typeId != kDeviceActivationHistoryTypeId) return yzo::eNotSupported;
    if (!m_backend) return yzo::eInvalidState;
    HistoryStore::Records records;
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined. High 1 and low 2 become 0x100000002.
    for (const DeviceActivationRecord& r : *static_cast<const DeviceActivationHistory*>(object))
      records.emplace_back(
          std::string(r.uuid.view()),
          (static_cast<std::uint64_t>(r.activationTime.dwHighDateTime) << 32) | r.activationTime.dwLowDateTime);
    // An empty history is stored as an empty list, so a later Load succeeds with no records
    // instead of answering eNotFound.
    return m_backend->Put(m_section, std::string(key.view()), std::move(records));
  }

  yzo::result_t Load(void* object, std::uint32_t typeId, const Text& key) override {
    if (!object) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_store->failures()[HistoryStore::Operation::kLoad].Check()) return code;
    if (typeId != kDeviceActivationHistoryTypeId) return yzo::eNotSupported;
    if (!m_backend) return yzo::eInvalidState;
    HistoryStore::Records records;
    if (const yzo::result_t r = m_backend->Get(m_section, std::string(key.view()), records); yzo::Failed(r)) return r;
    auto& history = *static_cast<DeviceActivationHistory*>(object);
    // The records are converted into a separate history that uses the caller's allocator and is
    // swapped in at the end, so the caller's history stays as it was until all of them are ready.
    DeviceActivationHistory loaded(history.get_allocator());
    for (const auto& [uuid, ticks] : records) {
      DeviceActivationRecord record;
      record.uuid = Text(std::string_view(uuid));
      // The narrowing cast keeps the low 32 bits: 0x100000002 splits back into low 2 and high 1.
      record.activationTime.dwLowDateTime = static_cast<DWORD>(ticks);
      record.activationTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
      loaded.push_back(std::move(record));
    }
    history.swap(loaded);
    return yzo::eOk;
  }

 private:
  ~HistoryStorageObject() override = default;

  Ref<HistoryStore> m_store;
  Ref<IHistoryBackend> m_backend;
  std::string m_section;
};

class HistoryStorageFactory final : public HostObject<yzo::IObjectFactory> {
 public:
  explicit HistoryStorageFactory(Ref<HistoryStore> store) : m_store(std::move(store)) {}

  yzo::result_t CreateInstance(yzo::IServiceLocator*, yzo::iid_t iid, void** out) override {
    if (!out) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_store->failures()[HistoryStore::Operation::kCreateInstance].Check()) return code;
    const Ref<HistoryStorageObject> object = Make<HistoryStorageObject>(m_store);
    // The local reference ends on return, so the object lives on only through the reference that
    // QueryInterface gives the caller.
    return object->QueryInterface(iid, out);
  }

 private:
  ~HistoryStorageFactory() override = default;
  Ref<HistoryStore> m_store;
};

}  // namespace

HistoryStore::Records HistoryStore::Stored(const std::string& section, const std::string& key) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_data.find({section, key});
  // A missing entry and a stored empty list look the same here; Get tells them apart.
  return it == m_data.end() ? Records{} : it->second;
}

void HistoryStore::Store(const std::string& section, const std::string& key, Records records) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_data[{section, key}] = std::move(records);
}

yzo::result_t HistoryStore::GetClassFactory(yzo::clsid_t clsid, yzo::IObjectFactory** factory) {
  if (!factory) return yzo::eInvalidArgument;
  // The factory made below holds a reference to this store, and detach passes the factory's own
  // reference to the caller.
  if (const yzo::result_t code = m_failures[Operation::kGetClassFactory].Check()) return code;
  if (clsid != product::facade::tray::kHistoryStorageClsid) return yzo::eNotFound;
  *factory = Make<HistoryStorageFactory>(Ref<HistoryStore>(this)).detach();
  return yzo::eOk;
}

yzo::result_t HistoryStore::Put(const std::string& section, const std::string& key, Records records) {
  // Store takes the mutex, so Put must not hold it: std::mutex is not recursive.
  Store(section, key, std::move(records));
  return yzo::eOk;
}

yzo::result_t HistoryStore::Get(const std::string& section, const std::string& key, Records& records) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_data.find({section, key});
  if (it == m_data.end()) return yzo::eNotFound;
  records = it->second;
  return yzo::eOk;
}

}  // namespace refhost
