#pragma once
// The task statistics that the host's product settings service hands out by task name: a
// statistics record per task, a new copy at each fetch, numbered by the fetch that made it.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "contracts/product_settings_service.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "yzo/anyptr.h"
#include "yzo/types/basic_string.h"

namespace refhost {

// The statistics record of a task; its type id is the host's.
struct TaskStatisticsRecord {
  static constexpr std::uint32_t kTypeId = 0x7a510001;
  std::uint32_t processed = 0;
  std::uint32_t detected = 0;
  std::uint32_t fetch = 0;  // the task's fetch that made this copy, from 1
};

class TaskStatistics {
 public:
  static const yzo::SerObjDescriptor& Descriptor() noexcept;

  // A task with statistics (supported); Remove makes it unsupported again.
  void Set(const std::string& task, std::uint32_t processed, std::uint32_t detected);
  void Remove(const std::string& task);
  std::uint32_t Fetches(const std::string& task) const;
  // Fetches per task name, and the support query.
  FailurePoints<std::string>& fetchFailures() noexcept { return m_fetchFailures; }
  FailurePoint& supportFailures() noexcept { return m_supportFailures; }

  // An unknown task answers 0x8000004c.
  yzo::result_t Get(const yzo::types::basic_string_t<char>& task, yzo::anyptr& statistics);
  yzo::result_t IsSupported(const yzo::types::basic_string_t<char>& task, bool& supported);

 private:
  struct Task {
    TaskStatisticsRecord record;
    std::uint32_t fetches = 0;
  };
  mutable std::mutex m_mutex;
  std::map<std::string, Task, std::less<>> m_tasks;
  FailurePoints<std::string> m_fetchFailures;
  FailurePoint m_supportFailures;
};

// The task statistics operations of the product settings service (0x77ed233d) over
// TaskStatistics, for the statistics monitors; the service's other operations answer 0x80000043.
class TaskStatisticsService final : public HostObject<IProductSettingsService> {
 public:
  TaskStatistics& taskStatistics() noexcept { return m_statistics; }

  yzo::result_t GetTaskStatistics(const yzo::types::basic_string_t<char>& task, yzo::anyptr& statistics) override;
  yzo::result_t IsSupportedTaskStatistics(const yzo::types::basic_string_t<char>& task, bool& supported) override;
  yzo::result_t Reserved3() override;
  yzo::result_t GetSettings(std::uint32_t typeId, yzo::anyptr& record, std::uint32_t reserved) override;
  yzo::result_t SetSettings(const yzo::anyptr& record, std::uint32_t reserved) override;
  yzo::result_t Reserved6() override;
  yzo::result_t GetSectionSettings(const yzo::types::basic_string_t<char>& section, yzo::anyptr& record) override;
  yzo::result_t SetSectionSettings(const yzo::types::basic_string_t<char>& section, const yzo::anyptr& record) override;
  yzo::result_t GetSections(yzo::types::vector_t<SettingsSectionInfo>& sections, std::uint32_t reserved) override;
  yzo::result_t Reserved10() override;
  yzo::result_t Reserved11() override;
  yzo::result_t Reserved12() override;
  yzo::result_t Reserved13() override;

 private:
  TaskStatistics m_statistics;
};

}  // namespace refhost
