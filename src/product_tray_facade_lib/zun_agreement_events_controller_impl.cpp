/*
 * Keeps a table of pending ZUN agreement requests, shows them to the trays of one session or of
 * all sessions, and carries the verdict to the code that must act on it. An entry point makes or
 * reuses a request and asks the trays; a later OnZunAgreementAcceptResult takes it out of the
 * table, tells the trays that it is completed and lets the request handle the verdict. A
 * connecting tray starts the start-up check through a sink. One lock guards the table and the two
 * remembered request ids, and the private helpers rely on their caller to hold it.
 */
#include "product_tray_facade_lib/zun_agreement_events_controller_impl.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/uuid_helpers.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/sync.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "zun_agreement_events_controller_impl";

// Joined to the literal that follows it, so each prefix is one constant string; undefined again
// after the last use.
#define ZUN_CONTROLLER "[product::facade::tray::ZunAgreementEventsController::"
constexpr char kConstructor[] = ZUN_CONTROLLER "ZunAgreementEventsController]: ";
constexpr char kDestructor[] = ZUN_CONTROLLER "~ZunAgreementEventsController]: ";
constexpr char kUserChangeSettings[] = ZUN_CONTROLLER "OnUserChangeSettings]: ";
constexpr char kUserInstallPatch[] = ZUN_CONTROLLER "OnUserInstallPatch]: ";
constexpr char kUserInstallPatchBySession[] = ZUN_CONTROLLER "OnUserInstallPatchBySession]: ";
constexpr char kPatchInstall[] = ZUN_CONTROLLER "OnPatchInstall]: ";
constexpr char kViewZunEula[] = ZUN_CONTROLLER "ViewZunEula]: ";
constexpr char kViewZunAgreement[] = ZUN_CONTROLLER "ViewZunAgreement]: ";
constexpr char kAcceptResult[] = ZUN_CONTROLLER "OnZunAgreementAcceptResult]: ";
constexpr char kAskUser[] = ZUN_CONTROLLER "AskUserToAcceptZunAgreement]: ";
constexpr char kAskAllUsers[] = ZUN_CONTROLLER "AskAllUsersToAcceptZunAgreement]: ";
constexpr char kPutRequest[] = ZUN_CONTROLLER "PutRequest]: ";
constexpr char kGetRequest[] = ZUN_CONTROLLER "GetRequest]: ";
constexpr char kExtractRequest[] = ZUN_CONTROLLER "ExtractRequest]: ";
constexpr char kStartup[] = ZUN_CONTROLLER "CheckZunAgreementAtStartup]: ";
constexpr char kCheckerFailed[] = ZUN_CONTROLLER
    "CheckZunAgreementAtStartup::ZunAgreementChecker::ZunAgreementChecker]: failed get IZunAgreementChecker";
constexpr char kOnConnected[] = ZUN_CONTROLLER "TrayStateEventImpl::OnConnected]: ";
#undef ZUN_CONTROLLER

constexpr char kGeneric[] = "[product::facade::tray::request::Generic::Generic]: ";
constexpr char kGenericEnd[] = "[product::facade::tray::request::Generic::~Generic]: ";
constexpr char kExternal[] = "[product::facade::tray::request::External::External]: ";
constexpr char kExternalEnd[] = "[product::facade::tray::request::External::~External]: ";
constexpr char kExternalAccept[] = "[product::facade::tray::request::External::OnZunAgreementAcceptResult]: ";
constexpr char kConfirmerAccept[] =
    "[product::facade::tray::request::SimpleServicesConfirmer::OnZunAgreementAcceptResult]: ";
constexpr char kUserChangeSettingsConfirmFailed[] =
    "[product::facade::tray::request::UserChangeSettings::PreProcessAcceptResult]: failed "
    "IZunAgreementChecker::ConfirmZunServices";
constexpr char kConfirmerConfirmFailed[] =
    "[product::facade::tray::request::SimpleServicesConfirmer::OnZunAgreementAcceptResult]: failed "
    "IZunAgreementChecker::ConfirmZunServices";
constexpr char kStatusFailed[] =
    "[product::facade::tray::PrivateZunInfoProvider::PrivateZunInfoProvider]: failed "
    "IZunNetworkInfoProvider::GetNetworkStatus";
