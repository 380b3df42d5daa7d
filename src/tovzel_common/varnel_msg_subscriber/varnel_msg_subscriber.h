#pragma once
// Receives legacy messages for a fixed table of handlers: one legacy message receiver registered
// for every (message class, receive point) of the table; each message runs the handlers of its
// pair in table order, on the legacy runtime's thread, outside the caller's impersonation.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/signals2.hpp>

#include "contracts/varnel_abi.h"
#include "platform/varnel_root.h"
#include "yzo/object.h"

namespace varnel_helpers::varnel_msg_subscriber {

// One message as its handlers get it.
struct MsgData {
  VarnelObject receiver;
  std::uint32_t msgClass;
  std::uint32_t msgId;
  VarnelObject object;
  VarnelObject context;
  VarnelObject receivePoint;
  void* buffer;
  // varnel::kSerializableSize when the buffer is a cSerializable record.
  varnel::msg_size_t size;
};
static_assert(sizeof(MsgData) == 32);

// One handler of the table: messages of msgClass that arrive through receivePoint.
struct MsgHandlerRecord {
  std::function<int(const MsgData&)> handler;
  std::uint32_t msgClass;
  std::uint32_t flags;
  VarnelObject receivePoint;
};

// Gets the result of each handler failure; owners may pass none.
struct IMsgErrorSink {
  virtual void OnError(yzo::result_t result) = 0;
};

struct IVarnelMsgSubscriber : yzo::IObject {
  // Only the object's own id answers: the subscriber offers no interface by id.
  static constexpr yzo::iid_t iid = 0;
  virtual VarnelObject GetMsgReceiver() = 0;
};

class VarnelMsgSubscriber final : public yzo::SimpleObjectBase<IVarnelMsgSubscriber>, private yzo::ComponentServices {
 public:
  // Creates the receiver under the legacy root and registers every record; failures throw the
  // framework's exceptions.
  VarnelMsgSubscriber(yzo::IServiceLocator* locator, const std::vector<MsgHandlerRecord>& records,
                      IMsgErrorSink* errorSink);
  // Unbinds the receiver (a late message finds no subscriber), then closes it.
  ~VarnelMsgSubscriber() override;

  VarnelObject GetMsgReceiver() override { return m_receiver.get(); }

  // The receiver's receive procedure.
  static varnel::result_t __cdecl ReceiveProc(VarnelObject receiver, std::uint32_t msgClass, std::uint32_t msgId,
                                              VarnelObject object, VarnelObject context, VarnelObject receivePoint,
                                              void* buffer, varnel::msg_size_t size);
  varnel::result_t RecvMsg(const MsgData& data) noexcept;

 private:
  using Signal = boost::signals2::signal<int(const MsgData&), boost::signals2::optional_last_value<int>>;
  using Key = std::pair<std::uint32_t, std::uintptr_t>;

  void CreateReceiver(VarnelObject root);
  void RegisterHandler(const MsgHandlerRecord& record);

  IMsgErrorSink* m_errorSink;
  std::map<Key, std::shared_ptr<Signal>> m_handlers;
  varnel::unique_message_receiver m_receiver;
};

}  // namespace varnel_helpers::varnel_msg_subscriber
