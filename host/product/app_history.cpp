/*
 * Serves a settable list of items through a chain of calls and records what each query asked for.
 * A caller takes the key from GetProcess to GetDetails, then gets a History object from
 * GetHistory, whose Query opens a Cursor over a copy of the items. m_lastKey links the steps:
 * GetDetails stores it and the next Query logs it. History and Cursor each hold a reference to the
 * services object, so its mutex, lists and failure points stay valid while they live.
 */
#include "host/product/app_history.h"

#include "host/framework/service_locator.h"

namespace refhost {

namespace history = product::app_history;

class AppHistoryServices::Cursor final : public HostObject<history::IHistoryCursor> {
 public:
  Cursor(Ref<AppHistoryServices> owner, std::vector<Item> items)
      : m_owner(std::move(owner)), m_items(std::move(items)) {}

  yzo::result_t GetCount(std::uint32_t* count) override {
    if (!count) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_owner->m_failures[Step::kCount].Check()) return code;
    *count = static_cast<std::uint32_t>(m_items.size());
    return yzo::eOk;
  }
  yzo::result_t GetItem(std::uint32_t index, history::HistoryItem* out) override {
    if (!out || index >= m_items.size()) return yzo::eInvalidArgument;
    if (m_items[index].itemFails) return yzo::eNotFound;
    out->kind = m_items[index].kind;
    out->value = m_items[index].value;
    return yzo::eOk;
  }
  yzo::result_t GetText(std::uint32_t index, std::uint32_t part, yzo::types::basic_string_t<char16_t>* out) override {
    // parts has three entries, so part runs from 0 to 2. textFails is separate from itemFails: an
    // item can deliver its kind and value through GetItem and still fail here.
    if (!out || index >= m_items.size() || part > 2) return yzo::eInvalidArgument;
    if (m_items[index].textFails) return yzo::eNotFound;
    *out = yzo::types::basic_string_t<char16_t>(std::u16string_view(m_items[index].parts[part]));
    return yzo::eOk;
  }

 private:
  ~Cursor() override = default;
  Ref<AppHistoryServices> m_owner;
  std::vector<Item> m_items;
};

class AppHistoryServices::History final : public HostObject<history::IAppHistory> {
 public:
  explicit History(Ref<AppHistoryServices> owner) : m_owner(std::move(owner)) {}

  yzo::result_t Query(std::uint32_t processId, const yzo::types::basic_string_t<char16_t>& applicationPath,
                      const yzo::types::vector_t<std::uint32_t>& kinds, std::uint32_t flags,
                      history::IHistoryCursor** out) override {
    if (!out) return yzo::eInvalidArgument;
    // A forced failure returns before the push below, so Queries lists only the calls that passed
    // this point.
    if (const yzo::result_t code = m_owner->m_failures[Step::kQuery].Check()) return code;
    std::vector<Item> items;
    {
      const std::lock_guard<std::mutex> lock(m_owner->m_mutex);
      m_owner->m_queries.push_back({processId, std::u16string(applicationPath.data(), applicationPath.size()),
                                    std::vector<std::uint32_t>(kinds.begin(), kinds.end()), flags, m_owner->m_lastKey});
      // The cursor gets its own copy, so a later SetItems does not change an open cursor, and its
      // methods read m_items without a lock. Path, kinds and flags are logged but do not filter
      // the items.
      items = m_owner->m_items;
    }
    *out = Make<Cursor>(m_owner, std::move(items)).detach();
    return yzo::eOk;
  }

 private:
  ~History() override = default;
  Ref<AppHistoryServices> m_owner;
};

void AppHistoryServices::RegisterAt(ServiceLocator& locator) {
  locator.Register(history::IProcessInfoService::iid, static_cast<history::IProcessInfoService*>(this));
  locator.Register(history::IProcessDetailsService::iid, static_cast<history::IProcessDetailsService*>(this));
  locator.Register(history::IAppHistoryProvider::iid, static_cast<history::IAppHistoryProvider*>(this));
}

void AppHistoryServices::SetItems(std::vector<Item> items) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_items = std::move(items);
}

std::vector<AppHistoryServices::Query> AppHistoryServices::Queries() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_queries;
}

yzo::result_t AppHistoryServices::GetProcess(std::uint32_t processId, history::ProcessRecord* out) {
  if (!out) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Step::kProcess].Check()) return code;
  // The process id fills the low 32 bits and 0x50 stands above them, so distinct ids give distinct
  // keys: id 0x1234 gives 0x5000001234.
  out->historyKey = 0x5000000000ull + processId;
  return yzo::eOk;
}

yzo::result_t AppHistoryServices::GetDetails(std::uint64_t historyKey, history::ProcessDetails* out) {
  if (!out) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Step::kDetails].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // The key is kept only for the query log; a query made before any successful GetDetails records
  // 0.
  m_lastKey = historyKey;
  return yzo::eOk;
}

yzo::result_t AppHistoryServices::GetHistory(yzo::iid_t iid, void** out) {
  if (!out) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Step::kHistory].Check()) return code;
  if (iid != history::IAppHistory::iid) return yzo::eNoInterface;
  // attach takes over a reference without adding one, so AddRef must come first; otherwise the
  // History would later release a reference it never owned.
  AddRef();
  *out = Make<History>(Ref<AppHistoryServices>::attach(this)).detach();
  return yzo::eOk;
}

}  // namespace refhost
