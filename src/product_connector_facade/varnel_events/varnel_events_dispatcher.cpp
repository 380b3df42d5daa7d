#include "product_connector_facade/varnel_events/varnel_events_dispatcher.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "common/task_profile_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "contracts/trace_category_filter.h"
#include "platform/env_helpers.h"
#include "platform/security_context.h"
#include "product_connector_facade/reporting/record_text_serializer.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product_connector_facade {

using product::facade::IVarnelEvents;
using product::facade::kVarnelStructureSize;
using text_t = yzo::types::basic_string_t<char16_t>;

namespace {

constexpr char kSource[] = "varnel_events_dispatcher";

constexpr char kHandler[] = "product_connector_facade::VarnelEventsDispatcher::VarnelMessageHandler";
constexpr char kHandlerPrefix[] = "product_connector_facade::VarnelEventsDispatcher::VarnelMessageHandler: ";
constexpr char kSave[] = "product_connector_facade::VarnelEventsDispatcher::SaveVarnelMessage: ";
constexpr char kSubscribe[] = "product_connector_facade::VarnelEventsDispatcher::Subscribe: ";
constexpr char kReplayRow[] =
    "product_connector_facade::VarnelEventsDispatcher::Subscribe::<lambda_7bb03d4e1d030b8f135d4d77cdd037ff>::operator "
    "(): ";
constexpr char kUnsubscribe[] = "product_connector_facade::VarnelEventsDispatcher::Unsubscribe: ";
constexpr char16_t kOfflineDbVariable[] = u"%ConnectorReportOfflineDb%";
constexpr char16_t kStoreName[] = u"varnel_events_offline.db";

// The message classes and ids that the connector wants kept.
constexpr std::uint32_t kProfileMessages = 0xc5f5a72e;
constexpr std::uint32_t kMsgStateChanged = 0x1000;
constexpr std::uint32_t kMsgProfileTaskDone = 0x1009;
constexpr std::uint32_t kProductMessages = 0x2937151d;
constexpr std::uint32_t kProductMessagesKept[] = {0x45aa72e6, 0xc1d5efa5};
constexpr std::uint32_t kConnectionMessages = 0xf35c70cb;
constexpr std::uint32_t kConnectionMessagesKept[] = {0x1002, 0x1003};
// A decider message whose data is never written back.
constexpr std::uint32_t kMsgNoWriteBack = 0x1006;
// Transitional task states, whose changes are not kept.
constexpr std::uint32_t kTransitionalStates[] = {0x300021, 0x300052, 0x300084, 0x300071};

// Lets every stored text into the trace, whatever the host's category filter says.
class FilterAllTrace final : public yzo::SimpleObjectBase<yzo::ITracerCategoryFilter> {
 public:
  bool Accept(std::uint32_t, bool) override { return true; }
};

template <std::size_t N>
bool OneOf(std::uint32_t value, const std::uint32_t (&values)[N]) noexcept {
  for (const std::uint32_t v : values)
    if (v == value) return true;
  return false;
}

// Task messages are kept for profiles that ask for it (bit 0 of the flag word, the profile's
// second flag); state changes only when they end in a settled state of a profile whose first
// flag is clear.
bool KeepsProfileMessage(std::uint32_t msgId, const cSerializable* structure) {
  const cSerObj<cProfileBase> copy(structure);
  if (!copy || (copy->m_nFlag2 & 1) == 0) return false;
  if (msgId == kMsgStateChanged) return copy->m_nFlag1 == 0 && !OneOf(copy->m_nState, kTransitionalStates);
  return msgId == kMsgProfileTaskDone;
}

bool KeepsMessage(std::uint32_t classId, std::uint32_t msgId, const void* buffer, std::uint32_t* size) {
  switch (classId) {
    case kProfileMessages:
      return buffer && size == kVarnelStructureSize &&
             KeepsProfileMessage(msgId, static_cast<const cSerializable*>(buffer));
    case kProductMessages: return OneOf(msgId, kProductMessagesKept);
    case kConnectionMessages: return OneOf(msgId, kConnectionMessagesKept);
    default: return false;
  }
}

std::uint64_t Now() noexcept {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

bool IsSeparator(char16_t c) noexcept { return c == u'\\' || c == u'/'; }

}  // namespace

text_t VarnelEventsStorePath(const text_t& reportStorePath) {
  const std::u16string_view text(reportStorePath.data(), reportStorePath.size());
  std::u16string_view parent;
  const std::size_t last = text.find_last_of(u"\\/");
  if (last != text.npos) {
    parent = text.substr(0, last + 1);
    if (parent.size() > 1 && !(parent.size() >= 2 && parent[parent.size() - 2] == u':')) parent.remove_suffix(1);
  } else if (text.size() >= 2 && text[1] == u':') {
    parent = text.substr(0, 2);
  }
  text_t path(parent);
  if (!parent.empty() && !IsSeparator(parent.back())) path.append(u"\\");
  path.append(kStoreName);
  return path;
}

VarnelEventsDispatcher::VarnelEventsDispatcher(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator), shared_utils::ScopedTmProvider(locator) {
  const text_t path = VarnelEventsStorePath(ExpandEnvironmentString(locator, kOfflineDbVariable));
  const auto filter = yzo::MakeSimpleObject<FilterAllTrace>();
  m_store = connector_reportdb::CreateSqlRepositoryConnection(GetTracer(), filter.get(), path);
}

// The stored messages stay for the next dispatcher's subscriber, also after the module was
// unloaded: they were kept for the connector, which has not had them yet.
VarnelEventsDispatcher::~VarnelEventsDispatcher() { m_stop = true; }

yzo::result_t VarnelEventsDispatcher::VarnelMessageHandler(std::uint8_t isDecider, std::uint32_t classId,
                                                           std::uint32_t msgId, void* buffer, std::uint32_t* size) {
  const yzo::result_t r = yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo)
        << kHandlerPrefix << " begin. classId = " << yzo::trace::hex32(classId)
        << ", msgId = " << yzo::trace::hex32(msgId) << ", isDecider = " << (isDecider ? 1 : 0);
    const bool given = buffer && size;
    const bool structure = given && size == kVarnelStructureSize;
    VarnelMessageRecord record;
    record.classId = classId;
    record.msgId = msgId;
    record.time = Now();
    if (structure) {
      const auto* message = static_cast<const cSerializable*>(buffer);
      record.serId = message->GetSerId();
      record.data = SerializeVarnelStruct(*message);
    } else if (given) {
      record.data.append(static_cast<const std::uint8_t*>(buffer), *size);
    }
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kHandlerPrefix << " Notify client. bufferSize = " << record.data.size()
                                            << ", serId = " << yzo::trace::hex32(record.serId);

