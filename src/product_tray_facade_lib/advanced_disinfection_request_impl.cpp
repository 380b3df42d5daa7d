/*
 * Puts a question to the subscribed trays and hands the reply back to the blocked caller as a
 * result code. AskAdvancedDisinfection gives the base dispatcher's Ask four callbacks, and the
 * reply arrives in a separate call, ResponseToAskAdvancedDisinfectionRequest. The two meet in
 * m_answer and m_applyToAll, which are preset to a cancelled answer, overwritten by the reply and
 * copied out before the asking call returns. GetAppHistoryInfo stands beside this path: it feeds
 * the trace and has no influence on the answer.
 */
#include "product_tray_facade_lib/advanced_disinfection_request_impl.h"

#include <string>

#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

namespace history = product::app_history;

constexpr char kSource[] = "advanced_disinfection_request_impl";
constexpr char kAsk[] = "product::facade::tray::AdvancedDisinfectionRequester::AskAdvancedDisinfection: ";
constexpr char kResponse[] =
    "product::facade::tray::AdvancedDisinfectionRequester::ResponseToAskAdvancedDisinfectionRequest: ";
constexpr char kSubscribe[] = "product::facade::tray::AdvancedDisinfectionRequester::Subscribe: ";
constexpr char kUnsubscribe[] = "product::facade::tray::AdvancedDisinfectionRequester::Unsubscribe: ";
constexpr char kGetAppHistoryInfo[] = "product::facade::tray::GetAppHistoryInfo: ";
constexpr char kResponseSignalFailure[] =
    "product::facade::tray::WaiterEventDispatcher<struct "
    "product::facade::tray::IAskAdvancedDisinfectionEventsSubscription>::CheckSubscriberResponse: Cant set AdAsket "
    "event";
constexpr char kUnsubscribeSignalFailure[] =
    "product::facade::tray::WaiterEventDispatcher<struct "
    "product::facade::tray::IAskAdvancedDisinfectionEventsSubscription>::Unsubscribe: Cant set AdAsket event";

// Preset answer of an ask, so it is what the caller gets when no reply has replaced it. It travels
// through the signed m_answer as -2147483567 and becomes 0x80000051 again on return.
constexpr yzo::result_t kCancelled = 0x80000051;
constexpr char16_t kBehaviorDetection[] = u"behavior_detection";
// Highest kind asked for: the query lists the kinds 1 to 11.
constexpr std::uint32_t kHistoryKinds = 11;

}  // namespace

// The list is declared outside the boundary callback, so entries added before a check throws are
// still there to return.
std::vector<AppHistoryEntry> GetAppHistoryInfo(yzo::ITracer* tracer, yzo::IServiceLocator* locator,
                                               const AdvancedDisinfectionRequest& request) {
  std::vector<AppHistoryEntry> entries;
  yzo::CallWithBoundary<yzo::eTraceInfo>(tracer, kGetAppHistoryInfo, [&] {
    history::ProcessRecord process{};
    YZO_CHECK_RESULT_AT(
        kSource, 140,
        yzo::GetInterface<history::IProcessInfoService>(locator)->GetProcess(request.processId, &process));
    history::ProcessDetails details{};
    YZO_CHECK_RESULT_AT(
        kSource, 143,
        yzo::GetInterface<history::IProcessDetailsService>(locator)->GetDetails(process.historyKey, &details));
    void* object = nullptr;
    YZO_CHECK_RESULT_AT(
        kSource, 147,
        yzo::GetInterface<history::IAppHistoryProvider>(locator)->GetHistory(history::IAppHistory::iid, &object));
    // Ownership is taken before the null check, so every later throw in this callback releases the
    // object.
    const auto appHistory =
        yzo::intrusive_ptr<history::IAppHistory>::attach(static_cast<history::IAppHistory*>(object));
    // Catches a service that reports success but hands out no object; Query below would
    // dereference null.
    YZO_CHECK_AT(kSource, 150, appHistory != nullptr);
    yzo::types::vector_t<std::uint32_t> kinds;
    for (std::uint32_t kind = 1; kind <= kHistoryKinds; ++kind) kinds.push_back(kind);
    history::IHistoryCursor* rawCursor = nullptr;
    YZO_CHECK_RESULT_AT(kSource, 154,
                        appHistory->Query(request.processId, request.applicationPath, kinds, 1, &rawCursor));
    const auto cursor = yzo::intrusive_ptr<history::IHistoryCursor>::attach(rawCursor);
    YZO_CHECK_AT(kSource, 156, cursor != nullptr);
    std::uint32_t count = 0;
    YZO_CHECK_RESULT_AT(kSource, 158, cursor->GetCount(&count));
    for (std::uint32_t i = 0; i < count; ++i) {
      history::HistoryItem item{};
      // An unreadable item is skipped, so the list can be shorter than count and i must not be
      // used as an index into entries.
      if (yzo::Failed(cursor->GetItem(i, &item))) continue;
      // Added before its text is read, so an item whose text fails still shows its kind and value.
      AppHistoryEntry& entry = entries.emplace_back(AppHistoryEntry{item.kind, item.value, {}});
      // A text that cannot be had leaves the entry's text as far as it came.
      if (item.kind == 4) {
        // Kind 4 has two texts, at 1 and 2, joined by an arrow: "a" and "b" give "a->b", and a
        // failure of the second leaves "a".
        text_t from, to;
        if (yzo::Failed(cursor->GetText(i, 1, &from))) continue;
        entry.text = from;
        if (yzo::Failed(cursor->GetText(i, 2, &to))) continue;
        entry.text.append(u"->");
        entry.text.append(to);
      } else {
        // Kind 6 has its text at index 0, the other kinds at 1. The result is ignored on purpose
        // of keeping the entry either way.
        cursor->GetText(i, item.kind == 6 ? 0 : 1, &entry.text);
      }
    }
  });
  return entries;
}

