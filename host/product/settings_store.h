#pragma once
// The host's product settings service (IProductSettingsService, 0x77ed233d): framework records
// kept by type id and by section key, handed out and taken in as copies. A new store holds the
// product's application settings with their defaults (no crash dumps) and no sections. It also
// keeps the task statistics that the statistics monitors fetch by task name: a record per task, a
// new copy at each fetch, numbered by the fetch that made it.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The store's task statistics by task name.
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

class SettingsStore final : public HostObject<IProductSettingsService> {
 public:
  enum class Operation { kGet, kSet, kGetSection, kSetSection, kSections };

  SettingsStore();

  // The descriptor of the application settings record, as the store's records carry it.
  static const yzo::SerObjDescriptor& ApplicationSettingsDescriptor() noexcept;
  // Records of the two types the store knows, for Put and AddSection.
  static yzo::anyptr MakeApplicationSettings(const ApplicationSettings& settings);
  static yzo::anyptr MakeUpdateSettings(const UpdateSettings& settings);

  void SetApplicationSettings(const ApplicationSettings& settings);
  std::optional<ApplicationSettings> GetApplicationSettings() const;
  // Keeps record under typeId, whatever type it holds (an empty record: nothing is kept, and
  // GetSettings of typeId answers 0 with an empty holder).
  void Put(std::uint32_t typeId, const yzo::anyptr& record);
  void Remove(std::uint32_t typeId);
  // Lists a section, an entry of typeId with the two texts, holding record under the key the
  // product forms from the entry ("<type id in lower-case hex>@<section>@<name>"), and returns the
  // key; a section of that key already listed keeps its place and takes the record.
  std::string AddSection(std::uint32_t typeId, const std::string& name, const std::string& section,
                         const yzo::anyptr& record);
  // The update settings a section holds; none for a key not listed or a record of another type.
  std::optional<UpdateSettings> GetUpdateSettings(const std::string& key) const;
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  TaskStatistics& taskStatistics() noexcept { return m_statistics; }

  // A reserved word other than 0 answers 0x80000046; a type id the store does not hold answers
  // 0 and leaves the holder empty.
  yzo::result_t GetSettings(std::uint32_t typeId, yzo::anyptr& record, std::uint32_t reserved) override;
  // An empty record answers 0x80000046.
  yzo::result_t SetSettings(const yzo::anyptr& record, std::uint32_t reserved) override;
  // A key the store does not list answers 0x8000004c.
  yzo::result_t GetSectionSettings(const yzo::types::basic_string_t<char>& section, yzo::anyptr& record) override;
  // An empty record answers 0x80000046, a key the store does not list 0x8000004c.
  yzo::result_t SetSectionSettings(const yzo::types::basic_string_t<char>& section, const yzo::anyptr& record) override;
  // The listed sections in their order: type id and the two texts, an empty title.
  yzo::result_t GetSections(yzo::types::vector_t<SettingsSectionInfo>& sections, std::uint32_t reserved) override;
  // The task statistics: an unknown task answers 0x8000004c.
  yzo::result_t GetTaskStatistics(const yzo::types::basic_string_t<char>& task, yzo::anyptr& statistics) override;
  yzo::result_t IsSupportedTaskStatistics(const yzo::types::basic_string_t<char>& task, bool& supported) override;
  yzo::result_t Reserved3() override;
  yzo::result_t Reserved6() override;
  yzo::result_t Reserved10() override;
  yzo::result_t Reserved11() override;
  yzo::result_t Reserved12() override;
  yzo::result_t Reserved13() override;

 private:
  ~SettingsStore() override = default;

  mutable std::mutex m_mutex;
  std::map<std::uint32_t, yzo::anyptr> m_records;
  struct Section {
    std::uint32_t typeId;
    std::string name;
    std::string section;
    std::string key;
    yzo::anyptr record;
  };
  // With m_mutex held; null for a key not listed.
  Section* FindSection(std::string_view key);
  const Section* FindSection(std::string_view key) const;

  std::vector<Section> m_sections;
  FailurePoints<Operation> m_failures;
  TaskStatistics m_statistics;
};

}  // namespace refhost
