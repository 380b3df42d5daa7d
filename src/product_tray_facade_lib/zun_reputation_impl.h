#pragma once
// product::facade::tray::ZunReputationDispatcher: the cloud reputation look-up of a file. A
// look-up opens a reputation window in the caller's tray (OnShowZunReputation with a new request
// id), asks the product's reputation service without waiting and forwards its answer to the
// window (OnUpdateZunReputation) unless the window was closed meanwhile.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "contracts/zun_reputation.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "product_tray_facade_lib/zun_helpers.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade::tray {

class ZunReputationDispatcher
    : public yzo::object::Combine<
          yzo::object::Ifaces<IZunReputation, IZunReputationUiInteraction, IZunReputationEvents>,
          EventSessionDispatcher<IZunReputationEventsSubscription, IZunReputationEvents>> {
 public:
  class Request;
  // Every request alive, stored or not: the dispatcher closes them all before it goes, so that no
  // late answer reaches it.
  struct LiveRequests {
    yzo::CriticalSection lock;
    std::set<Request*> requests;
  };

  explicit ZunReputationDispatcher(yzo::IServiceLocator* locator);
  ~ZunReputationDispatcher();

  yzo::result_t ShowZunReputationForPath(const wide_text_t& path) override;
  yzo::result_t OnZunReputationWindowClose(const narrow_text_t& requestId) override;
  yzo::result_t OnShowZunReputation(const narrow_text_t& requestId, ZunMode mode, const ModuleInfo& module,
                                    const ModuleSignatureInfo& signature) override;
  yzo::result_t OnUpdateZunReputation(const narrow_text_t& requestId, yzo::result_t result,
                                      const ZunReputationInfo& reputation) override;

 private:
  yzo::ComponentServices m_services;
  std::shared_ptr<LiveRequests> m_live;
  yzo::CriticalSection m_requestsLock;  // guards m_requests only
  std::unordered_map<narrow_text_t, yzo::intrusive_ptr<Request>> m_requests;
};

// One look-up, from the opening of its window until the window is closed and the reputation
// service has given its answer.
class ZunReputationDispatcher::Request final
    : public yzo::SimpleObjectBase<app_ctrl::facade::product::ui::IModuleZunInfoCallback> {
 public:
  Request(yzo::IServiceLocator* locator, std::shared_ptr<LiveRequests> live, wide_text_t path,
          IZunReputationEvents* ui);
  ~Request() override;

  const narrow_text_t& Id() const noexcept { return m_id; }
  // Opens the window; a failure leaves the request closed.
  yzo::result_t ShowUi(const ModuleInformation& module, const ModuleSignatureInformation& signature);
  // Starts the look-up; a query that cannot be started is delivered as an error.
  yzo::result_t QueryReputation(const ModuleInformation& module);
  void OnWindowClosed();
  // The dispatcher is going: no call through m_ui from now on (also from inside one running on
  // this thread, whose lock is then already held).
  void CloseForGood() noexcept;

  yzo::result_t OnComplete(const ModuleZunInfo& info, std::uint32_t status) override;
  yzo::result_t OnError(yzo::result_t error) override;

 private:
  yzo::result_t ProcessReputationCallback(yzo::result_t result, const ModuleZunInfo& info);

  yzo::ObjectModuleAutoLock m_moduleLock;
  yzo::ComponentServices m_services;
  std::shared_ptr<LiveRequests> m_live;
  narrow_text_t m_id;
  wide_text_t m_path;
  IZunReputationEvents* m_ui;  // the dispatcher's own events; used only while not closed
  NonRecursiveMutex m_mutex;   // guards m_closed and every call through m_ui
  bool m_closed = true;
};

}  // namespace product::facade::tray
