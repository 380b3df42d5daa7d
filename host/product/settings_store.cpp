/*
 * Keeps settings records by type id and by section key, and statistics by task name, and gives
 * callers copies, so what they do with a record leaves the stored one alone. A record is a block
 * held by an anyptr with the descriptor of its type. Service calls on settings check their
 * arguments, then ask the failure point of their operation, and only then take the store's mutex.
 * Incoming records are copied before the lock, outgoing ones under it. Statistics calls go to
 * TaskStatistics, which has a mutex of its own.
 */
#include "host/product/settings_store.h"

#include <cstdio>
#include <new>

#include "yzo/boundary.h"
#include "yzo/serialization.h"

namespace refhost {
namespace {

yzo::SerObjDescriptorImpl<ApplicationSettings> g_applicationSettingsOperations;
// The table holds only its end mark, so the descriptor gives the type id, name, size and
// operations of the record but lists no fields.
const yzo::SerFieldDescriptor kApplicationSettingsFields[] = {yzo::SerFieldTableEnd()};
const yzo::SerObjDescriptor kApplicationSettingsDescriptor{ApplicationSettings::kTypeId, "ApplicationSettings",
                                                           sizeof(ApplicationSettings), kApplicationSettingsFields,
                                                           &g_applicationSettingsOperations};
yzo::SerObjDescriptorImpl<UpdateSettings> g_updateSettingsOperations;
const yzo::SerFieldDescriptor kUpdateSettingsFields[] = {yzo::SerFieldTableEnd()};
const yzo::SerObjDescriptor kUpdateSettingsDescriptor{UpdateSettings::kTypeId, "UpdateSettings", sizeof(UpdateSettings),
                                                      kUpdateSettingsFields, &g_updateSettingsOperations};

// A copy of record in out through the record's descriptor; an allocation failure answers 0x80000041.
yzo::result_t CopyRecord(const yzo::anyptr& record, yzo::anyptr& out) noexcept {
  // Callers that pass a stored record hold the mutex across this call, so the source can't be
  // replaced halfway through the copy.
  return yzo::CallWithBoundary(nullptr, nullptr, [&] { out.assign(record); });
}

// Copies settings into a new block and pairs it with the descriptor. Operations and descriptor
// must both belong to R, since later reads trust the descriptor's type id before they cast the
// block. The record keeps a pointer to the descriptor, which therefore has to outlive it; those
// passed here have static storage.
template <class R>
yzo::anyptr MakeRecord(yzo::SerObjDescriptorImpl<R>& operations, const yzo::SerObjDescriptor& descriptor,
                       const R& settings) {
  void* record = operations.Create(&settings, nullptr);
  if (!record) throw std::bad_alloc();
  return yzo::anyptr(record, &descriptor, {});
}

constexpr yzo::SerFieldDescriptor kStatisticsFields[] = {yzo::SerFieldTableEnd()};
// constinit has these set up at compile time, so initialisers of static objects elsewhere can use
// the descriptor whatever order they run in.
constinit yzo::SerObjDescriptorImpl<TaskStatisticsRecord> g_statisticsOperations{};
constinit const yzo::SerObjDescriptor g_statisticsDescriptor{TaskStatisticsRecord::kTypeId, "TaskStatisticsRecord",
                                                             sizeof(TaskStatisticsRecord), kStatisticsFields,
                                                             &g_statisticsOperations};

}  // namespace

const yzo::SerObjDescriptor& TaskStatistics::Descriptor() noexcept { return g_statisticsDescriptor; }

// Creates the task on first use. For a task already there only the two figures change: its fetch
// count goes on, so a Set between two fetches doesn't restart the numbering.
void TaskStatistics::Set(const std::string& task, std::uint32_t processed, std::uint32_t detected) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Task& t = m_tasks[task];
  t.record.processed = processed;
  t.record.detected = detected;
}

// The fetch count goes with the task: after Remove and a new Set the next fetch is number 1 again.
void TaskStatistics::Remove(const std::string& task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tasks.erase(task);
}

// Answers 0 both for an unknown task and for one not fetched yet; IsSupported tells the two apart.
std::uint32_t TaskStatistics::Fetches(const std::string& task) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_tasks.find(task);
  return it == m_tasks.end() ? 0 : it->second.fetches;
}

