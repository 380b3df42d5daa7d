#pragma once
// product::facade::tray::ZunAgreementEventsController and its consent requests. The controller
// keeps every pending request under its id, asks the trays of one session or of all sessions to
// show it, takes the first verdict a tray sends back, tells every tray that the request is over
// and lets the request carry the verdict out: the product's agreement checker is told the user's
// choices, or the verdict goes back to the client that asked (the initiator), or both. Each time a
// tray connects it asks the agreement checker whether the user must accept the agreement.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "contracts/tray_state.h"
#include "contracts/zun_agreement.h"
#include "product_tray_facade_lib/event_session_dispatcher.h"
#include "product_tray_facade_lib/zun_helpers.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"

namespace product::facade::tray {

// The initiators' sinks.
using ZunAgreementAcceptEventsSource =
    yzo::EventDispatcher2<IZunAgreementAcceptEventsSubscription, IZunAgreementAcceptEvents>;

// The network mode and, on the private network, its licence text; read at construction.
class PrivateZunInfoProvider {
 public:
  explicit PrivateZunInfoProvider(yzo::IServiceLocator* locator);

  wide_text_t eula;  // empty on the public network
  bool isPrivate = false;
};

// The agreement in force, read at construction.
class GlobalZunInfoProvider {
 public:
  explicit GlobalZunInfoProvider(yzo::IServiceLocator* locator);

  // The text shown to the user.
  const wide_text_t& Text() const noexcept { return m_agreement.texts[1]; }
  // The agreement whose service ids the choices take.
  const ZunAgreement& ServiceIds() const noexcept { return m_agreement; }

 private:
  ZunAgreement m_agreement;
};

class ZunAgreementEventsController
    : public yzo::object::Combine<yzo::object::Ifaces<IZunAgreementRequest, IZunAgreementAcceptEvents>,
                                  EventSessionDispatcher<IZunEventsSubscription, IZunEvents>,
                                  ZunAgreementAcceptEventsSource> {
 public:
  // A pending consent request; the controller's table owns it. Its operations run with the
  // controller's lock held.
  class Request {
   public:
    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    virtual ~Request() = default;

    virtual ZunAgreementRequestInfo GetRequestInfo() const = 0;
    // Carries the verdict out: 0 when done, 1 when there was nothing to do, 0x8000004c when the
    // initiator is gone, another failure code when a service failed.
    virtual yzo::result_t OnZunAgreementAcceptResult(const ZunAgreementAcceptVerdict& verdict) = 0;

    const narrow_text_t& Id() const noexcept { return id; }

   protected:
    narrow_text_t id;
  };

  // Subscribes to the tray state's connections; the component is not made when that fails.
  explicit ZunAgreementEventsController(yzo::IServiceLocator* locator);
  ~ZunAgreementEventsController();

  yzo::result_t OnUserChangeSettings(std::uint32_t pid, std::uint32_t sessionId, IZunAgreementAcceptEvents* initiator,
                                     narrow_text_t* requestId) override;
  yzo::result_t OnUserInstallPatch(IZunAgreementAcceptEvents* initiator, std::uint32_t mode, const wide_text_t& text,
                                   narrow_text_t* requestId) override;
  yzo::result_t OnUserInstallPatchBySession(std::uint32_t sessionId, IZunAgreementAcceptEvents* initiator,
                                            std::uint32_t mode, const wide_text_t& text,
                                            narrow_text_t* requestId) override;
  yzo::result_t OnPatchInstall(IZunAgreementAcceptEvents* initiator, std::uint32_t mode, const wide_text_t& text,
                               narrow_text_t* requestId) override;
  yzo::result_t ViewZunEula(std::uint32_t pid, std::uint32_t sessionId) override;
  yzo::result_t OnZunAgreementAcceptResult(const narrow_text_t& requestId,
                                           const ZunAgreementAcceptVerdict& verdict) override;

  // Asks every session to accept the agreement when the agreement checker says the user must;
  // the pending start-up request is asked again rather than a new one made.
  void CheckZunAgreementAtStartup();

 private:
  class TrayStateEventImpl;
  using RequestPtr = std::unique_ptr<Request>;

  // The three request-making operations: the initiator checked, then under the controller's lock
  // the request that get() gives is asked by ask(request) and its id handed out.
  template <class Get, class Ask>
  yzo::result_t MakeAndAsk(const char* context, IZunAgreementAcceptEvents* initiator, narrow_text_t* requestId,
                           const std::string& scopeName, Get&& get, Ask&& ask);
  RequestPtr MakeUserChangeSettingsRequest(IZunAgreementAcceptEvents* initiator);
  Request& GetPatchRequest(IZunAgreementAcceptEvents* initiator, std::uint32_t mode, const wide_text_t& text);

  Request& PutRequest(RequestPtr request);
  Request& GetRequest(const narrow_text_t& id);
  RequestPtr ExtractRequest(const narrow_text_t& id);

  void AskUserToAcceptZunAgreement(std::uint32_t pid, std::uint32_t sessionId, const Request& request);
  void AskAllUsersToAcceptZunAgreement(const Request& request);
  void ViewZunAgreement(std::uint32_t pid, std::uint32_t sessionId, bool isPrivate, const wide_text_t& text);

  yzo::ComponentServices m_services;
  NonRecursiveMutex m_lock;  // the controller lock: guards what follows, also across the calls out
  std::unordered_map<narrow_text_t, RequestPtr> m_requests;
  narrow_text_t m_startupRequestId;
  narrow_text_t m_patchRequestId;
  yzo::intrusive_ptr<ITrayStateEventSubscription> m_trayState;
  yzo::intrusive_ptr<TrayStateEventImpl> m_traySink;
};

namespace request {

// A request with its own new id.
class Generic : public ZunAgreementEventsController::Request {
 public:
  explicit Generic(yzo::IServiceLocator* locator);
  ~Generic() override;

