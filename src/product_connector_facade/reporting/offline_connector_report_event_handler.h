#pragma once
// The target of report events while no connector handler is set: each event is kept with its
// description as one row of the offline store, and the store is replayed, row by row in store
// order, to a connector handler on a thread of its own.
#include <atomic>
#include <cstdint>
#include <memory>

#include "contracts/connector_reports.h"
#include "product_connector_facade/reporting/record_text_serializer.h"
#include "product_connector_facade/reporting/sqlite_repository.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/thread.h"

namespace product_connector_facade {

// The replay control of the offline handler; it has no id and is reached only by the mediator that
// made the handler. Each operation returns 0 or the failure's result.
struct IOfflineEventsContainer : yzo::IObject {
  using interface_list = yzo::object::type_list<>;

  // Starts a replay of the store to target on a new thread (ending a replay still held first).
  virtual yzo::result_t SendEventsAsync(product::facade::IConnectorReportEventHandler* target) = 0;
  // Makes a running replay end after the row it is handling and waits for its thread. On the
  // replay thread itself it only asks: a thread cannot wait for itself.
  virtual yzo::result_t Stop() = 0;
  // Asks a running replay to end after the row it is handling, without waiting.
  virtual yzo::result_t StopAsync() = 0;
  // Removes every stored row; a running replay goes on.
  virtual yzo::result_t Clear() = 0;
  // Whether the calling thread is the replay thread (a target may call back from there).
  virtual bool IsReplayThread() = 0;
};

class OfflineConnectorReportEventHandler final
    : public yzo::SimpleObjectBase<product::facade::IConnectorReportEventHandler, IOfflineEventsContainer>,
      private yzo::ComponentServices {
 public:
  using Store = std::shared_ptr<connector_reportdb::OfflineRepository>;

  OfflineConnectorReportEventHandler(yzo::IServiceLocator* locator, Store store);
  ~OfflineConnectorReportEventHandler() override;

  // Stores the event with its description.
  yzo::result_t OnReport(const yzo::anyptr& event, const yzo::types::basic_string_t<char16_t>& description) override;

  yzo::result_t SendEventsAsync(product::facade::IConnectorReportEventHandler* target) override;
  yzo::result_t Stop() override;
  yzo::result_t StopAsync() override;
  yzo::result_t Clear() override;
  bool IsReplayThread() override;

 private:
  class ReplayWork;

  // With m_control held: ends a held replay thread and clears the stop flag.
  void JoinReplay();
  void Replay(yzo::intrusive_ptr<product::facade::IConnectorReportEventHandler> target);
  // Sends one row and deletes it once taken; a row that cannot be read back is deleted unsent.
  void ReplayRow(const RecordTextSerializer& records, product::facade::IConnectorReportEventHandler* target,
                 std::uint64_t id, connector_reportdb::OfflineItem& row);

  Store m_store;
  std::atomic<bool> m_stop{false};
  // Guards the thread member: the replay is started, stopped and joined by one caller at a time.
  yzo::Mutex m_control;
  yzo::ModuleThread m_thread;
  std::atomic<std::uint32_t> m_replayThreadId{0};
};

}  // namespace product_connector_facade
