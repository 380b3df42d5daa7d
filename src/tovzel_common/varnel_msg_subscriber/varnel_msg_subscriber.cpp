/*
 * Routes legacy messages to handlers looked up by message class and receive point. The constructor
 * fills the handler table, finds a root object, creates the receiver under it and then registers
 * the records, in that order. An incoming message enters through the static ReceiveProc, which
 * recovers the subscriber from the receiver's client context and passes the packed arguments to
 * RecvMsg. Exceptions are turned into legacy error codes on the way out, so none reaches the
 * calling runtime.
 */
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"

#include "platform/security_context.h"
#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace varnel_helpers::varnel_msg_subscriber {

namespace {

constexpr const char* kSource = "varnel_msg_subscriber_impl";
constexpr const char* kTag = "vnmsgsub\t";
constexpr std::uint32_t kTraceNotice = 200;

VarnelObject RootFrom(yzo::IServiceLocator* locator) noexcept {
  VarnelObject root = nullptr;
  // The result is dropped on purpose: a failure leaves root null, which tells the constructor to
  // fall back to g_root.
  static_cast<void>(yzo::CallWithLocatorBoundary(locator, kTag, [&] {
    VarnelObject given = nullptr;
    const auto provider = yzo::GetInterface<yzo::IGRootProvider>(locator);
    YZO_CHECK_RESULT_AT(kSource, 49, provider->GetRoot(&given));
    root = given;
  }));
  return root;
}

}  // namespace

VarnelMsgSubscriber::VarnelMsgSubscriber(yzo::IServiceLocator* locator, const std::vector<MsgHandlerRecord>& records,
                                         IMsgErrorSink* errorSink)
    : yzo::ComponentServices(locator), m_errorSink(errorSink) {
  // Records with the same class and receive point share one signal: class 0x10 twice and class
  // 0x11 once, all on one receive point, give two entries, the first with two handlers. The table
  // is complete before the receiver exists and does not change afterwards, so RecvMsg can search
  // it without a lock.
  for (const MsgHandlerRecord& record : records) {
    std::shared_ptr<Signal>& signal =
        m_handlers[{record.msgClass, reinterpret_cast<std::uintptr_t>(record.receivePoint)}];
    if (!signal) signal = std::make_shared<Signal>();
    signal->connect(record.handler);
  }
  VarnelObject root = RootFrom(locator);
  if (!root) {
    YZO_TRACE(m_tracer, kTraceNotice) << kTag << "Can't get IGRootProvider, use g_root directly";
    root = g_root;
  }
  YZO_CHECK_AT(kSource, 58, root != nullptr);
  CreateReceiver(root);
  for (const MsgHandlerRecord& record : records) RegisterHandler(record);
}

// Members go in reverse order of declaration, so m_receiver is destroyed while m_handlers, which
// RecvMsg reads, still exists.
VarnelMsgSubscriber::~VarnelMsgSubscriber() = default;

void VarnelMsgSubscriber::CreateReceiver(VarnelObject root) {
  const varnel::CommonTable& ops = varnel::CommonOps(root);
  YZO_CHECK_LEGACY_MSG_AT(kSource, 119,
                          ops.ObjectCreate(varnel::Common(root), m_receiver.put(), varnel::kReceiverIid, 0, 0),
                          "can't create msg receiver");
  varnel::CommonPart* receiver = varnel::Common(m_receiver.get());
  YZO_CHECK_LEGACY_MSG_AT(kSource, 120,
                          ops.PropSetPtr(receiver, varnel::kPropReceiveProc, reinterpret_cast<void*>(&ReceiveProc)),
                          "failed to set receive procedure");
  // ReceiveProc casts this pointer straight back to VarnelMsgSubscriber*, so it must be stored as
  // that type and not as a base. It has to be set before a handler is registered, or messages
  // would be answered with kNoContext.
  YZO_CHECK_LEGACY_AT(kSource, 121, ops.PropSetPtr(receiver, varnel::kPropClientContext, this));
  YZO_CHECK_LEGACY_AT(kSource, 122, ops.ObjectCreateDone(receiver));
}

