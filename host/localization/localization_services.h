#pragma once
// The host's localization services over a localization folder (format in section_file.h): the
// source (0x465ebe3f) describes the folder that the module names, and the factory (0x9e168f3f)
// makes one table per request for a section, whose templates expand {Name} by asking the
// module's parameter resolver. Tests can lay sections over the folder in memory, change or
// remove single templates (tables already made see the change), make sections fail, and read
// what was asked.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contracts/localization_manager.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/localization/section_file.h"

namespace refhost::localization {

// Describe answers the folder in the descriptor's first text and the folder's own name (the
// language, such as "en") in the second; a folder that does not exist answers 0x8000004c. A
// relative folder lies under the source's root.
class LocalizationSource final : public HostObject<ILocalizationSource> {
 public:
  explicit LocalizationSource(std::filesystem::path root) : m_root(std::move(root)) {}

  yzo::result_t Describe(const yzo::types::basic_string_t<char>& folder, LocalizationDescriptor& descriptor) override;

  // Describe: a failing call answers the code and fills nothing.
  FailurePoint& failures() noexcept { return m_failures; }
  // The folders asked about, in order.
  std::vector<std::string> Folders() const;

 private:
  ~LocalizationSource() override = default;

  const std::filesystem::path m_root;
  FailurePoint m_failures;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_folders;
};

class LocalizationFactory final : public HostObject<ILocalizationFactory> {
 public:
  // One look-up that a table answered.
  struct Request {
    std::u16string section;
    std::u16string key;
    std::vector<std::pair<std::u16string, std::u16string>> params;  // parameters the template asked for
    yzo::result_t result;
  };

  LocalizationFactory();

  yzo::result_t HasSection(const yzo::types::basic_string_t<char16_t>& section,
                           const LocalizationDescriptor& descriptor) override;
  // A section that neither memory nor the descriptor's folder holds, or whose file cannot be read,
  // answers 0x8000004c.
  yzo::result_t CreateLocalizer(const yzo::types::basic_string_t<char16_t>& section,
                                const LocalizationDescriptor& descriptor,
                                localization_manager::IParamResolver* resolver, ILocalizationTable** table) override;

  // The section's templates from memory in place of any folder's file; earlier edits go.
  void SetSection(std::u16string_view section, Templates templates);
  // Changes one template of the section (a memory section, or the files' templates of that name).
  void SetTemplate(std::u16string_view section, std::u16string_view key, std::u16string_view text);
  void RemoveKey(std::u16string_view section, std::u16string_view key);
  // CreateLocalizer by section name (exact, case-sensitive): a failing call answers the code and
  // makes nothing; failures().Calls() gives the calls of every section asked for.
  FailurePoints<std::u16string>& failures() noexcept { return m_failures; }
  // Look-ups of the section's tables (made already or later), by section name: a failing look-up
  // answers the code before the key is looked at.
  FailurePoints<std::u16string>& lookupFailures() noexcept;
  // The next CreateLocalizer of the section answers success and hands out no table.
  void AnswerNextWithoutTable(std::u16string_view section);

  // Look-ups are recorded until switched off.
  void RecordRequests(bool record);
  std::vector<Request> Requests() const;
  void ClearRequests();

 private:
  struct Section;
  class Table;

  ~LocalizationFactory() override;
  // The state of the section name, made on first use; the caller holds m_mutex.
  std::shared_ptr<Section> SectionOf(std::u16string_view section);

  mutable std::mutex m_mutex;
  std::map<std::u16string, std::shared_ptr<Section>, std::less<>> m_sections;
  FailurePoints<std::u16string> m_failures;
  std::set<std::u16string, std::less<>> m_withoutTable;  // sections whose next creation makes no table
  // Shared with the tables, which may outlive a look at the factory.
  struct Log;
  std::shared_ptr<Log> m_log;
};

}  // namespace refhost::localization
