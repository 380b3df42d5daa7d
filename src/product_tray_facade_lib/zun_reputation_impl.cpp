/*
 * Opens a reputation window in the trays for a file and fills it in when the reputation service
 * answers. The dispatcher reads the file's details, stores a Request under a new id, has it open
 * the window and then starts an asynchronous query, whose answer updates the window unless it has
 * been closed. A Request reaches the trays through the dispatcher's own event methods and may
 * outlive the dispatcher while a query is pending. The shared set of live requests therefore lets
 * the dispatcher's destructor close those as well. One lock guards the table, another the live
 * set, and each request's mutex is held across its calls to the trays.
 */
#include "product_tray_facade_lib/zun_reputation_impl.h"

#include <string>

#include "common/uuid_helpers.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

using app_ctrl::facade::product::ui::IModuleZunInfoProvider;

constexpr char kSource[] = "zun_reputation_impl";
constexpr yzo::result_t kFileNotFound = 0x80010102;

// These prefixes end in a colon and a space, so details can be appended directly.
constexpr char kConstructor[] = "[product::facade::tray::ZunReputationDispatcher::ZunReputationDispatcher]: ";
constexpr char kDestructor[] = "[product::facade::tray::ZunReputationDispatcher::~ZunReputationDispatcher]: ";
constexpr char kShow[] = "[product::facade::tray::ZunReputationDispatcher::ShowZunReputationForPath]: ";
constexpr char kClose[] = "[product::facade::tray::ZunReputationDispatcher::OnZunReputationWindowClose]: ";
constexpr char kOnShow[] = "[product::facade::tray::ZunReputationDispatcher::OnShowZunReputation]: ";
constexpr char kOnUpdate[] = "[product::facade::tray::ZunReputationDispatcher::OnUpdateZunReputation]: ";
constexpr char kRequest[] = "[product::facade::tray::ZunReputationDispatcher::Request::Request]: ";
constexpr char kRequestEnd[] = "[product::facade::tray::ZunReputationDispatcher::Request::~Request]: ";
constexpr char kShowUi[] = "[product::facade::tray::ZunReputationDispatcher::Request::ShowUi]: ";
constexpr char kQuery[] = "[product::facade::tray::ZunReputationDispatcher::Request::QueryReputation]: ";
constexpr char kOnComplete[] = "[product::facade::tray::ZunReputationDispatcher::Request::OnComplete]: ";
constexpr char kOnError[] = "[product::facade::tray::ZunReputationDispatcher::Request::OnError]: ";
constexpr char kProcess[] = "[product::facade::tray::ZunReputationDispatcher::Request::ProcessReputationCallback]: ";
constexpr char kWindowClosed[] = "[product::facade::tray::ZunReputationDispatcher::Request::OnWindowClosed]: ";

// "0x" and eight hexadecimal digits, then the code's text in parentheses.
std::string ResultText(yzo::result_t r) {
  // Padding to eight digits keeps codes the same width: kFileNotFound starts as "0x80010102 (".
  return "0x" + ToHexString(r, 8) + " (" + std::string(yzo::GetResultCodeTextAny(r)) + ")";
}

std::string Narrow(const wide_text_t& text) {
  yzo::types::basic_string_t<char> out;
  yzo::text::Utf16ToUtf8(std::u16string_view(text.data(), text.size()), out);
  return std::string(out.data(), out.size());
}

}  // namespace

ZunReputationDispatcher::ZunReputationDispatcher(yzo::IServiceLocator* locator)
    : m_services(locator), m_live(std::make_shared<LiveRequests>()) {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kConstructor;
}

ZunReputationDispatcher::~ZunReputationDispatcher() {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kDestructor;
  // Stored or not, no request may call this object once it is gone.
  yzo::CriticalSectionGuard guard(m_live->lock);
  // CloseForGood waits for a tray call running on another thread. The order is the live lock
  // first, then a request's mutex, so code that holds a request's mutex must not ask for the live
  // lock. The guard ends with this body, before the table releases its requests, whose destructors
  // take the same lock.
  for (Request* request : m_live->requests) request->CloseForGood();
}

