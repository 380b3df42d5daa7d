/*
 * Turns localization folders into descriptors and section files into tables that expand templates
 * on request. The folder path that Describe writes into a descriptor is where HasSection and
 * CreateLocalizer look for a section's file, and it also keys the parsed templates that are kept.
 * Tables share the Section and Log objects with the factory instead of pointing back to it, so
 * later edits reach them and they can outlive it. The factory, each section and the log have
 * separate mutexes, and no method holds two of these at once.
 */
#include "host/localization/localization_services.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace refhost::localization {

namespace {

// Appends ".txt" instead of replacing an extension, so a section named "v1.2" maps to "v1.2.txt".
std::filesystem::path SectionPath(const std::string& folder, std::u16string_view section) {
  std::u16string relative(section);
  relative += u".txt";
  return std::filesystem::path(folder) / std::filesystem::path(relative);
}

// An unopenable file and a malformed one both give none, so callers cannot tell them apart. Binary
// mode passes the bytes on unchanged; ParseSection drops the carriage returns itself.
std::optional<Templates> ReadSectionFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return ParseSection(text);
}

}  // namespace

// ---- LocalizationSource

yzo::result_t LocalizationSource::Describe(const yzo::types::basic_string_t<char>& folder,
                                           LocalizationDescriptor& descriptor) {
  // Held for the whole call, because back() below must still be the entry this call appended.
  std::lock_guard<std::mutex> lock(m_mutex);
  // Recorded before any check, so calls that fail or name a missing folder also show up in
  // Folders().
  m_folders.emplace_back(folder.view());
  if (const yzo::result_t failure = m_failures.Check()) return failure;
  std::filesystem::path location(m_folders.back());
  // With root C:\host, the folder "loc\en" becomes C:\host\loc\en and the language is "en".
  if (location.is_relative()) location = m_root / location;
  std::error_code error;
  // The error_code overload does not throw on a file system error; such a folder counts as not
  // found.
  if (!std::filesystem::is_directory(location, error)) return yzo::eNotFound;
  const std::string path = location.string();
  const std::string language = location.filename().string();
  descriptor.first.assign(path.data(), static_cast<std::uint32_t>(path.size()));
  descriptor.second.assign(language.data(), static_cast<std::uint32_t>(language.size()));
  return yzo::eOk;
}

std::vector<std::string> LocalizationSource::Folders() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_folders;
}

// ---- LocalizationFactory

// One section name: its memory templates or the templates of each folder's file, and the edits
// laid over them.
struct LocalizationFactory::Section {
  // Set by SectionOf before the section is shared and unchanged afterwards, so tables read it
  // without the mutex, which guards the members below it.
  std::u16string name;
  mutable std::mutex mutex;
  // When present, it hides the files of all folders.
  std::optional<Templates> memory;
  std::map<std::string, Templates> files;                                      // by folder
  // Not tied to a folder: an edit applies whichever folder a table was made for.
  std::map<std::u16string, std::optional<std::u16string>, std::less<>> edits;  // none: removed

  // The template of key as a table over folder sees it, or null.
  const std::u16string* Find(const std::string& folder, std::u16string_view key) const {
    // The caller must hold the mutex and copy the text before releasing it, since the pointer
    // leads into these maps. An edit decides alone: a removed key gives null even if the templates
    // below still hold it.
    if (const auto edit = edits.find(key); edit != edits.end()) return edit->second ? &*edit->second : nullptr;
    const Templates* templates = nullptr;
    if (memory) {
      templates = &*memory;
    } else if (const auto file = files.find(folder); file != files.end()) {
      templates = &file->second;
    }
    if (!templates) return nullptr;
    const auto found = templates->find(key);
    return found == templates->end() ? nullptr : &found->second;
  }
};

// The mutex guards only the requests; record is atomic so that look-ups can test it without
// locking.
struct LocalizationFactory::Log {
  // Look-up failures live here, beside the log, because tables may outlive the factory.
  FailurePoints<std::u16string> lookupFailures;
  std::atomic<bool> record{true};
  std::mutex mutex;
  std::vector<Request> requests;
};

