#include "host/product/settings_store.h"

#include <new>

#include "yzo/boundary.h"
#include "yzo/serialization.h"

namespace refhost {
namespace {

yzo::SerObjDescriptorImpl<ApplicationSettings> g_applicationSettingsOperations;
const yzo::SerFieldDescriptor kApplicationSettingsFields[] = {yzo::SerFieldTableEnd()};
const yzo::SerObjDescriptor kApplicationSettingsDescriptor{ApplicationSettings::kTypeId, "ApplicationSettings",
                                                           sizeof(ApplicationSettings), kApplicationSettingsFields,
                                                           &g_applicationSettingsOperations};

// A copy of record in out through the record's descriptor; an allocation failure answers 0x80000041.
yzo::result_t CopyRecord(const yzo::anyptr& record, yzo::anyptr& out) noexcept {
  return yzo::CallWithBoundary(nullptr, nullptr, [&] { out.assign(record); });
}

yzo::anyptr MakeApplicationSettings(const ApplicationSettings& settings) {
  void* record = g_applicationSettingsOperations.Create(&settings, nullptr);
  if (!record) throw std::bad_alloc();
  return yzo::anyptr(record, &kApplicationSettingsDescriptor, {});
}

}  // namespace

SettingsStore::SettingsStore() { m_records[ApplicationSettings::kTypeId] = MakeApplicationSettings({}); }

const yzo::SerObjDescriptor& SettingsStore::ApplicationSettingsDescriptor() noexcept {
  return kApplicationSettingsDescriptor;
}

void SettingsStore::SetApplicationSettings(const ApplicationSettings& settings) {
  yzo::anyptr record = MakeApplicationSettings(settings);
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_records[ApplicationSettings::kTypeId] = std::move(record);
}

std::optional<ApplicationSettings> SettingsStore::GetApplicationSettings() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_records.find(ApplicationSettings::kTypeId);
  if (it == m_records.end() || it->second.type_id() != ApplicationSettings::kTypeId) return std::nullopt;
  return *static_cast<const ApplicationSettings*>(it->second.get());
}

void SettingsStore::Put(std::uint32_t typeId, const yzo::anyptr& record) {
  yzo::anyptr copy(record);
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_records[typeId] = std::move(copy);
}

void SettingsStore::Remove(std::uint32_t typeId) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_records.erase(typeId);
}

yzo::result_t SettingsStore::GetSettings(std::uint32_t typeId, yzo::anyptr& record, std::uint32_t reserved) {
  if (reserved != 0) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kGet].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_records.find(typeId);
  if (it == m_records.end()) {
    record.reset();
    return yzo::eOk;
  }
  return CopyRecord(it->second, record);
}

yzo::result_t SettingsStore::SetSettings(const yzo::anyptr& record, std::uint32_t reserved) {
  if (reserved != 0 || record.empty()) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kSet].Check()) return code;
  yzo::anyptr copy;
  if (const yzo::result_t r = CopyRecord(record, copy); yzo::Failed(r)) return r;
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_records[record.type_id()] = std::move(copy);
  return yzo::eOk;
}

yzo::result_t SettingsStore::GetSectionSettings(const yzo::types::basic_string_t<char>& section, yzo::anyptr& record) {
  if (const yzo::result_t code = m_failures[Operation::kGetSection].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_sections.find(section.view());
  if (it == m_sections.end()) return yzo::eNotFound;
  return CopyRecord(it->second, record);
}

yzo::result_t SettingsStore::SetSectionSettings(const yzo::types::basic_string_t<char>& section,
                                                const yzo::anyptr& record) {
  if (record.empty()) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kSetSection].Check()) return code;
  yzo::anyptr copy;
  if (const yzo::result_t r = CopyRecord(record, copy); yzo::Failed(r)) return r;
  return yzo::CallWithBoundary(nullptr, nullptr, [&] {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_sections[std::string(section.view())] = std::move(copy);
  });
}

yzo::result_t SettingsStore::GetSections(yzo::types::vector_t<SettingsSectionInfo>& sections, std::uint32_t reserved) {
  if (reserved != 0) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kSections].Check()) return code;
  return yzo::CallWithBoundary(nullptr, nullptr, [&] {
    const std::lock_guard<std::mutex> lock(m_mutex);
    sections.clear();
    for (const auto& [key, record] : m_sections) {
      SettingsSectionInfo info{};
      info.typeId = record.type_id();
      info.name = yzo::types::string_t(key);
      info.section = yzo::types::string_t(key);
      sections.push_back(info);
    }
  });
}

yzo::result_t SettingsStore::GetTaskStatistics(const yzo::types::basic_string_t<char>&, yzo::anyptr&) {
  return yzo::eNotImplemented;
}
yzo::result_t SettingsStore::IsSupportedTaskStatistics(const yzo::types::basic_string_t<char>&, bool&) {
  return yzo::eNotImplemented;
}
yzo::result_t SettingsStore::Reserved3() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved6() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved10() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved11() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved12() { return yzo::eNotImplemented; }
yzo::result_t SettingsStore::Reserved13() { return yzo::eNotImplemented; }

}  // namespace refhost
