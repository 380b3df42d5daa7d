/*
 * Answers text requests made of a section, a key and named parameters. The cache creates one
 * localizer per section on first use and shares it afterwards. A localizer lends the caller's
 * parameters to its resolver for the length of one table lookup, then copies the answer out.
 * Requests that the table did not find go into a bounded memory, so repeats fail without another
 * lookup. The localizer's mutex guards the resolver, the answer buffer and that memory together.
 */
#include "reporting/report_localization/map_localizer.h"

#include <utility>

#include "yzo/check.h"

namespace product::localization {

namespace {

constexpr const char* kSource = "map_localizer";

// Writes the length as two units, low half first, then the text. The lengths keep apart requests
// whose joined texts agree, such as "ab", "c" and "a", "bc". HashPart and MatchPart follow the
// same layout and must change with it.
void AppendPart(std::u16string& request, std::u16string_view part) {
  const auto units = static_cast<std::uint32_t>(part.size());
  request.push_back(static_cast<char16_t>(units & 0xffff));
  request.push_back(static_cast<char16_t>(units >> 16));
  request.append(part);
}

std::uint32_t HashOfRequest(std::u16string_view request) noexcept {
  return yzo::MurmurHash2(request.data(), static_cast<std::uint32_t>(request.size() * sizeof(char16_t)));
}

// FNV-1a over the units of the request text, fed part by part.
constexpr std::uint32_t kFnvOffset = 0x811c9dc5u;
constexpr std::uint32_t kFnvPrime = 0x01000193u;

// Takes in the units that AppendPart would write, so a request can be hashed without building its
// string. It mixes whole 16-bit units, so the results differ from FNV-1a over bytes.
void HashPart(std::uint32_t& hash, std::u16string_view part) noexcept {
  const auto units = static_cast<std::uint32_t>(part.size());
  hash = (hash ^ (units & 0xffff)) * kFnvPrime;
  hash = (hash ^ (units >> 16)) * kFnvPrime;
  for (const char16_t unit : part) hash = (hash ^ unit) * kFnvPrime;
}

// The hash of the whole request, which continues the hash of its key.
std::uint32_t RequestHash(std::uint32_t keyHash, const LocalizationParams& params) noexcept {
  std::uint32_t hash = keyHash;
  for (const auto& [name, value] : params) {
    HashPart(hash, name.view());
    HashPart(hash, value.view());
  }
  return hash;
}

// Whether text, from at, continues with part as RequestText writes it; at moves past it.
bool MatchPart(std::u16string_view text, std::size_t& at, std::u16string_view part) noexcept {
  const auto units = static_cast<std::uint32_t>(part.size());
  // at never passes the end, because it advances only after this check, so the subtraction cannot
  // wrap.
  if (text.size() - at < 2 + part.size()) return false;
  if (text[at] != static_cast<char16_t>(units & 0xffff) || text[at + 1] != static_cast<char16_t>(units >> 16))
    return false;
  if (text.compare(at + 2, part.size(), part) != 0) return false;
  at += 2 + part.size();
  return true;
}

bool IsRequestText(std::u16string_view text, const text_t& key, const LocalizationParams& params) noexcept {
  std::size_t at = 0;
  if (!MatchPart(text, at, key.view())) return false;
  for (const auto& [name, value] : params)
    if (!MatchPart(text, at, name.view()) || !MatchPart(text, at, value.view())) return false;
  // Text left over means the remembered request had more parameters than this one, which makes it
  // a different request.
  return at == text.size();
}

}  // namespace

std::u16string RequestFailureMemory::RequestText(const text_t& key, const LocalizationParams& params) {
  std::u16string request;
  // Two length units for the key and four for each name and value pair: key "ab" with n = "xyz"
  // needs 4 + 8 = 12 units.
  std::size_t units = 2 + key.size();
  for (const auto& [name, value] : params) units += 4 + name.size() + value.size();
  request.reserve(units);
  AppendPart(request, key.view());
  for (const auto& [name, value] : params) {
    AppendPart(request, name.view());
    AppendPart(request, value.view());
  }
  return request;
}

// Uses MurmurHash2 over the built text, so the result cannot be compared with the FNV hashes that
// the failure memory keeps.
std::uint32_t LocalizationRequestHash(const text_t& key, const LocalizationParams& params) {
  return HashOfRequest(RequestFailureMemory::RequestText(key, params));
}

std::uint32_t RequestFailureMemory::KeyHash(const text_t& key) noexcept {
  std::uint32_t hash = kFnvOffset;
  HashPart(hash, key.view());
  return hash;
}

RequestFailureMemory::RequestFailureMemory() : m_index(8) { m_index.max_load_factor(1.0f); }

// The key hash alone rules out unknown keys before any parameter is hashed. A candidate must then
// match in full hash and in text, so a hash collision cannot make a good request fail.
bool RequestFailureMemory::Contains(std::uint32_t keyHash, const text_t& key, const LocalizationParams& params) const {
  const auto [first, last] = m_index.equal_range(keyHash);
  if (first == last) return false;
  const std::uint32_t hash = RequestHash(keyHash, params);
  for (auto it = first; it != last; ++it)
    if (it->second->hash == hash && IsRequestText(it->second->text, key, params)) return true;
  return false;
}

void RequestFailureMemory::Remember(std::uint32_t keyHash, const text_t& key, const LocalizationParams& params) {
  if (Contains(keyHash, key, params)) return;
  std::u16string request = RequestText(key, params);
  // Such a request could never fit, and going on would empty the whole memory for nothing.
  if (request.size() > kMaxUnits) return;
  // Drops the oldest requests until both the count and the total length leave room for the new
  // one.
  while (!m_order.empty() && (m_order.size() >= kMaxRequests || m_units + request.size() > kMaxUnits)) {
    const Remembered& oldest = m_order.front();
    // Requests with the same key but other parameters share a key hash, so the entry is found by
    // its address. It must leave the index before pop_front destroys the text it points to.
    for (auto [it, last] = m_index.equal_range(oldest.keyHash); it != last; ++it)
      if (it->second == &oldest) {
        m_index.erase(it);
        break;
      }
    m_units -= oldest.text.size();
    m_order.pop_front();
  }
  m_order.push_back({keyHash, RequestHash(keyHash, params), std::move(request)});
  // Counted from the stored text, because request has been moved from.
  m_units += m_order.back().text.size();
  // A deque keeps its elements in place when it grows or shrinks at its ends.
  m_index.emplace(keyHash, &m_order.back());
}

yzo::result_t MapParamsResolver::Resolve(const text_t& name, text_t& value) {
  // Outside a lookup no parameters are lent, so every name is unknown.
  if (!m_params) return yzo::eNotFound;
  const auto found = m_params->find(name);
  if (found == m_params->end()) return yzo::eNotFound;
  value.assign(found->second.data(), found->second.size());
  return yzo::eOk;
}

const LocalizationParams* MapParamsResolver::Exchange(const LocalizationParams* params) noexcept {
  return std::exchange(m_params, params);
}

MapLocalizer::MapLocalizer(ILocalizationFactory* factory, const text_t& section, LocalizationDescriptor descriptor)
    : m_resolver(yzo::MakeSimpleObject<MapParamsResolver>()) {
  YZO_CHECK_AT(kSource, 30, factory != nullptr);
  ILocalizationTable* table = nullptr;
  const yzo::result_t r = factory->CreateLocalizer(section, descriptor, m_resolver.get(), &table);
  // Takes ownership before the result is checked, so a table handed over together with a failure
  // is still released.
  m_table = yzo::intrusive_ptr<ILocalizationTable>::attach(table);
  YZO_CHECK_RESULT_AT(kSource, 32, r);
  // A factory that answers success without a table has not made one.
  if (!m_table) throw yzo::CheckResultFailedException(kSource, 32, yzo::eNoInterface);
}

void MapLocalizer::Localize(text_t& out, const text_t& key, const LocalizationParams& params) {
  // Clears first, so a failed lookup leaves an empty text. For this reason out must not be the
  // same object as key or a value in params.
  out.clear();
  YZO_CHECK_RESULT_AT(kSource, 44, TryLocalize(key, params, out));
}

void MapLocalizer::Localize(text_t& out, const text_t& key) { Localize(out, key, LocalizationParams()); }

yzo::result_t MapLocalizer::TryLocalize(const text_t& key, const LocalizationParams& params, text_t& out) {
  const std::uint32_t keyHash = RequestFailureMemory::KeyHash(key);

  std::lock_guard<yzo::Mutex> lock(m_mutex);
  // A repeat returns eUnspecified where the first attempt returned eNotFound, so callers should
  // test for failure and not for one code.
  if (m_failures.Contains(keyHash, key, params)) return yzo::eUnspecified;

  // Puts the previous parameters back on every way out, exceptions included, so the resolver keeps
  // no pointer to the caller's params after the call.
  struct ParamsScope {
    MapParamsResolver& resolver;
    const LocalizationParams* previous;
    ~ParamsScope() { resolver.Exchange(previous); }
  } scope{*m_resolver, m_resolver->Exchange(&params)};

  // The table writes into this member and out is assigned only on success, so a failed call leaves
  // out untouched.
  m_answer.clear();
  const yzo::result_t r = m_table->Localize(key, m_answer);
  if (yzo::Failed(r)) {
    // Only the table's "not found" is an answer about the data; any other failure (memory, a
    // failing service) may pass and is asked again next time.
    if (r == yzo::eNotFound) m_failures.Remember(keyHash, key, params);
    return r;
  }
  out.assign(m_answer.data(), m_answer.size());
  return r;
}

yzo::result_t MapLocalizer::TryLocalize(const text_t& key, text_t& out) {
  return TryLocalize(key, LocalizationParams(), out);
}

std::size_t MapLocalizer::RememberedFailures() const {
  std::lock_guard<yzo::Mutex> lock(m_mutex);
  return m_failures.Size();
}

MapLocalizerCache::MapLocalizerCache(ILocalizationFactory* factory, std::uint32_t kind,
                                     const yzo::types::basic_string_t<char>& first,
                                     const yzo::types::basic_string_t<char>& second)
    : m_factory(factory), m_descriptor{kind, first, second} {}

void MapLocalizerCache::Get(std::shared_ptr<ILocalizer>& out, const text_t& section) {
  // Held during creation too, so two threads asking for a new section get the same localizer. If
  // the constructor throws, nothing is stored and the next request tries again.
  std::lock_guard<yzo::Mutex> lock(m_mutex);
  auto found = m_localizers.find(section);
  if (found == m_localizers.end())
    found = m_localizers.emplace(section, std::make_shared<MapLocalizer>(m_factory.get(), section, m_descriptor)).first;
  out = found->second;
}

}  // namespace product::localization
