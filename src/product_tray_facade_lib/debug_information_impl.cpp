/*
 * Keeps one flag, m_enabled, in step with the dump-writing group of the application settings. The
 * constructor and ProfileMsgReceive both go through UpdateData, which reads the group and hands
 * its flag to SetEnabledDumpWriting; that stores the flag and, if it differs, raises
 * OnChangedDumpWriting on this same object, which passes it to the subscribers. Refresh sends the
 * kept value the same way without reading the settings again. Refresh, OnChangedDumpWriting and
 * the message handler turn exceptions into results, while the constructor lets them out.
 */
#include "product_tray_facade_lib/debug_information_impl.h"

#include <vector>

#include "common/task_profile_records.h"
#include "platform/varnel_task_manager.h"
#include "platform/vn_yzo.h"
#include "yzo/anyptr_helpers.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

using varnel_helpers::varnel_msg_subscriber::MsgHandlerRecord;
using varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber;

constexpr char kSource[] = "debug_information_impl";
constexpr char kProductProfile[] = "Product";
constexpr yzo::result_t kInvalidType = 0x8000005d;
constexpr yzo::result_t kInvalidResult = 0x80000071;

constexpr char kConstructor[] = "product::facade::tray::DebugInformationImpl::DebugInformationImpl: ";
constexpr char kUpdateData[] = "product::facade::tray::DebugInformationImpl::UpdateData: ";
constexpr char kSetEnabledDumpWriting[] = "product::facade::tray::DebugInformationImpl::SetEnabledDumpWriting: ";
constexpr char kGetEnabledDumpWriting[] = "product::facade::tray::DebugInformationImpl::GetEnabledDumpWriting: ";
constexpr char kRefresh[] = "product::facade::tray::DebugInformationImpl::Refresh: ";
constexpr char kOnChangedDumpWriting[] = "product::facade::tray::DebugInformationImpl::OnChangedDumpWriting: ";
constexpr char kProfileMsgReceive[] = "product::facade::tray::DebugInformationImpl::ProfileMsgReceive: ";

}  // namespace

DebugInformationImpl::DebugInformationImpl(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer, kConstructor);
  m_taskManager = shared_utils::ScopedTmProvider(locator, kSource, 54).GetTaskManager();
  const std::vector<MsgHandlerRecord> handlers{
      {[this](const MsgData& message) { return ProfileMsgReceive(message); }, kProfileMessagesClass, 0, m_taskManager}};
  // Subscribing comes before the first read, so a settings change between the two steps still
  // brings a message and a new read.
  m_subscriber = yzo::MakeSimpleObject<VarnelMsgSubscriber>(locator, handlers, nullptr);
  UpdateData();
}

ApplicationSettings::DumpWriting DebugInformationImpl::GetDumpWritingSettings(yzo::IServiceLocator* locator) {
  const auto settings = yzo::GetInterface<IProductSettingsService>(locator);
  yzo::anyptr record;
  YZO_CHECK_RESULT_AT(kSource, 41, settings->GetSettings(ApplicationSettings::kTypeId, record, 0));
  // A read can succeed and still leave no record; that is refused here, before the cast needs one.
  if (record.empty()) throw yzo::ResultCodeException(kSource, 42, kInvalidResult);
  return yzo::anyptr_cast<ApplicationSettings>(record).dumpWriting;
}

void DebugInformationImpl::UpdateData() {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kUpdateData;
  // Only the low byte decides: a word0 of 0x0101 gives true, while 0x0100 gives false although the
  // word is not zero.
  const ApplicationSettings::DumpWriting group = GetDumpWritingSettings(m_locator.get());
  // The flag is the group's first byte: the low byte of its first word.
  SetEnabledDumpWriting(static_cast<std::uint8_t>(group.word0) != 0);
}

void DebugInformationImpl::SetEnabledDumpWriting(bool enabled) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(m_tracer, kSetEnabledDumpWriting);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSetEnabledDumpWriting << "enabled = " << enabled;
  // The comparison and the store share one hold of m_flagLock, so of two threads bringing the same
  // new value only one sees a change. m_enabled starts as false, so a first read of true already
  // counts as one.
  bool changed = false;
  {
    const yzo::CriticalSectionGuard guard(m_flagLock);
    changed = m_enabled != enabled;
    m_enabled = enabled;
  }
  // Raised after the guard's block has ended, so that no subscriber is called with m_flagLock
  // held.
  if (changed) YZO_CHECK_RESULT_AT(kSource, 114, Events()->OnChangedDumpWriting(enabled));
}

bool DebugInformationImpl::GetEnabledDumpWriting() {
  const yzo::TraceScope<yzo::eTraceDebug> scope(m_tracer, kGetEnabledDumpWriting);
  const yzo::CriticalSectionGuard guard(m_flagLock);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetEnabledDumpWriting << "enabled = " << (m_enabled ? 1 : 0);
  return m_enabled;
}

yzo::result_t DebugInformationImpl::Refresh() {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(m_tracer.get(), kRefresh, [&] {
    // The flag is copied under the lock inside the call, and the event goes out without it, even
    // when nothing has changed.
    const bool enabled = GetEnabledDumpWriting();
    YZO_CHECK_RESULT_AT(kSource, 73, Events()->OnChangedDumpWriting(enabled));
  });
}

yzo::result_t DebugInformationImpl::OnChangedDumpWriting(const bool& enabled) {
  return yzo::CallWithBoundary(m_tracer.get(), kOnChangedDumpWriting, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnChangedDumpWriting << " enable = " << (enabled ? 1 : 0);
    ForEachSubscriber([&enabled](IDebugInformationEvents* subscriber) { subscriber->OnChangedDumpWriting(enabled); });
  });
}

int DebugInformationImpl::ProfileMsgReceive(const MsgData& message) {
  const yzo::result_t r = yzo::CallWithBoundary(m_tracer.get(), kProfileMsgReceive, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceDebug) << kProfileMsgReceive << "msgCls=0x" << yzo::trace::hex(message.msgClass)
                                          << " msgId=0x" << yzo::trace::hex(message.msgId);
    // Leaves the lambda only: another message id ends as a success, which is converted for the
    // legacy runtime like any other result.
    if (message.msgId != kMsgProfileSettingsChanged) return;
    // The size and the pointer are checked before the cast below, which would otherwise read a
    // foreign or missing buffer as a cSerializable.
    if (message.size != varnel::kSerializableSize || !message.buffer)
      throw yzo::ResultCodeException(kSource, 134, kInvalidType);
    if (!IsProfileRecordNamed(static_cast<const cSerializable*>(message.buffer), kProductProfile)) return;
    UpdateData();
  });
  return static_cast<int>(vn_yzo::YzoResultToVarnelError(r));
}

}  // namespace product::facade::tray