    std::optional<bool> keep;  // decided once, when no subscriber is there
    for (;;) {
      SubscriberIterator subscribers(*this);
      if (subscribers.MoveNext()) {
        Deliver(*subscribers.Current(), record, isDecider, buffer, size);
        break;
      }
      if (!keep) keep = !isDecider && KeepsMessage(classId, msgId, buffer, size);
      if (!*keep) break;
      // Stored only while no subscriber can come in between: a Subscribe waits for the row, which
      // its replay then finds; one that came first gets the message live.
      const std::lock_guard<yzo::Mutex> lock(m_subscriptionLock);
      if (m_subscribers != 0) continue;
      SaveVarnelMessage(record);
      break;
    }
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kHandlerPrefix << " end.";
  });
  // Results of facility 2 reach the legacy caller as 1.
  return ((r >> 16) & 0x7FFF) == 2 ? 1 : r;
}

void VarnelEventsDispatcher::Deliver(IVarnelEvents& subscriber, VarnelMessageRecord& record, bool isDecider,
                                     void* buffer, std::uint32_t* size) {
  const yzo::result_t answer =
      subscriber.OnVarnelMessage(record.classId, record.msgId, record.serId, record.data, record.time);
  if (yzo::Failed(answer)) yzo::ThrowCheckResultFailed(kSource, __LINE__, answer, kHandlerPrefix);
  if (!buffer || !size || !isDecider || record.msgId == kMsgNoWriteBack) return;
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kHandler << " decider.";
  if (size == kVarnelStructureSize) {
    auto* message = static_cast<cSerializable*>(buffer);
    DeserializeVarnelStructInto(record.data, &message);
  } else {
    YZO_CHECK(record.data.size() == *size);
    std::memcpy(buffer, record.data.data(), record.data.size());
  }
}