constexpr char kEulaFailed[] =
    "[product::facade::tray::PrivateZunInfoProvider::PrivateZunInfoProvider]: failed "
    "IZunNetworkInfoProvider::GetNzunEula";
constexpr char kAgreementFailed[] =
    "[product::facade::tray::GlobalZunInfoProvider::GlobalZunInfoProvider]: failed "
    "IZunAgreementProvider::GetCurrentZunAgreement";

// "0x" and the lowercase hexadecimal digits of an address, as the trace stream writes pointers.
std::string Address(const void* p) { return "0x" + ToHexString(reinterpret_cast<std::uintptr_t>(p)); }

std::string Text(const narrow_text_t& text) { return std::string(text.data(), text.size()); }

}  // namespace

// The text is fetched only when the network is private. Otherwise eula is left untouched, so
// callers must look at isPrivate before they use it.
PrivateZunInfoProvider::PrivateZunInfoProvider(yzo::IServiceLocator* locator) {
  const auto provider = yzo::GetInterface<IZunNetworkInfoProvider>(locator);
  const yzo::result_t status = provider->GetNetworkStatus(&isPrivate);
  if (yzo::Failed(status)) yzo::ThrowCheckResultFailed(kSource, 60, status, kStatusFailed);
  if (!isPrivate) return;
  const yzo::result_t read = provider->GetNzunEula(&eula);
  if (yzo::Failed(read)) yzo::ThrowCheckResultFailed(kSource, 64, read, kEulaFailed);
}

// Reads the agreement once, at construction. A request that holds this object keeps working with
// that reading, however long the user takes to answer.
GlobalZunInfoProvider::GlobalZunInfoProvider(yzo::IServiceLocator* locator) {
  const yzo::result_t r = yzo::GetInterface<IZunAgreementProvider>(locator)->GetCurrentZunAgreement(&m_agreement);
  if (yzo::Failed(r)) yzo::ThrowCheckResultFailed(kSource, 71, r, kAgreementFailed);
}

// The controller's sink at the tray state: each connection of a tray runs the start-up check.
class ZunAgreementEventsController::TrayStateEventImpl final
    : public yzo::SimpleObjectBase<yzo::TracerProvider, ITrayStateEvent> {
 public:
  TrayStateEventImpl(yzo::intrusive_ptr<yzo::ITracer> tracer, ZunAgreementEventsController* controller) noexcept
      : yzo::SimpleObjectBase<yzo::TracerProvider, ITrayStateEvent>(std::move(tracer)), m_controller(controller) {}

  // 0x80000063 once the controller has let this sink go.
  yzo::result_t OnConnected() override {
    return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kOnConnected, [&] {
      // Held for the whole check, so Detach cannot return while the controller is in use. The
      // check takes the controller's m_lock inside this lock; code that holds m_lock must
      // therefore never wait for m_link, or the two threads would block each other.
      const yzo::CriticalSectionGuard guard(m_link);
      if (!m_controller) {
        YZO_TRACE(GetTracer(), yzo::eTraceWarning) << kOnConnected << "the controller is gone";
        return yzo::eNotReady;
      }
      m_controller->CheckZunAgreementAtStartup();
      return yzo::eOk;
    });
  }

  // Called by the controller's destructor whatever the unsubscription answered: a tray state that
  // kept the sink reaches no destroyed controller. Waits for a call that runs on another thread.
  void Detach() noexcept {
    const yzo::CriticalSectionGuard guard(m_link);
    m_controller = nullptr;
  }

 private:
  // No reference: the controller detaches this sink before it goes.
  yzo::CriticalSection m_link;
  ZunAgreementEventsController* m_controller;
};

