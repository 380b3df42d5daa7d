#pragma once
// Legacy framework messages for the administration connector: the host hands each message it
// receives to IVarnelEventsConnectorDispatcher; the connector takes them through its one
// subscription. While it has none, the messages that matter to it are kept as VarnelMessageRecord
// rows of an offline store, which the host's record services write as text.
//
// Our choice where nothing fixes it: IVarnelEvents answers QueryInterface for 0x5d2c7a41.
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/serialization.h"
#include "yzo/types/vector.h"

namespace product::facade {

// A message's size argument that marks the buffer as a legacy structure (cSerializable).
inline std::uint32_t* const kVarnelStructureSize = reinterpret_cast<std::uint32_t*>(0xFFFFFFFFu);

struct IVarnelEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5d2c7a41;
  // serId: the type id of the structure that data holds in the legacy stream form, 0 for raw
  // bytes. A decider message's receiver may change data; time is a FILETIME count (UTC).
  virtual yzo::result_t OnVarnelMessage(std::uint32_t classId, std::uint32_t msgId, std::uint32_t serId,
                                        yzo::types::vector_t<std::uint8_t>& data, std::uint64_t time) = 0;
};

struct IVarnelEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xac89c571;
  // One subscriber at a time.
  virtual yzo::result_t Subscribe(IVarnelEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IVarnelEvents* subscriber) = 0;
};

struct IVarnelEventsConnectorDispatcher : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf305d059;
  // size is kVarnelStructureSize for a structure in buffer, otherwise the address of the byte
  // count of buffer. A decider's changes are written back into buffer.
  virtual yzo::result_t VarnelMessageHandler(std::uint8_t isDecider, std::uint32_t classId, std::uint32_t msgId,
                                             void* buffer, std::uint32_t* size) = 0;
};

}  // namespace product::facade

namespace product_connector_facade {

// One legacy message as the subscriber gets it.
struct VarnelMessageRecord {
  static constexpr std::uint32_t kTypeId = 0xc3928bf6;

  std::uint32_t classId = 0;
  std::uint32_t msgId = 0;
  std::uint32_t serId = 0;
  yzo::types::vector_t<std::uint8_t> data;
  std::uint64_t time = 0;  // FILETIME count (UTC) when the message was received
};

inline constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<std::uint8_t>> kVarnelMessageBytesHelper{};
inline constexpr yzo::SerFieldDescriptor kVarnelMessageRecordFields[] = {
    yzo::SerField(yzo::eSerUInt32, "classId", 0, offsetof(VarnelMessageRecord, classId), sizeof(std::uint32_t)),
    yzo::SerField(yzo::eSerUInt32, "msgId", 0, offsetof(VarnelMessageRecord, msgId), sizeof(std::uint32_t)),
    yzo::SerField(yzo::eSerUInt32, "serId", 0, offsetof(VarnelMessageRecord, serId), sizeof(std::uint32_t)),
    yzo::SerField(yzo::eSerByte, "data", yzo::eSerFlagVector, offsetof(VarnelMessageRecord, data),
                  sizeof(VarnelMessageRecord::data), &kVarnelMessageBytesHelper),
    yzo::SerField(yzo::eSerUInt64, "time", 0, offsetof(VarnelMessageRecord, time), sizeof(std::uint64_t)),
    yzo::SerFieldTableEnd(),
};
inline constinit yzo::SerObjDescriptorImpl<VarnelMessageRecord> kVarnelMessageRecordOperations{};
inline constexpr yzo::SerObjDescriptor kVarnelMessageRecordDescriptor{
    VarnelMessageRecord::kTypeId, "VarnelMessageRecord", sizeof(VarnelMessageRecord), kVarnelMessageRecordFields,
    &kVarnelMessageRecordOperations};

}  // namespace product_connector_facade
