#pragma once
// The host's product settings service (IProductSettingsService, 0x77ed233d): framework records
// kept by type id and by section key, handed out and taken in as copies. A new store holds the
// product's application settings with their defaults (no crash dumps).
//
// The task statistics operations belong to the statistics monitors and answer 0x80000043 here.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "contracts/product_settings_service.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class SettingsStore final : public HostObject<IProductSettingsService> {
 public:
  enum class Operation { kGet, kSet, kGetSection, kSetSection, kSections };

  SettingsStore();

  // The descriptor of the application settings record, as the store's records carry it.
  static const yzo::SerObjDescriptor& ApplicationSettingsDescriptor() noexcept;

  void SetApplicationSettings(const ApplicationSettings& settings);
  std::optional<ApplicationSettings> GetApplicationSettings() const;
  // Keeps record under typeId, whatever type it holds (an empty record: nothing is kept, and
  // GetSettings of typeId answers 0 with an empty holder).
  void Put(std::uint32_t typeId, const yzo::anyptr& record);
  void Remove(std::uint32_t typeId);
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // A reserved word other than 0 answers 0x80000046; a type id the store does not hold answers
  // 0 and leaves the holder empty.
  yzo::result_t GetSettings(std::uint32_t typeId, yzo::anyptr& record, std::uint32_t reserved) override;
  // An empty record answers 0x80000046.
  yzo::result_t SetSettings(const yzo::anyptr& record, std::uint32_t reserved) override;
  // A section the store does not hold answers 0x8000004c.
  yzo::result_t GetSectionSettings(const yzo::types::basic_string_t<char>& section, yzo::anyptr& record) override;
  yzo::result_t SetSectionSettings(const yzo::types::basic_string_t<char>& section, const yzo::anyptr& record) override;
  // One entry a section: its record's type id, the key as both texts, an empty title.
  yzo::result_t GetSections(yzo::types::vector_t<SettingsSectionInfo>& sections, std::uint32_t reserved) override;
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
  std::map<std::string, yzo::anyptr, std::less<>> m_sections;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