ZunAgreementEventsController::ZunAgreementEventsController(yzo::IServiceLocator* locator)
    : m_services(locator), m_requests(8) {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kConstructor;
  // The sink gets a pointer to a controller still under construction. That works because
  // subscribing comes after the table and the services are ready: from then on a connecting tray
  // can enter CheckZunAgreementAtStartup on another thread.
  m_traySink =
      yzo::MakeSimpleObject<TrayStateEventImpl>(yzo::intrusive_ptr<yzo::ITracer>(m_services.GetTracer()), this);
  yzo::intrusive_ptr<ITrayStateEventSubscription> trayState;
  YZO_CHECK_RESULT_AT(kSource, 104, locator->GetInterface(ITrayStateEventSubscription::iid, 0, trayState.put_void()));
  YZO_CHECK_AT(kSource, 105, trayState);
  YZO_CHECK_RESULT_AT(kSource, 106, trayState->Subscribe(m_traySink.get()));
  // Kept only after the subscription succeeded. A constructor that throws runs no destructor, so
  // the destructor can use both members without a null test.
  m_trayState = std::move(trayState);
}

ZunAgreementEventsController::~ZunAgreementEventsController() {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_services.GetTracer(), kDestructor);
  // First of all: this waits for a start-up check in progress, which uses every member.
  const yzo::result_t r = m_trayState->Unsubscribe(m_traySink.get());
  // A failed unsubscription is only traced, since a destructor has no caller to report to; Detach
  // below cuts the link in that case too.
  if (yzo::Failed(r))
    yzo::TraceFailedCheck(m_services.GetTracer(),
                          {kSource, 121, "m_trayState->Unsubscribe(m_traySink)", "YZO_SUCCEEDED(_result)"}, r);
  // Must come before the table is touched and without m_lock held: it waits for a running check,
  // and that check needs m_lock to finish.
  m_traySink->Detach();
  m_trayState = nullptr;
  m_traySink = nullptr;
  // No caller is left now: the table is read without the lock.
  if (!m_requests.empty())
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceWarning) << kDestructor << "found unprocessed requests";
  m_requests.clear();  // trays and initiators are not told
}

// Shared path of the entry points that take an initiator. get returns a stored request, new or
// already pending, and ask shows it to the trays; both run under m_lock and must not take it
// themselves. The caller's requestId is written only after ask has succeeded.
template <class Get, class Ask>
yzo::result_t ZunAgreementEventsController::MakeAndAsk(const char* context, IZunAgreementAcceptEvents* initiator,
                                                       narrow_text_t* requestId, const std::string& scopeName,
                                                       Get&& get, Ask&& ask) {
  return yzo::CallWithBoundary(m_services.GetTracer(), context, [&]() -> yzo::result_t {
    // Comes before the initiator test, which already writes through requestId.
    if (!requestId) {
      YZO_TRACE(m_services.GetTracer(), yzo::eTraceError)
          << yzo::CheckSite{kSource, 132, "requestId", "bool"} << "result = false" << context
          << "null request id is not allowed";
      return yzo::eInvalidArgument;
    }
    if (!initiator) {
      YZO_TRACE(m_services.GetTracer(), yzo::eTraceError)
          << yzo::CheckSite{kSource, 138, "initiator", "bool"} << "result = false" << context
          << "null request initiator is not allowed";
      requestId->clear();
      return yzo::eInvalidArgument;
    }
    const yzo::TraceScope<yzo::eTraceInfo> scope(m_services.GetTracer(), scopeName.c_str());
    RequestPtr orphan;  // destroyed once the lock is left
    const std::lock_guard<NonRecursiveMutex> guard(m_lock);
    // Shows later whether get stored something. With 2 requests pending, a new one makes 3 and is
    // taken back if asking fails; a reused patch request leaves 2 and stays, because an earlier
    // caller still waits for it. The lock keeps other threads from changing the count in between.
    const std::size_t pending = m_requests.size();
    Request& request = get();
    try {
      ask(request);
    } catch (...) {
      // A request stored by this call that could not be asked has no caller to answer it.
      if (m_requests.size() != pending) {
        // A tray reached before the failure may still answer with this id; that answer then fails
        // a check in ExtractRequest.
        const narrow_text_t id = request.Id();
        // Without this, the next patch call would look up an id that is no longer in the table and
        // fail in GetRequest.
        if (id == m_patchRequestId) m_patchRequestId.clear();
        orphan = ExtractRequest(id);
      }
      throw;
    }
    *requestId = request.Id();
    return yzo::eOk;
  });
}