// Returns eOk when the window is open and the query is running, and eFalse when the window is open
// but the query could not be started. On a failure code no request is left in the table.
yzo::result_t ZunReputationDispatcher::ShowZunReputationForPath(const wide_text_t& path) {
  return yzo::CallWithBoundary(m_services.GetTracer(), kShow, [&]() -> yzo::result_t {
    if (path.empty()) throw yzo::CheckFailedException(kSource, 60) << (std::string(kShow) + "unexpected empty path");
    const yzo::TraceScope<yzo::eTraceInfo> scope(m_services.GetTracer(),
                                                 (std::string(kShow) + "path: " + Narrow(path)).c_str());
    const auto provider = yzo::GetInterface<IModuleInformationProvider>(m_services.GetLocator());
    ModuleInformation module;
    if (const yzo::result_t r = provider->GetModuleInfoByPath(path.c_str(), &module); yzo::Failed(r)) {
      yzo::TraceFailedCheck(
          m_services.GetTracer(),
          {kSource, 70, "moduleInformationProvider->GetModuleInfoByPath(path.c_str(), moduleInformation)",
           "YZO_SUCCEEDED(_result)"},
          r);
      return r;
    }
    ModuleSignatureInformation signature;
    const yzo::result_t signed_ = provider->GetModuleSignatureInfoByPath(path.c_str(), &signature);
    // This code is traced and returned as a plain result, while other failures go through the
    // check below. No request exists yet, so neither path has anything to undo.
    if (signed_ == kFileNotFound) {
      yzo::TraceFailedCheck(m_services.GetTracer(), {kSource, 77, "result", "YZO_SUCCEEDED(_result)"}, signed_);
      return signed_;
    }
    YZO_CHECK_RESULT_AT(kSource, 80, signed_);

    // This local pointer keeps the request alive to the end of the call, even if a close on
    // another thread takes it out of the table meanwhile.
    const auto request =
        yzo::MakeSimpleObject<Request>(m_services.GetLocator(), m_live, path, static_cast<IZunReputationEvents*>(this));
    // Stored before the window opens, so that a close sent right after the opening finds it.
    {
      yzo::CriticalSectionGuard guard(m_requestsLock);
      // On a duplicate id the earlier request keeps its place, and the new one goes when the local
      // pointer does.
      if (m_requests.count(request->Id()))
        throw yzo::CheckFailedException(kSource, 88)
            << (std::string(kShow) + "request " + request->Id().c_str() + " allready exists");
      m_requests.emplace(request->Id(), request);
    }
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kShow << "stored new request: " << request->Id();
    // A window that did not open leaves no request behind, whether it failed or threw.
    const auto drop = [&] {
      yzo::intrusive_ptr<Request> dropped;
      yzo::CriticalSectionGuard guard(m_requestsLock);
      // The entry may already be gone, because a close from another thread can take it first; then
      // there is nothing to drop.
      if (const auto it = m_requests.find(request->Id()); it != m_requests.end()) {
        dropped = std::move(it->second);
        m_requests.erase(it);
      }
      // dropped goes after the lock: the guard was made after it.
    };
    yzo::result_t shown = yzo::eOk;
    try {
      // Called without the table lock, since the trays run inside this call and a close sent from
      // another thread needs that lock.
      shown = request->ShowUi(module, signature);
    } catch (...) {
      drop();
      throw;
    }
    if (yzo::Failed(shown)) {
      yzo::TraceFailedCheck(
          m_services.GetTracer(),
          {kSource, 96, "request->ShowUi(moduleInformation, moduleSignatureInformation)", "YZO_SUCCEEDED(_result)"},
          shown);
      drop();
      return shown;
    }
    // The request stays stored after a failed query: the window is open, QueryReputation has
    // already passed the error on to it, and the later close must still find the id.
    return yzo::Failed(request->QueryReputation(module)) ? yzo::eFalse : yzo::eOk;
  });
}