void VarnelMsgSubscriber::RegisterHandler(const MsgHandlerRecord& record) {
  varnel::CommonPart* receiver = varnel::Common(m_receiver.get());
  const varnel::result_t legacy =
      receiver->table->RegisterMsgHandler(receiver, record.msgClass, record.flags, record.receivePoint, 0, 0, 0, 0);
  // Counts as success, because two records may name the same pair; both handlers are already on
  // the shared signal, so one registration serves them.
  const bool already = legacy == varnel::kAlreadyRegistered;
  if (!already) {
    const yzo::result_t r = vn_yzo::VarnelErrorToYzoResult(legacy);
    if (yzo::Failed(r))
      throw yzo::CheckResultFailedException(kSource, 135, r) << "failed to register message receiver handler: "
                                                             << "0x" << yzo::HexArg(record.msgClass, 8, U'0');
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kTag << "Msg handler(Class=" << yzo::trace::hex32(record.msgClass)
                                       << "\tflags=" << yzo::trace::hex32(record.flags) << "\tTreeTop=0x"
                                       << yzo::trace::hex(reinterpret_cast<std::uintptr_t>(record.receivePoint)) << ") "
                                       << (already ? "already registered" : "successfully registered");
}

varnel::result_t __cdecl VarnelMsgSubscriber::ReceiveProc(VarnelObject receiver, std::uint32_t msgClass,
                                                          std::uint32_t msgId, VarnelObject object,
                                                          VarnelObject context, VarnelObject receivePoint, void* buffer,
                                                          varnel::msg_size_t size) {
  try {
    void* client = receiver
                       ? varnel::CommonOps(receiver).PropGetPtr(varnel::Common(receiver), varnel::kPropClientContext)
                       : nullptr;
    // Without a bound subscriber there is nothing to dispatch to, so the message is refused before
    // any data is packed.
    if (!client) return varnel::kNoContext;
    const MsgData data{receiver, msgClass, msgId, object, context, receivePoint, buffer, size};
    return static_cast<VarnelMsgSubscriber*>(client)->RecvMsg(data);
  } catch (...) {
    // No subscriber can be relied on here, so the locator for reporting comes from g_root, and is
    // null when there is no root.
    yzo::IServiceLocator* locator = g_root ? static_cast<yzo::IServiceLocator*>(varnel::CommonOps(g_root).PropGetPtr(
                                                 varnel::Common(g_root), varnel::kPropRootLocator))
                                           : nullptr;
    return vn_yzo::YzoResultToVarnelError(yzo::ExceptionToResultWithLocator(locator, kTag));
  }
}

varnel::result_t VarnelMsgSubscriber::RecvMsg(const MsgData& data) noexcept {
  // Stays 0 when the pair has no handler or the signal yields no value.
  varnel::result_t handled = 0;
  const yzo::result_t r = yzo::CallWithBoundary(m_tracer.get(), "", [&] {
    // The handlers run with the process identity; the caller's token comes back at the end.
    const ScopedRevertToSelf scope(SecurityContext::GetThreadContext());
    // The key is built as in the constructor, and the receive point must match exactly: a handler
    // stored with a null one does not get messages that arrive through another.
    const auto it = m_handlers.find({data.msgClass, reinterpret_cast<std::uintptr_t>(data.receivePoint)});
    if (it == m_handlers.end()) {
      YZO_TRACE(m_tracer, yzo::eTraceWarning)
          << kTag << "varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber::RecvMsg: Message("
          << "Class=" << yzo::trace::hex32(data.msgClass) << "\tReceivePoint=0x"
          << yzo::trace::hex(reinterpret_cast<std::uintptr_t>(data.receivePoint)) << ") has not a point of processing.";
      // Leaves only the lambda, so the boundary reports success and the unhandled message is
      // answered with 0.
      return;
    }
    // The last handler's value wins: results 5 and then 0 give 0. A handler that throws keeps the
    // later ones from running, and its exception becomes r.
    const boost::optional<int> result = (*it->second)(data);
    if (result) handled = static_cast<varnel::result_t>(*result);
  });
  // An exception never converts to success.
  if (yzo::Succeeded(r)) return handled;
  // Only exceptions get here, not a handler's nonzero return value. The sink is a plain pointer
  // that must outlive the subscriber, and OnError must not throw, since this noexcept function
  // would end the process.
  if (m_errorSink) m_errorSink->OnError(r);
  return vn_yzo::YzoResultToVarnelError(r);
}

}  // namespace varnel_helpers::varnel_msg_subscriber
