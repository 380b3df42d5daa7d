/*
 * Records the complaint messages delivered at the task manager so that they can be inspected after
 * the sender's structures are gone. Receive finds the owner through the receiver's client context
 * and hands over to OnMessage, which either answers a roaming query or turns the structure into a
 * self-contained ReceivedComplaint. The roaming state, the query count and the kept complaints are
 * guarded by m_mutex, and the accessors return copies taken under it.
 */
#include "host/legacy/complaint_receiver.h"

#include <cstring>

#include "host/legacy/records.h"
#include "host/legacy/runtime.h"

namespace refhost::legacy {
namespace {

// The text fields of the complaint structures, by class: the task header's two, then each
// structure's own.
const std::map<std::uint32_t, std::vector<std::uint32_t>>& TextOffsets() {
  // Byte offsets from the start of the structure, keyed by class id. A class that is not listed is
  // still kept, but with no texts, so a new structure needs its entry here.
  static const std::map<std::uint32_t, std::vector<std::uint32_t>> offsets = {
      {0x60e8edb5, {28, 40, 76, 88, 112, 124, 136, 148, 160, 176, 192, 204, 220, 236, 248, 260, 272, 284, 296, 308}},
      {0x40ed0100, {28, 40, 76, 92, 168}},
      {0x4927944a, {28, 40, 76, 100, 112, 124, 148, 160, 172, 196, 232, 244, 260, 272}},
      {0x768a5fe2,
       {28, 40, 72, 88, 120, 132, 172, 312, 324, 376, 388, 408, 424, 436, 452, 464, 476, 488, 500, 512, 524, 536}},
  };
  return offsets;
}

// A legacy wide string {data, length, capacity} at offset.
std::u16string TextAt(const unsigned char* record, std::uint32_t offset) {
  const char16_t* data = nullptr;
  std::uint32_t length = 0;
  std::memcpy(&data, record + offset, sizeof(data));
  // The length directly follows a 4-byte pointer, so this layout holds for a 32-bit build. It
  // counts UTF-16 units, not bytes. For the text at 28 the pointer is at 28, the length at 32 and
  // the capacity at 36, which ends where the text at 40 begins.
  std::memcpy(&length, record + offset + 4, sizeof(length));
  return data ? std::u16string(data, length) : std::u16string();
}

}  // namespace

// Reads from the kept copy; a field that would run past its end reads as 0. With 96 bytes kept,
// offset 92 is the last that yields a value. Copying the bytes out avoids any demand on their
// alignment.
std::uint32_t ReceivedComplaint::Word(std::uint32_t offset) const {
  std::uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

std::uint64_t ReceivedComplaint::Word64(std::uint32_t offset) const {
  std::uint64_t value = 0;
  if (offset + 8 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 8);
  return value;
}

std::u16string ReceivedComplaint::Text(std::uint32_t offset) const {
  const auto it = texts.find(offset);
  return it == texts.end() ? std::u16string() : it->second;
}

ComplaintReceiver::ComplaintReceiver(Runtime& runtime) : m_runtime(runtime) {
  Object* root = runtime.Resolve(Runtime::Root());
  if (varnel::Failed(runtime.ObjectCreate(root, &m_receiver, varnel::kReceiverIid))) return;
  Object* receiver = runtime.Resolve(m_receiver);
  // Both properties must be in place before the handler is registered, since Receive needs the
  // client context to find this object.
  runtime.PropSetPtr(receiver, varnel::kPropReceiveProc, reinterpret_cast<void*>(&Receive));
  runtime.PropSetPtr(receiver, varnel::kPropClientContext, this);
  runtime.ObjectCreateDone(receiver);
  runtime.RegisterMsgHandler(receiver, kMsgClass, 0, Runtime::TaskManagerObject());
}

ComplaintReceiver::~ComplaintReceiver() {
  if (Object* receiver = m_runtime.Resolve(m_receiver)) m_runtime.ObjectClose(receiver);
}

void ComplaintReceiver::SetRoaming(std::optional<std::uint32_t> state) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_roaming = state;
}

std::uint32_t ComplaintReceiver::RoamingQueries() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_roamingQueries;
}

std::vector<ReceivedComplaint> ComplaintReceiver::Complaints() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_complaints;
}

varnel::result_t __cdecl ComplaintReceiver::Receive(VarnelObject receiver, std::uint32_t, std::uint32_t msgId,
                                                    VarnelObject object, VarnelObject, VarnelObject, void* buffer,
                                                    varnel::msg_size_t size) {
  Runtime* runtime = Runtime::Current();
  Object* self = runtime ? runtime->Resolve(receiver) : nullptr;
  if (!self) return varnel::kInvalidArgument;
  auto* owner = static_cast<ComplaintReceiver*>(runtime->PropGetPtr(self, varnel::kPropClientContext));
  return owner ? owner->OnMessage(msgId, object, buffer, size) : varnel::kInvalidArgument;
}

varnel::result_t ComplaintReceiver::OnMessage(std::uint32_t msgId, VarnelObject object, void* buffer,
                                              varnel::msg_size_t size) {
  // Asked before anything else, so a query made to fail is not counted either.
  if (const varnel::result_t code = m_failures[msgId].Check()) return code;
  // For this id the size parameter is itself a pointer to the size. Null and the serializable
  // marker are ruled out before it is dereferenced, as neither is an address to read from.
  if (msgId == 1) {
    // The buffer's size comes by address: a u32 of 4 bytes.
    if (!buffer || size == 0 || size == varnel::kSerializableSize || *reinterpret_cast<std::uint32_t*>(size) != 4)
      return varnel::kInvalidArgument;
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_roamingQueries;
    // Without a state the query still counts and succeeds; only the buffer is left as the sender
    // filled it.
    if (m_roaming) std::memcpy(buffer, &*m_roaming, 4);
    return 0;
  }
  if (msgId != 2) return 0;
  if (!buffer || size != varnel::kSerializableSize) return varnel::kInvalidArgument;
  const auto* record = static_cast<const cSerializable*>(buffer);
  ReceivedComplaint complaint;
  complaint.serId = SerIdOf(record);
  // The record begins with the pointer to its operation table, which is asked for the size because
  // the message carries only the marker.
  const auto* table = *static_cast<const varnel::SerializableTable* const*>(buffer);
  const std::uint32_t recordSize = table->GetSize(record);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  // This is a flat copy: the text pointers inside it still refer to the sender's memory. The texts
  // are therefore read out now, and later readers must use Text instead of following those
  // pointers.
  complaint.bytes.assign(bytes, bytes + recordSize);
  if (const auto it = TextOffsets().find(complaint.serId); it != TextOffsets().end())
    for (const std::uint32_t offset : it->second) complaint.texts[offset] = TextAt(bytes, offset);
  if (object) complaint.complaintText = m_runtime.TextOf(object);
  // The complaint is built in a local, so the lock is needed only to append it.
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_complaints.push_back(std::move(complaint));
  return 0;
}

}  // namespace refhost::legacy