// Once this succeeds, the window gets no more updates: OnWindowClosed waits for an update in
// progress, and later answers find the request closed. An unknown id gives eNotFound if other
// requests are stored, but an empty table is thrown as a check failure.
yzo::result_t ZunReputationDispatcher::OnZunReputationWindowClose(const narrow_text_t& requestId) {
  return yzo::CallWithBoundary(m_services.GetTracer(), kClose, [&]() -> yzo::result_t {
    yzo::intrusive_ptr<Request> request;
    {
      yzo::CriticalSectionGuard guard(m_requestsLock);
      if (m_requests.empty())
        throw yzo::CheckFailedException(kSource, 118) << (std::string(kClose) + "unexpected empty request queue");
    }
    const yzo::TraceScope<yzo::eTraceInfo> scope(m_services.GetTracer(),
                                                 (std::string(kClose) + "requestId: " + requestId.c_str()).c_str());
    {
      // Found and taken out in one hold: of two closes of one window, one takes it and the other
      // finds nothing.
      yzo::CriticalSectionGuard guard(m_requestsLock);
      if (const auto it = m_requests.find(requestId); it != m_requests.end()) {
        request = std::move(it->second);
        m_requests.erase(it);
      }
    }
    if (!request) {
      YZO_TRACE(m_services.GetTracer(), yzo::eTraceError)
          << yzo::CheckSite{kSource, 130, "m_requests.cend() != item", "bool"} << "result = false" << kClose
          << "not found requestId: " << requestId;
      return yzo::eNotFound;
    }
    try {
      // Runs outside the table lock because it may wait for a request's mutex that is held across
      // a tray call. With the table lock held, a close made from within that tray call would wait
      // for this thread while this thread waits for it.
      request->OnWindowClosed();
    } catch (...) {
      // A close from inside the window's own event on this thread fails: the request stays.
      yzo::CriticalSectionGuard guard(m_requestsLock);
      m_requests.emplace(requestId, std::move(request));
      throw;
    }
    return yzo::eOk;
  });
}

yzo::result_t ZunReputationDispatcher::OnShowZunReputation(const narrow_text_t& requestId, ZunMode mode,
                                                           const ModuleInfo& module,
                                                           const ModuleSignatureInfo& signature) {
  const std::string name = std::string(kOnShow) + "requestId: " + requestId.c_str() + ", zunMode: " + ToString(mode) +
                           ", file: " + Narrow(module.path);
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_services.GetTracer(), name.c_str(), [&] {
    // The lambda drops what each tray returns, so a tray that answers with a failure code does not
    // make ShowUi fail.
    Raise([&](IZunReputationEvents* tray) { tray->OnShowZunReputation(requestId, mode, module, signature); });
  });
}

yzo::result_t ZunReputationDispatcher::OnUpdateZunReputation(const narrow_text_t& requestId, yzo::result_t result,
                                                             const ZunReputationInfo& reputation) {
  const std::string name =
      std::string(kOnUpdate) + "requestId: " + requestId.c_str() + ", result: " + ResultText(result);
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_services.GetTracer(), name.c_str(), [&] {
    Raise([&](IZunReputationEvents* tray) { tray->OnUpdateZunReputation(requestId, result, reputation); });
  });
}

ZunReputationDispatcher::Request::Request(yzo::IServiceLocator* locator, std::shared_ptr<LiveRequests> live,
                                          wide_text_t path, IZunReputationEvents* ui)
    : m_services(locator),
      m_live(std::move(live)),
      m_id(UuidToString(CreateSequentialUuid())),
      m_path(std::move(path)),
      m_ui(ui) {
  {
    // The set holds plain pointers and adds no reference, so being listed here does not keep a
    // request alive.
    yzo::CriticalSectionGuard guard(m_live->lock);
    m_live->requests.insert(this);
  }
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kRequest << m_id;
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceDebug) << kRequest << "this=" << static_cast<const void*>(this);
}

ZunReputationDispatcher::Request::~Request() {
  {
    // Leaves the set before any member is destroyed. A dispatcher being destroyed at the same
    // moment holds this lock, so it either still finds a request with a usable mutex or does not
    // find it at all.
    yzo::CriticalSectionGuard guard(m_live->lock);
    m_live->requests.erase(this);
  }
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kRequestEnd << m_id;
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceDebug) << kRequestEnd << "this=" << static_cast<const void*>(this);
}

yzo::result_t ZunReputationDispatcher::Request::ShowUi(const ModuleInformation& module,
                                                       const ModuleSignatureInformation& signature) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_services.GetTracer(), kShowUi);
  // Read before the mutex is taken, so the network provider is not called under it; if this
  // throws, the caller drops the request.
  const ZunMode mode = helpers::ZunNetworkTypeGetter(m_services.GetLocator()).GetZunMode();
  // Held until m_closed has been cleared. A close from another thread that arrives while the
  // window is opening waits here and sets the flag afterwards, so the opening cannot undo it.
  const std::lock_guard<NonRecursiveMutex> lock(m_mutex);
  const yzo::result_t r =
      m_ui->OnShowZunReputation(m_id, mode, convert::ModuleInfo(module), convert::ModuleSignatureInfo(signature));
  if (yzo::Failed(r)) {
    yzo::TraceFailedCheck(m_services.GetTracer(),
                          {kSource, 190,
                           "m_ui.OnShowZunReputation( id, zunMode, convert::ModuleInfo(moduleInfo), "
                           "convert::ModuleSignatureInfo(moduleSignature))",
                           "YZO_SUCCEEDED(_result)"},
                          r);
    return r;
  }
  m_closed = false;
  return yzo::eOk;
}