// Each call stores a request of its own. Unlike patch requests, a pending one is not reused, so
// several can wait side by side.
yzo::result_t ZunAgreementEventsController::OnUserChangeSettings(std::uint32_t pid, std::uint32_t sessionId,
                                                                 IZunAgreementAcceptEvents* initiator,
                                                                 narrow_text_t* requestId) {
  const std::string scope = std::string(kUserChangeSettings) + "request initiator: " + Address(initiator) +
                            "pid=" + std::to_string(pid) + "sessionId=" + ToHexString(sessionId);
  return MakeAndAsk(
      kUserChangeSettings, initiator, requestId, scope,
      [&]() -> Request& { return PutRequest(MakeUserChangeSettingsRequest(initiator)); },
      [&](const Request& request) { AskUserToAcceptZunAgreement(pid, sessionId, request); });
}

// Takes the session from the calling client and then follows the same path as a call that names
// the session.
yzo::result_t ZunAgreementEventsController::OnUserInstallPatch(IZunAgreementAcceptEvents* initiator, std::uint32_t mode,
                                                               const wide_text_t& text, narrow_text_t* requestId) {
  return yzo::CallWithBoundary(m_services.GetTracer(), kUserInstallPatch, [&] {
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kUserInstallPatch;
    return OnUserInstallPatchBySession(SessionInfoUtils::GetClientSessionId(), initiator, mode, text, requestId);
  });
}

yzo::result_t ZunAgreementEventsController::OnUserInstallPatchBySession(std::uint32_t sessionId,
                                                                        IZunAgreementAcceptEvents* initiator,
                                                                        std::uint32_t mode, const wide_text_t& text,
                                                                        narrow_text_t* requestId) {
  const std::string scope = std::string(kUserInstallPatchBySession) + "request initiator: " + Address(initiator) +
                            "sessionId=" + ToHexString(sessionId);
  // GetPatchRequest may return a request that is already pending, perhaps one that OnPatchInstall
  // showed to all sessions. It is then shown again in this session, and the caller receives its
  // existing id. No process id is known on this path, so the trays get 0.
  return MakeAndAsk(
      kUserInstallPatchBySession, initiator, requestId, scope,
      [&]() -> Request& { return GetPatchRequest(initiator, mode, text); },
      [&](const Request& request) { AskUserToAcceptZunAgreement(0, sessionId, request); });
}

// Shares the single pending patch request with OnUserInstallPatchBySession; only the audience
// differs, here the trays of all sessions.
yzo::result_t ZunAgreementEventsController::OnPatchInstall(IZunAgreementAcceptEvents* initiator, std::uint32_t mode,
                                                           const wide_text_t& text, narrow_text_t* requestId) {
  const std::string scope = std::string(kPatchInstall) + "request initiator: " + Address(initiator);
  return MakeAndAsk(
      kPatchInstall, initiator, requestId, scope, [&]() -> Request& { return GetPatchRequest(initiator, mode, text); },
      [&](const Request& request) { AskAllUsersToAcceptZunAgreement(request); });
}

// Display only: no request is stored, no id is sent and no verdict is expected, so m_lock is not
// needed.
yzo::result_t ZunAgreementEventsController::ViewZunEula(std::uint32_t pid, std::uint32_t sessionId) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_services.GetTracer(), kViewZunEula, [&] {
    // Both are read, whichever text is shown.
    const PrivateZunInfoProvider network(m_services.GetLocator());
    const GlobalZunInfoProvider agreement(m_services.GetLocator());
    const wide_text_t& text = network.isPrivate ? network.eula : agreement.Text();
    // There is no fallback: on a private network with an empty text the call fails, even if the
    // global agreement has one.
    YZO_CHECK_AT(kSource, 200, !text.empty());
    ViewZunAgreement(pid, sessionId, network.isPrivate, text);
  });
}