void VarnelEventsDispatcher::SaveVarnelMessage(const VarnelMessageRecord& record) {
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSave << "save in offline database";
  // The file is written as the process, whoever sent the message.
  const ScopedRevertToSelf asProcess;
  connector_reportdb::OfflineItem item{SerializeRecord(GetLocator(), record)};
  m_store->Insert(item);
}

yzo::result_t VarnelEventsDispatcher::Subscribe(IVarnelEvents* subscriber) {
  // Held for the replay, whatever the subscriber does meanwhile.
  const yzo::intrusive_ptr<IVarnelEvents> held(subscriber);
  bool subscribedHere = false;
  try {
    {
      const std::lock_guard<yzo::Mutex> lock(m_subscriptionLock);
      YZO_TRACE(GetTracer(), yzo::eTraceInfo)
          << kSubscribe << " begin. Number of subscribers = " << m_subscribers
          << " new subscriber = " << yzo::trace::hex32(reinterpret_cast<std::uintptr_t>(subscriber));
      if (m_subscribers != 0)
        yzo::ThrowCheckFailed(
            kSource, __LINE__,
            "product_connector_facade::VarnelEventsDispatcher::Subscribe:  Only one client (connector) can use this "
            "dispatcher!");
      YZO_CHECK_RESULT(Dispatcher::Subscribe(subscriber));
      ++m_subscribers;
      subscribedHere = true;
    }
    Replay(subscriber);
    return yzo::eOk;
  } catch (...) {
    // Only a subscription that this call made is taken back: a refused second subscription
    // leaves the live one in place.
    if (subscribedHere) Unsubscribe(subscriber);
    return yzo::ExceptionToResultWithLocator(GetLocator(), "");
  }
}

void VarnelEventsDispatcher::Replay(IVarnelEvents* subscriber) {
  m_store->Select(
      [&](std::uint64_t& id, connector_reportdb::OfflineItem& item) {
        try {
          auto record = DeserializeRecord<VarnelMessageRecord>(GetLocator(), item.event);
          YZO_CHECK_RESULT(
              subscriber->OnVarnelMessage(record.classId, record.msgId, record.serId, record.data, record.time));
          m_store->Delete(id);
        } catch (...) {
          // The row stays for the next subscriber; the replay goes on with the next one.
          yzo::ExceptionToResultWithTracer(GetTracer(), kReplayRow);
        }
      },
      m_stop);
}

yzo::result_t VarnelEventsDispatcher::Unsubscribe(IVarnelEvents* subscriber) {
  YZO_TRACE(GetTracer(), yzo::eTraceInfo)
      << kUnsubscribe << " subscriber = " << yzo::trace::hex32(reinterpret_cast<std::uintptr_t>(subscriber));
  // A null subscriber would match a free entry of the list.
  if (!subscriber) return yzo::eInvalidArgument;
  yzo::intrusive_ptr<IVarnelEvents> released;  // let go after the lock
  const std::lock_guard<yzo::Mutex> lock(m_subscriptionLock);
  const yzo::result_t r = Dispatcher::Unsubscribe(subscriber, released);
  if (yzo::Succeeded(r)) --m_subscribers;
  return r;
}

}  // namespace product_connector_facade