// Takes no mutex, because the service may answer on this thread before GetZunInfoAsync returns,
// and the callback's own lock would then throw. The reference is added first for the same reason.
// With the table and the caller holding one each, the count goes from two to three, and the single
// callback brings it back to two.
yzo::result_t ZunReputationDispatcher::Request::QueryReputation(const ModuleInformation& module) {
  // The reputation service's reference, given back by OnComplete or OnError.
  AddRef();
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kQuery;
  yzo::result_t r = yzo::eOk;
  try {
    r = yzo::GetInterface<IModuleZunInfoProvider>(m_services.GetLocator())->GetZunInfoAsync(module.moduleKey, this);
    // Only eOk means that the service will call back. Any other code, even a success code such as
    // eFalse, is treated as no callback, so OnError is called here to inform the window and give
    // the reference back.
    if (r == yzo::eOk) return r;
  } catch (...) {
    r = yzo::ExceptionToResultWithLocator(m_services.GetLocator(), kQuery);
    OnError(r);
    return r;
  }
  OnError(r);
  // OnError has given up the query's reference by now; the members used here stay valid because
  // the caller still holds its own pointer.
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceWarning)
      << kQuery << "failed GetZunInfoAsync: " << yzo::trace::result(r);
  return r;
}

void ZunReputationDispatcher::Request::CloseForGood() noexcept {
  // This thread is then inside one of the request's own calls to the trays. Locking again would
  // throw out of a noexcept function, and the flag is already protected by the lock this thread
  // holds.
  if (m_mutex.HeldByThisThread()) {
    m_closed = true;
    return;
  }
  // Waits until a tray call on another thread has returned, because that call is still using the
  // dispatcher.
  m_mutex.lock();
  m_closed = true;
  m_mutex.unlock();
}

void ZunReputationDispatcher::Request::OnWindowClosed() {
  YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kWindowClosed;
  const std::lock_guard<NonRecursiveMutex> lock(m_mutex);
  m_closed = true;
}

yzo::result_t ZunReputationDispatcher::Request::OnComplete(const ModuleZunInfo& info, std::uint32_t status) {
  // Takes over the reference added by QueryReputation without adding another. It is declared first
  // so that it is released last, after the mutex is unlocked and the tracer is no longer needed:
  // if the window has been closed, this may be the final reference and delete the object.
  const yzo::intrusive_ptr<Request> queryReference = yzo::intrusive_ptr<Request>::attach(this);
  return yzo::CallWithBoundary(m_services.GetTracer(), kOnComplete, [&] {
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kOnComplete;
    return ProcessReputationCallback(status, info);
  });
}

// Called by the service, and by QueryReputation itself when the query does not start. In both
// cases it consumes the query's reference, so it must run at most once per query and not together
// with OnComplete.
yzo::result_t ZunReputationDispatcher::Request::OnError(yzo::result_t error) {
  const yzo::intrusive_ptr<Request> queryReference = yzo::intrusive_ptr<Request>::attach(this);
  return yzo::CallWithBoundary(m_services.GetTracer(), kOnError, [&] {
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceInfo) << kOnError;
    // The window receives the error code with a default-constructed record, so the code is what
    // tells it that there is no reputation to show.
    return ProcessReputationCallback(error, ModuleZunInfo{});
  });
}

yzo::result_t ZunReputationDispatcher::Request::ProcessReputationCallback(yzo::result_t result,
                                                                          const ModuleZunInfo& info) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_services.GetTracer(), kProcess);
  const std::lock_guard<NonRecursiveMutex> lock(m_mutex);
  // Tested under the mutex, which stays held through the update, so neither a close nor the
  // dispatcher's destructor on another thread can finish between the test and the call. An answer
  // that comes too late yields eFalse and does not touch m_ui.
  if (m_closed) return yzo::eFalse;
  const yzo::result_t r = m_ui->OnUpdateZunReputation(m_id, result, convert::ZunReputationInfo(info));
  if (yzo::Failed(r))
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceWarning)
        << kProcess << "failed UI OnUpdateZunReputation: " << yzo::trace::hex32(r);
  return r;
}

}  // namespace product::facade::tray
