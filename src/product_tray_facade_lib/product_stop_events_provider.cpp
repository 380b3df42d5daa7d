/*
 * Turns one message of the legacy task manager into an OnGoingToStop call on each subscriber. The
 * constructor obtains the task manager and registers ProfileMsgReceive for one message class; from
 * then on the handler filters by message id and raises the event. Errors travel back as result
 * codes, converted to legacy codes for the message's sender.
 */
#include "product_tray_facade_lib/product_stop_events_provider.h"

#include <vector>

#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

using varnel_helpers::varnel_msg_subscriber::MsgData;
using varnel_helpers::varnel_msg_subscriber::MsgHandlerRecord;
using varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber;

constexpr char kSource[] = "product_stop_events_provider_impl";
constexpr std::uint32_t kLineTaskManager = 30;
constexpr std::uint32_t kLineNoTaskManager = 31;
constexpr std::uint32_t kLineGoingToStop = 65;

constexpr char kConstructor[] = "product::facade::tray::ProductStopEventsProvider::ProductStopEventsProvider: ";
constexpr char kProfileMsgReceive[] = "product::facade::tray::ProductStopEventsProvider::ProfileMsgReceive: ";
constexpr char kOnGoingToStop[] = "product::facade::tray::ProductStopEventsProvider::OnGoingToStop: ";

constexpr std::uint32_t kProductMessages = 0x2937151d;
constexpr std::uint32_t kMsgGoingToStop = 0xcde441e7;

}  // namespace

ProductStopEventsProvider::ProductStopEventsProvider(yzo::IServiceLocator* locator) : m_services(locator) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_services.GetTracer(), kConstructor);
  const auto provider = yzo::GetInterface<IVarnelTaskManagerProvider>(locator);
  YZO_CHECK_RESULT_AT(kSource, kLineTaskManager, provider->GetTaskManager(&m_taskManager));
  // A provider that answers success without a task manager gives no receive point.
  YZO_CHECK_AT(kSource, kLineNoTaskManager, m_taskManager != nullptr);
  // The handler captures a plain this pointer, so the message subscriber must be gone before the
  // object's other members are.
  const std::vector<MsgHandlerRecord> records = {
      {[this](const MsgData& message) { return ProfileMsgReceive(message); }, kProductMessages, 0, m_taskManager},
  };
  // Done last, because messages can arrive once the subscriber exists and the handler already
  // needs m_services.
  m_subscriber = yzo::MakeSimpleObject<VarnelMsgSubscriber>(locator, records, nullptr);
}

// The boundary keeps exceptions from escaping into the legacy runtime that calls this. Other
// message ids of the class return the converted success code.
int ProductStopEventsProvider::ProfileMsgReceive(const MsgData& message) {
  const yzo::result_t r = yzo::CallWithBoundary<yzo::eTraceInfo>(m_services.GetTracer(), kProfileMsgReceive, [&] {
    YZO_TRACE(m_services.GetTracer(), yzo::eTraceDebug)
        << kProfileMsgReceive << "msgCls=0x" << yzo::trace::hex(message.msgClass) << " msgId=0x"
        << yzo::trace::hex(message.msgId);
    // A failed OnGoingToStop becomes a failed check here and so decides the code returned for the
    // message.
    if (message.msgId == kMsgGoingToStop) YZO_CHECK_RESULT_AT(kSource, kLineGoingToStop, OnGoingToStop());
  });
  return static_cast<int>(vn_yzo::YzoResultToVarnelError(r));
}

// Also callable directly through the interface, which raises the event without any message.
yzo::result_t ProductStopEventsProvider::OnGoingToStop() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_services.GetTracer(), kOnGoingToStop, [&] {
    ForEachSubscriber([](IProductStopEvents* subscriber) { subscriber->OnGoingToStop(); });
  });
}

}  // namespace product::facade::tray
