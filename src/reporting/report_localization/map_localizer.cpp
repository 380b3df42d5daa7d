#include "reporting/report_localization/map_localizer.h"

#include <utility>

#include "yzo/check.h"

namespace product::localization {

namespace {

constexpr const char* kSource = "map_localizer";

void AppendPart(std::u16string& request, std::u16string_view part) {
  const auto units = static_cast<std::uint32_t>(part.size());
  request.push_back(static_cast<char16_t>(units & 0xffff));
  request.push_back(static_cast<char16_t>(units >> 16));
  request.append(part);
}

std::uint32_t HashOfRequest(std::u16string_view request) noexcept {
  return yzo::MurmurHash2(request.data(), static_cast<std::uint32_t>(request.size() * sizeof(char16_t)));
}

}  // namespace

std::u16string RequestFailureMemory::RequestText(const text_t& key, const LocalizationParams& params) {
  std::u16string request;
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

std::uint32_t LocalizationRequestHash(const text_t& key, const LocalizationParams& params) {
  return HashOfRequest(RequestFailureMemory::RequestText(key, params));
}

std::size_t RequestFailureMemory::Hash::operator()(std::u16string_view request) const noexcept {
  return HashOfRequest(request);
}

RequestFailureMemory::RequestFailureMemory() : m_requests(8) { m_requests.max_load_factor(1.0f); }

bool RequestFailureMemory::Contains(std::u16string_view request) const { return m_requests.count(request) != 0; }

void RequestFailureMemory::Remember(std::u16string request) {
  if (request.size() > kMaxUnits || Contains(request)) return;
  while (!m_order.empty() && (m_order.size() >= kMaxRequests || m_units + request.size() > kMaxUnits)) {
    m_requests.erase(m_order.front());
    m_units -= m_order.front().size();
    m_order.pop_front();
  }
  m_order.push_back(std::move(request));
  m_units += m_order.back().size();
  // A deque keeps its elements in place when it grows or shrinks at its ends.
  m_requests.insert(m_order.back());
}

yzo::result_t MapParamsResolver::Resolve(const text_t& name, text_t& value) {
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
  m_table = yzo::intrusive_ptr<ILocalizationTable>::attach(table);
  YZO_CHECK_RESULT_AT(kSource, 32, r);
  // A factory that answers success without a table has not made one.
  if (!m_table) throw yzo::CheckResultFailedException(kSource, 32, yzo::eNoInterface);
}

void MapLocalizer::Localize(text_t& out, const text_t& key, const LocalizationParams& params) {
  out.clear();
  YZO_CHECK_RESULT_AT(kSource, 44, TryLocalize(key, params, out));
}

void MapLocalizer::Localize(text_t& out, const text_t& key) { Localize(out, key, LocalizationParams()); }

yzo::result_t MapLocalizer::TryLocalize(const text_t& key, const LocalizationParams& params, text_t& out) {
  std::u16string request;
  if (m_anyFailure.load(std::memory_order_acquire)) request = RequestFailureMemory::RequestText(key, params);

  std::lock_guard<std::mutex> lock(m_mutex);
  // A failure remembered by another request since the look at the flag.
  if (request.empty() && m_failures.Size() != 0) request = RequestFailureMemory::RequestText(key, params);
  if (!request.empty() && m_failures.Contains(request)) return yzo::eUnspecified;

  struct ParamsScope {
    MapParamsResolver& resolver;
    const LocalizationParams* previous;
    ~ParamsScope() { resolver.Exchange(previous); }
  } scope{*m_resolver, m_resolver->Exchange(&params)};

  m_answer.clear();
  const yzo::result_t r = m_table->Localize(key, m_answer);
  if (yzo::Failed(r)) {
    // Only the table's "not found" is an answer about the data; any other failure (memory, a
    // failing service) may pass and is asked again next time.
    if (r == yzo::eNotFound) {
      if (request.empty()) request = RequestFailureMemory::RequestText(key, params);
      m_failures.Remember(std::move(request));
      m_anyFailure.store(true, std::memory_order_release);
    }
    return r;
  }
  out.assign(m_answer.data(), m_answer.size());
  return r;
}

yzo::result_t MapLocalizer::TryLocalize(const text_t& key, text_t& out) {
  return TryLocalize(key, LocalizationParams(), out);
}

std::size_t MapLocalizer::RememberedFailures() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_failures.Size();
}

MapLocalizerCache::MapLocalizerCache(ILocalizationFactory* factory, std::uint32_t kind,
                                     const yzo::types::basic_string_t<char>& first,
                                     const yzo::types::basic_string_t<char>& second)
    : m_factory(factory), m_descriptor{kind, first, second} {}

void MapLocalizerCache::Get(std::shared_ptr<ILocalizer>& out, const text_t& section) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_localizers.find(section);
  if (found == m_localizers.end())
    found = m_localizers.emplace(section, std::make_shared<MapLocalizer>(m_factory.get(), section, m_descriptor)).first;
  out = found->second;
}

}  // namespace product::localization