// Keeps the section and folder rather than a template map, so each look-up sees the section as it
// is at that moment.
class LocalizationFactory::Table final : public HostObject<ILocalizationTable> {
 public:
  Table(std::shared_ptr<Section> section, std::string folder, localization_manager::IParamResolver* resolver,
        std::shared_ptr<Log> log)
      : m_section(std::move(section)), m_folder(std::move(folder)), m_resolver(resolver), m_log(std::move(log)) {}

  yzo::result_t Localize(const yzo::types::basic_string_t<char16_t>& key,
                         yzo::types::basic_string_t<char16_t>& text) override {
    std::u16string expanded;
    Request request;
    // Read once, so a switch during the look-up cannot leave a half-filled request in the log.
    const bool record = m_log->record.load();
    const yzo::result_t r = Expand(key.view(), expanded, record ? &request : nullptr);
    if (record) {
      request.section = m_section->name;
      request.key = key.view();
      request.result = r;
      // Taken only after Expand has returned, so a resolver may itself use tables or read the log
      // without deadlocking here.
      std::lock_guard<std::mutex> lock(m_log->mutex);
      m_log->requests.push_back(std::move(request));
    }
    // Failed look-ups are recorded too, but leave the caller's text untouched.
    if (yzo::Failed(r)) return r;
    text.assign(expanded.data(), static_cast<std::uint32_t>(expanded.size()));
    return yzo::eOk;
  }

 private:
  ~Table() override = default;

  yzo::result_t Expand(std::u16string_view key, std::u16string& out, Request* request) {
    if (const yzo::result_t failure = m_log->lookupFailures[m_section->name].Check()) return failure;
    std::u16string templateText;
    {
      std::lock_guard<std::mutex> lock(m_section->mutex);
      const std::u16string* found = m_section->Find(m_folder, key);
      if (!found) return yzo::eNotFound;
      // Copied so that the section is unlocked while the resolver runs: the resolver can then look
      // up or edit the same section, and an edit cannot change the text halfway through.
      templateText = *found;
    }
    yzo::types::basic_string_t<char16_t> name, value;
    return ExpandTemplate(
        templateText,
        [&](std::u16string_view parameter, std::u16string& result) {
          name.assign(parameter.data(), static_cast<std::uint32_t>(parameter.size()));
          value.clear();
          // Without a resolver, a template with parameters fails, while one without any still
          // expands.
          const yzo::result_t r = m_resolver ? m_resolver->Resolve(name, value) : yzo::eNotFound;
          if (yzo::Succeeded(r)) result.assign(value.view());
          // For "{Count} of {Total}" answered with 3 and 10, this records (Count, 3) and (Total,
          // 10). A parameter used twice is asked and recorded twice. A failed one is recorded with
          // an empty value and is the last, because ExpandTemplate stops there.
          if (request) request->params.emplace_back(parameter, yzo::Succeeded(r) ? result : std::u16string());
          return r;
        },
        out);
  }

  std::shared_ptr<Section> m_section;
  std::string m_folder;
  Ref<localization_manager::IParamResolver> m_resolver;
  std::shared_ptr<Log> m_log;
};

LocalizationFactory::LocalizationFactory() : m_log(std::make_shared<Log>()) {}

LocalizationFactory::~LocalizationFactory() = default;

// Entries are not erased, so a name keeps one Section that all its tables and edits share.
// Returning a shared pointer lets callers release m_mutex before locking the section.
std::shared_ptr<LocalizationFactory::Section> LocalizationFactory::SectionOf(std::u16string_view section) {
  auto found = m_sections.find(section);
  if (found == m_sections.end()) {
    auto state = std::make_shared<Section>();
    state->name = section;
    found = m_sections.emplace(std::u16string(section), std::move(state)).first;
  }
  return found->second;
}