yzo::result_t TaskStatistics::Get(const yzo::types::basic_string_t<char>& task, yzo::anyptr& statistics) {
  const std::string name(task.view());
  // Asked before the look-up, so a failure set for this name also applies to a task that doesn't
  // exist, and a call failed here uses up no fetch number.
  if (const yzo::result_t failure = m_fetchFailures[name].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_tasks.find(name);
  if (it == m_tasks.end()) return yzo::eNotFound;
  TaskStatisticsRecord record = it->second.record;
  // The number goes into the local copy only; the stored record keeps fetch at 0. After two
  // fetches the count is 2, and this one hands out 3. Counting under the lock keeps two
  // simultaneous fetches from getting the same number.
  record.fetch = ++it->second.fetches;
  void* block = g_statisticsOperations.Create(&record, nullptr);
  if (!block) return yzo::eOutOfMemory;
  statistics = yzo::anyptr(block, &g_statisticsDescriptor, yzo::abi_v1_allocator());
  return yzo::eOk;
}

// An unknown task is a normal answer here, eOk with false, where Get answers eNotFound. On an
// injected failure supported is left as it was.
yzo::result_t TaskStatistics::IsSupported(const yzo::types::basic_string_t<char>& task, bool& supported) {
  if (const yzo::result_t failure = m_supportFailures.Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  supported = m_tasks.count(task.view()) != 0;
  return yzo::eOk;
}

// Filed under its own type id, where GetApplicationSettings looks for it. No lock is needed, as no
// other thread can have the store yet.
SettingsStore::SettingsStore() { m_records[ApplicationSettings::kTypeId] = MakeApplicationSettings({}); }

const yzo::SerObjDescriptor& SettingsStore::ApplicationSettingsDescriptor() noexcept {
  return kApplicationSettingsDescriptor;
}

yzo::anyptr SettingsStore::MakeApplicationSettings(const ApplicationSettings& settings) {
  return MakeRecord(g_applicationSettingsOperations, kApplicationSettingsDescriptor, settings);
}

yzo::anyptr SettingsStore::MakeUpdateSettings(const UpdateSettings& settings) {
  return MakeRecord(g_updateSettingsOperations, kUpdateSettingsDescriptor, settings);
}

void SettingsStore::SetApplicationSettings(const ApplicationSettings& settings) {
  // Built before the lock: if the allocation throws, the record held so far stays in place.
  yzo::anyptr record = MakeApplicationSettings(settings);
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_records[ApplicationSettings::kTypeId] = std::move(record);
}

std::optional<ApplicationSettings> SettingsStore::GetApplicationSettings() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_records.find(ApplicationSettings::kTypeId);
  // Put files any record under any id, so finding an entry doesn't prove its type. The cast below
  // is valid only after this check.
  if (it == m_records.end() || it->second.type_id() != ApplicationSettings::kTypeId) return std::nullopt;
  return *static_cast<const ApplicationSettings*>(it->second.get());
}

// typeId is not compared with the type the record carries; readers that cast have to check it
// themselves.
void SettingsStore::Put(std::uint32_t typeId, const yzo::anyptr& record) {
  yzo::anyptr copy(record);
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_records[typeId] = std::move(copy);
}

void SettingsStore::Remove(std::uint32_t typeId) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_records.erase(typeId);
}

// A linear search in listing order. AddSection lists a key once, so the first match is the only
// one. The pointer leads into the vector and a later push_back may invalidate it, so it must not
// be kept beyond the lock.
SettingsStore::Section* SettingsStore::FindSection(std::string_view key) {
  for (Section& section : m_sections)
    if (section.key == key) return &section;
  return nullptr;
}

const SettingsStore::Section* SettingsStore::FindSection(std::string_view key) const {
  // The cast only shares the search, which modifies nothing, and the result is const again for the
  // caller.
  return const_cast<SettingsStore*>(this)->FindSection(key);
}