// The locator is kept because the history services are looked up anew for each ask that needs
// them.
AdvancedDisinfectionRequester::AdvancedDisinfectionRequester(yzo::IServiceLocator* locator)
    : m_locator(locator), m_tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

yzo::result_t AdvancedDisinfectionRequester::AskAdvancedDisinfection(const AdvancedDisinfectionRequest& request,
                                                                     bool* applyToAll) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kAsk, [&]() -> yzo::result_t {
    if (request.source == text_t(kBehaviorDetection)) {
      const std::vector<AppHistoryEntry> entries = GetAppHistoryInfo(m_tracer.get(), m_locator.get(), request);
      YZO_TRACE(m_tracer, yzo::eTraceDebug) << "Application History Begin";
      for (const AppHistoryEntry& entry : entries)
        YZO_TRACE(m_tracer, yzo::eTraceDebug) << entry.kind << " " << entry.text;
      YZO_TRACE(m_tracer, yzo::eTraceDebug) << "App History End";
    }
    // The notifying callback captures this copy by value and so does not depend on the caller's
    // reference.
    const AdvancedDisinfectionRequest copy = request;
    std::int32_t answer = 0;
    bool all = false;
    // Callbacks in order: notify a subscriber, preset the answer, copy the answer out, tell a
    // subscriber that the ask is over. The copy goes into locals, so the code after Ask does not
    // read members that another ask may already have preset again.
    Ask([this, copy](IAskAdvancedDisinfectionEvents* subscriber) { subscriber->OnAskAdvancedDisinfection(copy); },
        [this] {
          m_answer = static_cast<std::int32_t>(kCancelled);
          m_applyToAll = false;
        },
        [&] {
          answer = m_answer;
          all = m_applyToAll;
        },
        [](IAskAdvancedDisinfectionEvents* subscriber) { subscriber->OnAskAdvancedDisinfectionFinished(); });
    // The caller may pass null. The target is written after Ask has returned, so an ask that
    // throws leaves it untouched.
    if (applyToAll) *applyToAll = all;
    // The answer itself is the result code, so the caller receives replies and failures through
    // the same value.
    return static_cast<yzo::result_t>(answer);
  });
}

yzo::result_t AdvancedDisinfectionRequester::ResponseToAskAdvancedDisinfectionRequest(std::int32_t answer,
                                                                                      bool applyToAll) {
  // The reply is put into the boundary's context text; answer 1 with the flag set reads " answer =
  // 1 applyToAll = 1".
  const std::string context =
      std::string(kResponse) + " answer = " + std::to_string(answer) + " applyToAll = " + (applyToAll ? "1" : "0");
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), context.c_str(), [&] {
    // Both fields are stored inside the dispatcher's callback, not before the call, so that the
    // dispatcher decides whether and when a reply is taken.
    CheckSubscriberResponse(
        [&] {
          m_answer = answer;
          m_applyToAll = applyToAll;
        },
        kResponseSignalFailure);
  });
}

yzo::result_t AdvancedDisinfectionRequester::Subscribe(IAskAdvancedDisinfectionEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribe, [&] { SubscribeWaiter(subscriber); });
}

// Takes a failure text of its own because a leaving subscriber can end a pending wait, which means
// signalling the waiter.
yzo::result_t AdvancedDisinfectionRequester::Unsubscribe(IAskAdvancedDisinfectionEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kUnsubscribe,
                               [&] { UnsubscribeWaiter(subscriber, kUnsubscribeSignalFailure); });
}

}  // namespace product::facade::tray
