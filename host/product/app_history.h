#pragma once
// The host's application history services: the process service (0x55ad1c93), the process details
// service (0xe543e1c4) and the history provider (0x238e8fa8), whose history object (0xdd6ee252)
// opens a cursor over the items set here. Each step can fail on demand.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/advanced_disinfection.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/framework/service_locator.h"

namespace refhost {

class AppHistoryServices final
    : public HostObject<product::app_history::IProcessInfoService, product::app_history::IProcessDetailsService,
                        product::app_history::IAppHistoryProvider> {
 public:
  struct Item {
    std::uint32_t kind;
    std::uint64_t value;
    std::u16string parts[3];
    bool itemFails = false;
    bool textFails = false;  // every text of the item
  };
  enum class Step { kProcess, kDetails, kHistory, kQuery, kCount };

  // Registers the three services at locator.
  void RegisterAt(ServiceLocator& locator);
  void SetItems(std::vector<Item> items);
  FailurePoints<Step>& failures() noexcept { return m_failures; }
  // The arguments of the last query: process id, path, kinds and flags.
  struct Query {
    std::uint32_t processId;
    std::u16string path;
    std::vector<std::uint32_t> kinds;
    std::uint32_t flags;
    std::uint64_t historyKey;
  };
  std::vector<Query> Queries() const;

  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t GetProcess(std::uint32_t processId, product::app_history::ProcessRecord* out) override;
  yzo::result_t GetDetails(std::uint64_t historyKey, product::app_history::ProcessDetails* out) override;
  yzo::result_t GetHistory(yzo::iid_t iid, void** out) override;

 private:
  class History;
  class Cursor;
  ~AppHistoryServices() override = default;

  mutable std::mutex m_mutex;
  std::vector<Item> m_items;
  std::vector<Query> m_queries;
  std::uint64_t m_lastKey = 0;
  FailurePoints<Step> m_failures;
};

}  // namespace refhost