// The first answer wins. Extraction removes the request, so a second tray that answers with the
// same id fails in ExtractRequest. The initiator is called further down with m_lock still held.
yzo::result_t ZunAgreementEventsController::OnZunAgreementAcceptResult(const narrow_text_t& requestId,
                                                                       const ZunAgreementAcceptVerdict& verdict) {
  return yzo::CallWithBoundary(m_services.GetTracer(), kAcceptResult, [&]() -> yzo::result_t {
    const yzo::TraceScope<yzo::eTraceInfo> scope(
        m_services.GetTracer(), (std::string(kAcceptResult) + "requestId: " + Text(requestId)).c_str());
    RequestPtr request;  // destroyed once the lock is left
    const std::lock_guard<NonRecursiveMutex> guard(m_lock);
    request = ExtractRequest(requestId);
    // Forgetting the id lets the next start-up check or patch call make a new request; a stale one
    // would send them to GetRequest for an entry that is gone.
    if (request->Id() == m_startupRequestId)
      m_startupRequestId.clear();
    else if (request->Id() == m_patchRequestId)
      m_patchRequestId.clear();
    // Trays of all sessions are told, even if only one session was asked. This happens before the
    // verdict is handled, so they hear of the completion even when the handling fails.
    auto trays = CreateEnumeratorForAllSessions();
    while (trays.MoveNext()) trays.Current()->OnZunAgreementRequestCompleted(request->Id());
    const yzo::result_t r = request->OnZunAgreementAcceptResult(verdict);
    // The request is not put back after a failure: it has left the table, the trays consider it
    // completed, and the answering tray gets the error code.
    if (yzo::Failed(r)) {
      YZO_TRACE(m_services.GetTracer(), yzo::eTraceError)
          << yzo::CheckSite{kSource, 230, "request->OnZunAgreementAcceptResult(verdict)", "YZO_SUCCEEDED(_result)"}
          << "result = " << yzo::trace::hex32(r) << "dropping " << request->Id();
      return r;
    }
    return yzo::eOk;
  });
}

// Runs for each tray connection, called by the sink with its link lock held. The checker decides
// whether there is anything to ask.
void ZunAgreementEventsController::CheckZunAgreementAtStartup() {
  yzo::intrusive_ptr<IZunAgreementChecker> checker;  // released once the lock is left
  const std::lock_guard<NonRecursiveMutex> guard(m_lock);
  checker = yzo::GetInterface<IZunAgreementChecker>(m_services.GetLocator());
  bool changed = false;
  const yzo::result_t r = checker->CheckZunAgreement(&changed);
  if (yzo::Failed(r)) yzo::ThrowCheckResultFailed(kSource, 246, r, kCheckerFailed);
  // Only eOk leads to a question; another answer that is not a failure ends the check quietly.
  if (r != yzo::eOk) return;
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceImportant)
      << kStartup
      << (changed ? "- ZUN agreement has changed. Show ZUN agreement approval dialog"
                  : "- First run after clean install. Show ZUN agreement approval dialog");
  Request* request = nullptr;
  // At most one start-up request is pending. If a second tray connects before the first has
  // answered, the same request is shown again under the same id, and its kind stays as first
  // chosen even if changed now differs.
  if (m_startupRequestId.empty()) {
    RequestPtr made;
    if (changed)
      made = std::make_unique<request::AgreementChanged>(m_services.GetLocator());
    else
      made = std::make_unique<request::CleanSetup>(m_services.GetLocator());
    request = &PutRequest(std::move(made));
    m_startupRequestId = request->Id();
  } else {
    request = &GetRequest(m_startupRequestId);
  }
  // If asking throws, the stored request stays pending, unlike in MakeAndAsk, and the next tray
  // connection shows it again.
  AskAllUsersToAcceptZunAgreement(*request);
}

// Chooses between two request classes by the network status. The private variant is built first
// because its constructor reads that status.
ZunAgreementEventsController::RequestPtr ZunAgreementEventsController::MakeUserChangeSettingsRequest(
    IZunAgreementAcceptEvents* initiator) {
  auto privateRequest = std::make_unique<request::UserChangeSettingsWhenPrivateZun>(
      m_services.GetLocator(), static_cast<ZunAgreementAcceptEventsSource&>(*this), initiator);
  if (privateRequest->Network().isPrivate) {
    // An empty text is refused here, before the request reaches the table or a tray.
    YZO_CHECK_AT(kSource, 276, !privateRequest->Network().eula.empty());
    return privateRequest;
  }
  // The rejected candidate was never stored, so its id is known to no tray and no initiator.
  privateRequest.reset();
  auto request = std::make_unique<request::UserChangeSettings>(
      m_services.GetLocator(), static_cast<ZunAgreementAcceptEventsSource&>(*this), initiator);
  YZO_CHECK_AT(kSource, 283, !request->Agreement().Text().empty());
  return request;
}

