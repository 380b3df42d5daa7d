#pragma once
// Every localized report text comes through here: the localizer of one section over the host's
// table, and the cache that hands out one shared localizer per section name.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/noncopyable.hpp>

#include "contracts/localization_manager.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/types/basic_string.h"

namespace product::localization {

using text_t = yzo::types::basic_string_t<char16_t>;

// Named parameters of a template, ordered by UTF-16 code unit.
using LocalizationParams = std::map<text_t, text_t>;

// The localizer of one section. Not a framework component: held through std::shared_ptr.
class ILocalizer {
 public:
  virtual ~ILocalizer() = default;
  // The key's text with its parameters filled in; a failed look-up throws
  // yzo::CheckResultFailedException with the look-up's result.
  virtual void Localize(text_t& out, const text_t& key, const LocalizationParams& params) = 0;
  virtual void Localize(text_t& out, const text_t& key) = 0;
  // The same without throwing: the look-up's result; out is left unchanged on a failure, so that
  // a caller may fill it with a default first.
  virtual yzo::result_t TryLocalize(const text_t& key, const LocalizationParams& params, text_t& out) = 0;
  virtual yzo::result_t TryLocalize(const text_t& key, text_t& out) = 0;
};

class ILocalizerCache {
 public:
  virtual ~ILocalizerCache() = default;
  // The section's localizer, made at the first request for the name (exact, case-sensitive) and
  // kept for the cache's lifetime; never empty. A failure to make it throws and is not kept.
  virtual void Get(std::shared_ptr<ILocalizer>& out, const text_t& section) = 0;
};

// The request hash: MurmurHash2 over the little-endian UTF-16 units of the request text, the key
// and then each parameter's name and value, each part preceded by its length (two units holding
// its 32-bit unit count), so that no two different requests have the same text.
std::uint32_t LocalizationRequestHash(const text_t& key, const LocalizationParams& params);

// The resolver through which a table reads the parameters of the request under way.
class MapParamsResolver final : public yzo::SimpleObjectBase<localization_manager::IParamResolver> {
 public:
  yzo::result_t Resolve(const text_t& name, text_t& value) override;

  // Makes params the request's parameters (null: none) and returns the ones they replace.
  const LocalizationParams* Exchange(const LocalizationParams* params) noexcept;

 private:
  const LocalizationParams* m_params = nullptr;
};

// The requests that a section's table answered "not found". The texts come partly from outside
// (file and user names in row values), so the memory is bounded and forgets its oldest requests
// first. A request is found by the hash of its key first, so that the requests of keys that never
// failed cost one look-up of a short hash; its text is never built to be looked up.
class RequestFailureMemory {
 public:
  static constexpr std::size_t kMaxRequests = 256;
  static constexpr std::size_t kMaxUnits = 64 * 1024;

  RequestFailureMemory();
  // The hash of a request's key under which the memory files the request.
  static std::uint32_t KeyHash(const text_t& key) noexcept;
  bool Contains(std::uint32_t keyHash, const text_t& key, const LocalizationParams& params) const;
  // A request longer than the whole unit budget is not remembered.
  void Remember(std::uint32_t keyHash, const text_t& key, const LocalizationParams& params);
  std::size_t Size() const noexcept { return m_order.size(); }

  // The request text whose hash is LocalizationRequestHash.
  static std::u16string RequestText(const text_t& key, const LocalizationParams& params);

 private:
  struct Remembered {
    std::uint32_t keyHash;
    std::uint32_t hash;   // of the whole request
    std::u16string text;  // RequestText of the request
  };
  struct Identity {
    std::size_t operator()(std::uint32_t hash) const noexcept { return hash; }
  };

  std::unordered_multimap<std::uint32_t, const Remembered*, Identity> m_index;  // by key hash, into m_order
  std::deque<Remembered> m_order;                                               // oldest first
  std::size_t m_units = 0;
};

class MapLocalizer final : public ILocalizer, private boost::noncopyable {
 public:
  // Throws yzo::CheckFailedException for a null factory and yzo::CheckResultFailedException
  // when the factory cannot make the section's table.
  MapLocalizer(ILocalizationFactory* factory, const text_t& section, LocalizationDescriptor descriptor);

  void Localize(text_t& out, const text_t& key, const LocalizationParams& params) override;
  void Localize(text_t& out, const text_t& key) override;
  // A request that the table answered "not found" (0x8000004c) before answers 0x8000004b at once,
  // without asking the table; a request that failed otherwise is asked again.
  yzo::result_t TryLocalize(const text_t& key, const LocalizationParams& params, text_t& out) override;
  yzo::result_t TryLocalize(const text_t& key, text_t& out) override;

  std::size_t RememberedFailures() const;

 private:
  // Serialises every request: the resolver holds one request's parameters at a time.
  mutable yzo::Mutex m_mutex;
  yzo::intrusive_ptr<ILocalizationTable> m_table;
  yzo::intrusive_ptr<MapParamsResolver> m_resolver;
  RequestFailureMemory m_failures;
  // The table's answer before it is handed out, kept between requests so its room is reused.
  text_t m_answer;
};

class MapLocalizerCache final : public ILocalizerCache, private boost::noncopyable {
 public:
  // A null factory is accepted here and fails at the first Get.
  MapLocalizerCache(ILocalizationFactory* factory, std::uint32_t kind, const yzo::types::basic_string_t<char>& first,
                    const yzo::types::basic_string_t<char>& second);

  void Get(std::shared_ptr<ILocalizer>& out, const text_t& section) override;

 private:
  // Held while a missing localizer is made (its constructor calls the factory).
  yzo::Mutex m_mutex;
  yzo::intrusive_ptr<ILocalizationFactory> m_factory;
  LocalizationDescriptor m_descriptor;
  std::map<text_t, std::shared_ptr<MapLocalizer>> m_localizers;
};

}  // namespace product::localization