std::string SettingsStore::AddSection(std::uint32_t typeId, const std::string& name, const std::string& section,
                                      const yzo::anyptr& record) {
  // Eight hex digits are the most a 32-bit id needs, plus the terminator.
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%x", static_cast<unsigned>(typeId));
  // The section comes before the name, the reverse of the parameters. Id 0x1f, name "n" and
  // section "s" give "1f@s@n", with no leading zeros in the id.
  std::string key = std::string(hex) + "@" + section + "@" + name;
  yzo::anyptr copy(record);
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (Section* listed = FindSection(key))
    listed->record = std::move(copy);
  else
    m_sections.push_back({typeId, name, section, key, std::move(copy)});
  return key;
}

std::optional<UpdateSettings> SettingsStore::GetUpdateSettings(const std::string& key) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const Section* section = FindSection(key);
  // SetSectionSettings accepts a record of any type, so the type is checked before the cast, as in
  // GetApplicationSettings.
  if (!section || section->record.type_id() != UpdateSettings::kTypeId) return std::nullopt;
  return *static_cast<const UpdateSettings*>(section->record.get());
}

yzo::result_t SettingsStore::GetSettings(std::uint32_t typeId, yzo::anyptr& record, std::uint32_t reserved) {
  if (reserved != 0) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kGet].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_records.find(typeId);
  if (it == m_records.end()) {
    // The caller's holder may still have a record from an earlier call; without the reset it would
    // pass for the answer, because the code is eOk.
    record.reset();
    return yzo::eOk;
  }
  return CopyRecord(it->second, record);
}

yzo::result_t SettingsStore::SetSettings(const yzo::anyptr& record, std::uint32_t reserved) {
  if (reserved != 0 || record.empty()) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kSet].Check()) return code;
  // Copied into a local first, so a failed copy leaves the stored record unchanged.
  yzo::anyptr copy;
  if (const yzo::result_t r = CopyRecord(record, copy); yzo::Failed(r)) return r;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // The key is the record's own type id, so unlike with Put, key and type agree.
  m_records[record.type_id()] = std::move(copy);
  return yzo::eOk;
}

yzo::result_t SettingsStore::GetSectionSettings(const yzo::types::basic_string_t<char>& section, yzo::anyptr& record) {
  if (const yzo::result_t code = m_failures[Operation::kGetSection].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const Section* listed = FindSection(section.view());
  // Unlike GetSettings, a missing entry is an error here, and the caller's holder is not touched.
  if (!listed) return yzo::eNotFound;
  return CopyRecord(listed->record, record);
}

yzo::result_t SettingsStore::SetSectionSettings(const yzo::types::basic_string_t<char>& section,
                                                const yzo::anyptr& record) {
  if (record.empty()) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kSetSection].Check()) return code;
  yzo::anyptr copy;
  if (const yzo::result_t r = CopyRecord(record, copy); yzo::Failed(r)) return r;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Only replaces the record of a listed section; new sections come from AddSection alone.
  Section* listed = FindSection(section.view());
  if (!listed) return yzo::eNotFound;
  listed->record = std::move(copy);
  return yzo::eOk;
}

yzo::result_t SettingsStore::GetSections(yzo::types::vector_t<SettingsSectionInfo>& sections, std::uint32_t reserved) {
  if (reserved != 0) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kSections].Check()) return code;
  // Copying the texts and growing the list can throw, and the boundary turns that into a result
  // code. The lock is taken inside the call, so it is released before the code is returned.
  return yzo::CallWithBoundary(nullptr, nullptr, [&] {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Drops what the caller's list held, so repeated calls don't pile up entries. A call refused
    // above leaves the list as it was.
    sections.clear();
    for (const Section& listed : m_sections) {
      SettingsSectionInfo info{};
      info.typeId = listed.typeId;
      info.name = yzo::types::string_t(listed.name);
      info.section = yzo::types::string_t(listed.section);
      sections.push_back(info);
    }
  });
}

yzo::result_t SettingsStore::GetTaskStatistics(const yzo::types::basic_string_t<char>& task, yzo::anyptr& statistics) {
  return m_statistics.Get(task, statistics);
}
yzo::result_t SettingsStore::IsSupportedTaskStatistics(const yzo::types::basic_string_t<char>& task, bool& supported) {
  return m_statistics.IsSupported(task, supported);
}
yzo::result_t SettingsStore::Reserved3() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved6() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved10() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved11() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved12() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved13() { return yzo::eNotImplemented; }

}  // namespace refhost