ZunAgreementEventsController::Request& ZunAgreementEventsController::GetPatchRequest(
    IZunAgreementAcceptEvents* initiator, std::uint32_t mode, const wide_text_t& text) {
  // The pending one is shown again; the new initiator, mode and text are not used.
  if (!m_patchRequestId.empty()) return GetRequest(m_patchRequestId);
  // Applies only to a new request: with one pending, an empty text passes because it is not used.
  YZO_CHECK_AT(kSource, 291, !text.empty());
  Request& request = PutRequest(std::make_unique<request::PatchInstallation>(
      m_services.GetLocator(), static_cast<ZunAgreementAcceptEventsSource&>(*this), initiator, mode, text));
  // Set after the request is stored and cleared when it is extracted, so a non-empty id names an
  // entry of the table.
  m_patchRequestId = request.Id();
  return request;
}

ZunAgreementEventsController::Request& ZunAgreementEventsController::PutRequest(RequestPtr request) {
  // Copied first because request is moved into the table below, while the id is still needed for
  // the key and the trace.
  const narrow_text_t id = request->Id();
  if (m_requests.count(id))
    throw yzo::CheckFailedException(kSource, 301)
        << (std::string(kPutRequest) + "request " + Text(id) + " allready exists");
  // The table owns the request through a pointer, so this reference stays valid when other entries
  // come and go, until this entry itself is extracted.
  Request& stored = *m_requests.emplace(id, std::move(request)).first->second;
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kPutRequest << "put new request: " << id;
  return stored;
}

// Lends the request and leaves it in the table; ExtractRequest is the one that takes it out. An
// unknown id throws.
ZunAgreementEventsController::Request& ZunAgreementEventsController::GetRequest(const narrow_text_t& id) {
  const auto it = m_requests.find(id);
  if (it == m_requests.end())
    throw yzo::CheckFailedException(kSource, 311) << (std::string(kGetRequest) + "request not found: " + Text(id));
  return *it->second;
}

ZunAgreementEventsController::RequestPtr ZunAgreementEventsController::ExtractRequest(const narrow_text_t& id) {
  // Tested separately so that the message tells an empty table from an unknown id.
  if (m_requests.empty())
    throw yzo::CheckFailedException(kSource, 318) << (std::string(kExtractRequest) + "unexpected empty request queue");
  const auto it = m_requests.find(id);
  if (it == m_requests.end())
    throw yzo::CheckFailedException(kSource, 322) << (std::string(kExtractRequest) + "request not found: " + Text(id));
  // Ownership moves out before the erase, which would otherwise destroy the request on the spot.
  // The callers hold it in a variable declared before their lock guard, so its destructor runs
  // after the lock is left.
  RequestPtr request = std::move(it->second);
  m_requests.erase(it);
  return request;
}

void ZunAgreementEventsController::AskUserToAcceptZunAgreement(std::uint32_t pid, std::uint32_t sessionId,
                                                               const Request& request) {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kAskUser << request.Id();
  // Read once before the walk, so each tray gets the same text, kind and mode. If the session has
  // no tray, the loop does nothing and the request stays pending without an error.
  const ZunAgreementRequestInfo info = request.GetRequestInfo();
  auto trays = CreateEnumerator(sessionId);
  while (trays.MoveNext()) trays.Current()->OnZunAgreementRequest(pid, request.Id(), info.text, info.kind, info.mode);
}

void ZunAgreementEventsController::AskAllUsersToAcceptZunAgreement(const Request& request) {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kAskAllUsers << request.Id();
  const ZunAgreementRequestInfo info = request.GetRequestInfo();
  // The walk covers several sessions, so there is no single process to name and 0 is sent as the
  // process id.
  auto trays = CreateEnumeratorForAllSessions();
  while (trays.MoveNext()) trays.Current()->OnZunAgreementRequest(0, request.Id(), info.text, info.kind, info.mode);
}

