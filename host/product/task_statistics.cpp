/*
 * Keeps a statistics record and a fetch count per task name and serves them through the product
 * settings interface. Set and Remove maintain the tasks; a fetch passes from TaskStatisticsService
 * to TaskStatistics, which asks the failure point, finds the task under its mutex and returns a
 * numbered copy in an anyptr. The service adds no state or locking of its own to that path.
 */
#include "host/product/task_statistics.h"

#include <new>

#include "yzo/serialization.h"

namespace refhost {
namespace {

constexpr yzo::SerFieldDescriptor kFields[] = {yzo::SerFieldTableEnd()};
constinit yzo::SerObjDescriptorImpl<TaskStatisticsRecord> g_operations{};
// Each record handed out keeps a pointer to this descriptor, so it has static storage and outlives
// them.
constinit const yzo::SerObjDescriptor g_descriptor{TaskStatisticsRecord::kTypeId, "TaskStatisticsRecord",
                                                   sizeof(TaskStatisticsRecord), kFields, &g_operations};

}  // namespace

const yzo::SerObjDescriptor& TaskStatistics::Descriptor() noexcept { return g_descriptor; }

void TaskStatistics::Set(const std::string& task, std::uint32_t processed, std::uint32_t detected) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Adds the task if it is new; otherwise its fetch count is kept and only the figures change.
  Task& t = m_tasks[task];
  t.record.processed = processed;
  t.record.detected = detected;
}

void TaskStatistics::Remove(const std::string& task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Takes the fetch count along, so a task set again starts from fetch 1. An unknown name is
  // ignored.
  m_tasks.erase(task);
}

std::uint32_t TaskStatistics::Fetches(const std::string& task) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_tasks.find(task);
  return it == m_tasks.end() ? 0 : it->second.fetches;
}

yzo::result_t TaskStatistics::Get(const yzo::types::basic_string_t<char>& task, yzo::anyptr& statistics) {
  const std::string name(task.view());
  // Comes before the look-up: an injected failure wins over eNotFound and leaves the fetch count
  // alone.
  if (const yzo::result_t failure = m_fetchFailures[name].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_tasks.find(name);
  if (it == m_tasks.end()) return yzo::eNotFound;
  // Works on a copy, so the fetch number below never gets into the stored record.
  TaskStatisticsRecord record = it->second.record;
  // Incremented first, then copied: the first fetch carries 1, and Fetches then answers 1 too.
  record.fetch = ++it->second.fetches;
  void* block = g_operations.Create(&record, nullptr);
  if (!block) return yzo::eOutOfMemory;
  statistics = yzo::anyptr(block, &g_descriptor, yzo::abi_v1_allocator());
  return yzo::eOk;
}

yzo::result_t TaskStatistics::IsSupported(const yzo::types::basic_string_t<char>& task, bool& supported) {
  if (const yzo::result_t failure = m_supportFailures.Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The map's std::less<> compares keys with the view directly, so no std::string is built for the
  // query.
  supported = m_tasks.count(task.view()) != 0;
  return yzo::eOk;
}

yzo::result_t TaskStatisticsService::GetTaskStatistics(const yzo::types::basic_string_t<char>& task,
                                                       yzo::anyptr& statistics) {
  return m_statistics.Get(task, statistics);
}
yzo::result_t TaskStatisticsService::IsSupportedTaskStatistics(const yzo::types::basic_string_t<char>& task,
                                                               bool& supported) {
  return m_statistics.IsSupported(task, supported);
}
yzo::result_t TaskStatisticsService::Reserved3() { return yzo::eNotImplemented; }
yzo::result_t TaskStatisticsService::GetSettings(std::uint32_t, yzo::anyptr&, std::uint32_t) {
  return yzo::eNotImplemented;
}
yzo::result_t TaskStatisticsService::SetSettings(const yzo::anyptr&, std::uint32_t) { return yzo::eNotImplemented; }
yzo::result_t TaskStatisticsService::Reserved6() { return yzo::eNotImplemented; }
yzo::result_t TaskStatisticsService::GetSectionSettings(const yzo::types::basic_string_t<char>&, yzo::anyptr&) {
  return yzo::eNotImplemented;
}
yzo::result_t TaskStatisticsService::SetSectionSettings(const yzo::types::basic_string_t<char>&, const yzo::anyptr&) {
  return yzo::eNotImplemented;
}
yzo::result_t TaskStatisticsService::GetSections(yzo::types::vector_t<SettingsSectionInfo>&, std::uint32_t) {
  return yzo::eNotImplemented;
}
yzo::result_t TaskStatisticsService::Reserved10() { return yzo::eNotImplemented; }
yzo::result_t TaskStatisticsService::Reserved11() { return yzo::eNotImplemented; }
yzo::result_t TaskStatisticsService::Reserved12() { return yzo::eNotImplemented; }
yzo::result_t TaskStatisticsService::Reserved13() { return yzo::eNotImplemented; }

}  // namespace refhost