 protected:
  yzo::ServiceComposite<yzo::TracerProvider, yzo::ServiceLocatorProvider> m_services;
};

// A request that a client made: its verdict goes back to that client's sink, found among the
// subscribers of the controller's accept-result source.
class External : public Generic {
 public:
  External(yzo::IServiceLocator* locator, ZunAgreementAcceptEventsSource& subscription,
           IZunAgreementAcceptEvents* initiator);
  ~External() override;

  yzo::result_t OnZunAgreementAcceptResult(const ZunAgreementAcceptVerdict& verdict) override;

 protected:
  // The step before the hand-back; an exception ends the verdict with its code.
  virtual void PreProcessAcceptResult(const ZunAgreementAcceptVerdict& verdict) = 0;

 private:
  ZunAgreementAcceptEventsSource& m_subscription;
  IZunAgreementAcceptEvents* const m_initiator;  // an identity only: no reference is held
};

// A settings change on the public network: both services are confirmed as unchanged, whatever
// the verdict, before the verdict is handed back.
class UserChangeSettings final : public External {
 public:
  UserChangeSettings(yzo::IServiceLocator* locator, ZunAgreementAcceptEventsSource& subscription,
                     IZunAgreementAcceptEvents* initiator);

  ZunAgreementRequestInfo GetRequestInfo() const override;
  const GlobalZunInfoProvider& Agreement() const noexcept { return m_global; }

 protected:
  void PreProcessAcceptResult(const ZunAgreementAcceptVerdict& verdict) override;

 private:
  GlobalZunInfoProvider m_global;
};

// A settings change on the private network: its licence text is shown, nothing is confirmed.
class UserChangeSettingsWhenPrivateZun final : public External {
 public:
  UserChangeSettingsWhenPrivateZun(yzo::IServiceLocator* locator, ZunAgreementAcceptEventsSource& subscription,
                                   IZunAgreementAcceptEvents* initiator);

  ZunAgreementRequestInfo GetRequestInfo() const override;
  const PrivateZunInfoProvider& Network() const noexcept { return m_private; }

 protected:
  void PreProcessAcceptResult(const ZunAgreementAcceptVerdict& verdict) override;

 private:
  PrivateZunInfoProvider m_private;
};

// A patch installation: the caller's mode and text are shown, nothing is confirmed.
class PatchInstallation final : public External {
 public:
  PatchInstallation(yzo::IServiceLocator* locator, ZunAgreementAcceptEventsSource& subscription,
                    IZunAgreementAcceptEvents* initiator, std::uint32_t mode, wide_text_t text);

  ZunAgreementRequestInfo GetRequestInfo() const override;

 protected:
  void PreProcessAcceptResult(const ZunAgreementAcceptVerdict&) override {}

 private:
  std::uint32_t m_mode;
  wide_text_t m_text;
};

// A request of the product itself: the verdict becomes both services' choice.
class SimpleServicesConfirmer : public Generic {
 public:
  explicit SimpleServicesConfirmer(yzo::IServiceLocator* locator);

  yzo::result_t OnZunAgreementAcceptResult(const ZunAgreementAcceptVerdict& verdict) override;

 protected:
  std::map<ZunAgreementAcceptVerdict, std::uint32_t> m_choices;  // verdict to `accepted`
  ZunAgreement m_agreement;
};

class CleanSetup final : public SimpleServicesConfirmer {
 public:
  using SimpleServicesConfirmer::SimpleServicesConfirmer;
  ZunAgreementRequestInfo GetRequestInfo() const override;
};

class AgreementChanged final : public SimpleServicesConfirmer {
 public:
  using SimpleServicesConfirmer::SimpleServicesConfirmer;
  ZunAgreementRequestInfo GetRequestInfo() const override;
};

}  // namespace request

}  // namespace product::facade::tray