void ZunAgreementEventsController::ViewZunAgreement(std::uint32_t pid, std::uint32_t sessionId, bool isPrivate,
                                                    const wide_text_t& text) {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kViewZunAgreement;
  auto trays = CreateEnumerator(sessionId);
  while (trays.MoveNext()) trays.Current()->OnViewZunAgreement(pid, isPrivate, text);
}

namespace request {

Generic::Generic(yzo::IServiceLocator* locator) : m_services(locator) {
  // This id is the key in the controller's table, and it is what a tray sends back with the
  // verdict.
  id = UuidToString(CreateSequentialUuid());
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kGeneric << id;
}

Generic::~Generic() { YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kGenericEnd << id; }

// The initiator serves only as an address to compare and to trace. It is called solely through the
// subscription list, so one that has unsubscribed in the meantime is not reached.
External::External(yzo::IServiceLocator* locator, ZunAgreementAcceptEventsSource& subscription,
                   IZunAgreementAcceptEvents* initiator)
    : Generic(locator), m_subscription(subscription), m_initiator(initiator) {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo)
      << kExternal << "request initiator " << static_cast<const void*>(m_initiator);
}

External::~External() {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo)
      << kExternalEnd << "request initiator " << static_cast<const void*>(m_initiator);
}

yzo::result_t External::OnZunAgreementAcceptResult(const ZunAgreementAcceptVerdict& verdict) {
  return yzo::CallWithBoundary(m_services.GetTracer(), kExternalAccept, [&]() -> yzo::result_t {
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo)
        << kExternalAccept << "completing " << id << " with " << ToString(verdict) << " for "
        << static_cast<const void*>(m_initiator);
    // Comes before the initiator hears the verdict; if it throws, the initiator is not called.
    PreProcessAcceptResult(verdict);
    // The first subscriber that is the initiator gets the verdict, held while it is called.
    ZunAgreementAcceptEventsSource::SubscriberIterator subscribers(m_subscription);
    while (subscribers.MoveNext()) {
      if (subscribers.Current() != m_initiator) continue;
      const yzo::result_t r = subscribers.Current()->OnZunAgreementAcceptResult(id, verdict);
      if (yzo::Failed(r))
        yzo::ThrowCheckResultFailed(
            kSource, 383, r,
            (std::string(kExternalAccept) + "request initiator " + Address(m_initiator) + " callback failed").c_str());
      // Ends the walk at the first match, so an initiator that subscribed twice is told once.
      return yzo::eOk;
    }
    // Reached when the initiator is no longer subscribed. PreProcessAcceptResult has already taken
    // effect by then and is not undone.
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceError)
        << yzo::CheckSite{kSource, 389,
                          "CallEventsSubscriber<IZunAgreementAcceptEventsSubscription>(subscription, initiator, "
                          "notifyWithAcceptResult)",
                          "bool"}
        << "result = false" << kExternalAccept << "request initiator " << static_cast<const void*>(m_initiator)
        << " is not found, is it dead?";
    return yzo::eNotFound;
  });
}

UserChangeSettings::UserChangeSettings(yzo::IServiceLocator* locator, ZunAgreementAcceptEventsSource& subscription,
                                       IZunAgreementAcceptEvents* initiator)
    : External(locator, subscription, initiator), m_global(locator) {}

// Sends mode 0, where the private variant sends 1 under the same kind; the mode is what tells the
// two apart.
ZunAgreementRequestInfo UserChangeSettings::GetRequestInfo() const {
  return {ZunAgreementRequestKind::UserChangeSettings, 0, m_global.Text()};
}

void UserChangeSettings::PreProcessAcceptResult(const ZunAgreementAcceptVerdict&) {
  // Whatever the verdict, the user's earlier choices stand.
  const auto choices = MakeZunServiceChoices(m_global.ServiceIds(), 2, 2);
  // The 2 passed for both values is the number that SimpleServicesConfirmer pairs with
  // DoNotChange.
  const yzo::result_t r = yzo::GetInterface<IZunAgreementChecker>(m_services.GetLocator())->ConfirmZunServices(choices);
  if (yzo::Failed(r)) yzo::ThrowCheckResultFailed(kSource, 412, r, kUserChangeSettingsConfirmFailed);
}