// Tests only that the file exists, without parsing it: a malformed file passes here, yet
// CreateLocalizer answers eNotFound. Edits alone do not make a section exist.
yzo::result_t LocalizationFactory::HasSection(const yzo::types::basic_string_t<char16_t>& section,
                                              const LocalizationDescriptor& descriptor) {
  std::shared_ptr<Section> state;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    state = SectionOf(section.view());
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  if (state->memory) return yzo::eOk;
  std::error_code error;
  return std::filesystem::is_regular_file(SectionPath(std::string(descriptor.first.view()), section.view()), error)
             ? yzo::eOk
             : yzo::eFalse;
}

yzo::result_t LocalizationFactory::CreateLocalizer(const yzo::types::basic_string_t<char16_t>& section,
                                                   const LocalizationDescriptor& descriptor,
                                                   localization_manager::IParamResolver* resolver,
                                                   ILocalizationTable** table) {
  if (!table) return yzo::eInvalidArgument;
  // Checked before the tableless mark, so an injected failure leaves that mark for the next call.
  if (const yzo::result_t failure = m_failures[std::u16string(section.view())].Check()) return failure;
  std::shared_ptr<Section> state;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const auto tableless = m_withoutTable.find(section.view()); tableless != m_withoutTable.end()) {
      // The mark serves one call. *table is not written, and whether the section exists is not
      // looked at.
      m_withoutTable.erase(tableless);
      return yzo::eOk;
    }
    state = SectionOf(section.view());
  }
  const std::string folder(descriptor.first.view());
  {
    // Held while reading, so concurrent calls for the same section and folder parse the file once.
    std::lock_guard<std::mutex> lock(state->mutex);
    // A parsed file is kept for the factory's later calls, so changes on disk are not picked up. A
    // failed read is not kept, and the next call tries again.
    if (!state->memory && !state->files.count(folder)) {
      std::optional<Templates> templates = ReadSectionFile(SectionPath(folder, section.view()));
      if (!templates) return yzo::eNotFound;
      state->files.emplace(folder, std::move(*templates));
    }
  }
  Ref<Table> made(new Table(std::move(state), folder, resolver, m_log));
  *table = made.detach();
  return yzo::eOk;
}

void LocalizationFactory::SetSection(std::u16string_view section, Templates templates) {
  std::shared_ptr<Section> state;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    state = SectionOf(section);
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  state->memory = std::move(templates);
  // Earlier edits would otherwise cover the new templates. Tables already made switch over at
  // their next look-up.
  state->edits.clear();
}

void LocalizationFactory::SetTemplate(std::u16string_view section, std::u16string_view key, std::u16string_view text) {
  std::shared_ptr<Section> state;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    state = SectionOf(section);
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  // Works before the section's file is read and for keys that its templates lack, because Find
  // consults the edits first.
  state->edits[std::u16string(key)] = std::u16string(text);
}

void LocalizationFactory::RemoveKey(std::u16string_view section, std::u16string_view key) {
  std::shared_ptr<Section> state;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    state = SectionOf(section);
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  // Stores an empty entry instead of erasing the edit, which would let the underlying template
  // show through again.
  state->edits[std::u16string(key)] = std::nullopt;
}

FailurePoints<std::u16string>& LocalizationFactory::lookupFailures() noexcept { return m_log->lookupFailures; }

void LocalizationFactory::AnswerNextWithoutTable(std::u16string_view section) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A set, so marking a section twice before its next creation still affects one call.
  m_withoutTable.emplace(section);
}

void LocalizationFactory::RecordRequests(bool record) { m_log->record.store(record); }

std::vector<LocalizationFactory::Request> LocalizationFactory::Requests() const {
  std::lock_guard<std::mutex> lock(m_log->mutex);
  return m_log->requests;
}

void LocalizationFactory::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_log->mutex);
  m_log->requests.clear();
}

}  // namespace refhost::localization