UserChangeSettingsWhenPrivateZun::UserChangeSettingsWhenPrivateZun(yzo::IServiceLocator* locator,
                                                                   ZunAgreementAcceptEventsSource& subscription,
                                                                   IZunAgreementAcceptEvents* initiator)
    : External(locator, subscription, initiator), m_private(locator) {}

// MakeUserChangeSettingsRequest keeps this class only when the network is private, so a request it
// stores reports mode 1.
ZunAgreementRequestInfo UserChangeSettingsWhenPrivateZun::GetRequestInfo() const {
  return {ZunAgreementRequestKind::UserChangeSettings, m_private.isPrivate ? 1u : 0u, m_private.eula};
}

// Confirms no services. The check looks at the status read at construction, not at the network as
// it is now.
void UserChangeSettingsWhenPrivateZun::PreProcessAcceptResult(const ZunAgreementAcceptVerdict&) {
  YZO_CHECK_AT(kSource, 425, m_private.isPrivate);
}

PatchInstallation::PatchInstallation(yzo::IServiceLocator* locator, ZunAgreementAcceptEventsSource& subscription,
                                     IZunAgreementAcceptEvents* initiator, std::uint32_t mode, wide_text_t text)
    : External(locator, subscription, initiator), m_mode(mode), m_text(std::move(text)) {}

// Mode and text are those of the initiator that created the request; later patch calls that reuse
// it do not alter them.
ZunAgreementRequestInfo PatchInstallation::GetRequestInfo() const {
  return {ZunAgreementRequestKind::PatchInstallation, m_mode, m_text};
}

// Base of the two start-up requests, which have no initiator: the verdict goes to the agreement
// checker instead of a subscriber. m_choices translates a verdict into the number stored for the
// services.
SimpleServicesConfirmer::SimpleServicesConfirmer(yzo::IServiceLocator* locator)
    : Generic(locator),
      m_choices{{ZunAgreementAcceptVerdict::Accepted, 1},
                {ZunAgreementAcceptVerdict::Discarded, 0},
                {ZunAgreementAcceptVerdict::DoNotChange, 2}} {
  YZO_CHECK_RESULT_AT(
      kSource, 444,
      yzo::GetInterface<IZunAgreementProvider>(m_services.GetLocator())->GetCurrentZunAgreement(&m_agreement));
  // Both derived classes show this text, so neither can be created without something to show.
  YZO_CHECK_AT(kSource, 447, !m_agreement.texts[1].empty());
}

yzo::result_t SimpleServicesConfirmer::OnZunAgreementAcceptResult(const ZunAgreementAcceptVerdict& verdict) {
  return yzo::CallWithBoundary(m_services.GetTracer(), kConfirmerAccept, [&]() -> yzo::result_t {
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo)
        << kConfirmerAccept << "completing " << id << " with " << ToString(verdict);
    // Leaves before the checker is called, so the stored service choices are not touched.
    if (verdict == ZunAgreementAcceptVerdict::DoNotChange) return yzo::eFalse;
    const auto choice = m_choices.find(verdict);
    // A verdict outside the map is refused rather than confirmed with a default number.
    if (choice == m_choices.end()) throw std::out_of_range("invalid map<K, T> key");
    // Uses the agreement read at construction, so the services confirmed belong to the text that
    // was shown. Accepted passes 1 for both values, Discarded passes 0 for both.
    const auto choices = MakeZunServiceChoices(m_agreement, choice->second, choice->second);
    const yzo::result_t r =
        yzo::GetInterface<IZunAgreementChecker>(m_services.GetLocator())->ConfirmZunServices(choices);
    if (yzo::Failed(r)) yzo::ThrowCheckResultFailed(kSource, 461, r, kConfirmerConfirmFailed);
    return yzo::eOk;
  });
}

ZunAgreementRequestInfo CleanSetup::GetRequestInfo() const {
  return {ZunAgreementRequestKind::CleanSetup, 0, m_agreement.texts[1]};
}

// Same text and mode as CleanSetup; only the kind differs. CheckZunAgreementAtStartup picks this
// class when the checker reports a change.
ZunAgreementRequestInfo AgreementChanged::GetRequestInfo() const {
  return {ZunAgreementRequestKind::AgreementChanged, 0, m_agreement.texts[1]};
}

}  // namespace request

}  // namespace product::facade::tray
