/*
 * Answers the package text messages that reach the task manager's object by writing a text into
 * the sender's own record. The runtime calls the static Receive, which finds the owner through the
 * receiver's client context and passes the message to OnMessage; that checks the record's class,
 * takes a prepared, set or generated text, and logs the message once it is answered. Texts,
 * prepared blocks and the log share m_mutex, which is not recursive: the public accessors lock it
 * themselves, so code that already holds it goes through DescriptionLocked.
 */
#include "host/legacy/av_service.h"

#include <cstring>

#include "host/legacy/legacy_text.h"
#include "host/legacy/records.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"

namespace refhost::legacy {

namespace {

constexpr std::uint32_t kSerStringId = 0x10100;
constexpr std::uint32_t kResolveThreatInfoId = 0x22bd00;
// Field offsets of the two records.
constexpr std::uint32_t kSerStringText = 8;
constexpr std::uint32_t kResolveKey = 8;
constexpr std::uint32_t kResolveText = 16;

// The service's own table: the packer uses only the common operations of the object.
const void* const kNoOwnOperations[1] = {nullptr};

// Lowercase digits without prefix or leading zeros, inserted in front from the lowest up: 0x1f
// gives "f", then "1f". The loop tests after its first pass so that 0 gives "0" and not an empty
// text.
std::u16string Hex(std::uint64_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value);
  return out;
}

WideStrData& TextField(void* record, std::uint32_t offset) noexcept {
  return *reinterpret_cast<WideStrData*>(static_cast<char*>(record) + offset);
}

}  // namespace

AvService::AvService(Runtime& runtime) : m_runtime(runtime) {
  runtime.taskManager().AddService("AVService", &kNoOwnOperations);
  Object* root = runtime.Resolve(Runtime::Root());
  // On failure the service object stays added, but no handler is registered for the texts.
  if (varnel::Failed(runtime.ObjectCreate(root, &m_receiver, varnel::kReceiverIid))) return;
  Object* receiver = runtime.Resolve(m_receiver);
  // The procedure and the owner are set before the handler is registered: Receive can reach this
  // object only through the client context and refuses a message without one.
  runtime.PropSetPtr(receiver, varnel::kPropReceiveProc, reinterpret_cast<void*>(&Receive));
  runtime.PropSetPtr(receiver, varnel::kPropClientContext, this);
  runtime.ObjectCreateDone(receiver);
  runtime.RegisterMsgHandler(receiver, kPackageTexts, 0, Runtime::TaskManagerObject());
}

AvService::~AvService() {
  if (Object* receiver = m_runtime.Resolve(m_receiver)) m_runtime.ObjectClose(receiver);
  // Blocks that no message has taken still belong to the map, and its entries do not free them by
  // themselves.
  for (auto& prepared : m_prepared) FreeText(prepared.second);
}

bool AvService::PrepareDescription(std::uint32_t msgId, std::uint64_t key) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // The text is fixed at this point: a later SetDescription for the same key does not change the
  // prepared answer.
  return SetText(m_prepared[{msgId, key}], DescriptionLocked(msgId, key));
}

void AvService::SetProductInformation(std::u16string text) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_productInformation = std::move(text);
}

void AvService::SetDescription(std::uint32_t msgId, std::uint64_t key, std::u16string text) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_descriptions[{msgId, key}] = std::move(text);
}

std::u16string AvService::Description(std::uint32_t msgId, std::uint64_t key) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return std::u16string(DescriptionLocked(msgId, key));
}

// The view points into m_descriptions or m_generated, so it must be used or copied before m_mutex
// is released. Message 0x86382722 with key 0x1f and no text of its own gives "description 86382722
// of 1f".
std::u16string_view AvService::DescriptionLocked(std::uint32_t msgId, std::uint64_t key) const {
  const auto it = m_descriptions.find({msgId, key});
  if (it != m_descriptions.end()) return it->second;
  m_generated = u"description " + Hex(msgId) + u" of " + Hex(key);
  return m_generated;
}

std::u16string AvService::ProductInformation() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_productInformation;
}

std::vector<AvService::Message> AvService::Messages() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages;
}

varnel::result_t __cdecl AvService::Receive(VarnelObject receiver, std::uint32_t, std::uint32_t msgId, VarnelObject,
                                            VarnelObject, VarnelObject, void* buffer, varnel::msg_size_t size) {
  Runtime* runtime = Runtime::Current();
  Object* self = runtime ? runtime->Resolve(receiver) : nullptr;
  if (!self) return varnel::kInvalidArgument;
  auto* owner = static_cast<AvService*>(runtime->PropGetPtr(self, varnel::kPropClientContext));
  return owner ? owner->OnMessage(msgId, buffer, size) : varnel::kInvalidArgument;
}

varnel::result_t AvService::OnMessage(std::uint32_t msgId, void* buffer, varnel::msg_size_t size) {
  // Other ids of the class succeed with the buffer untouched and are not logged.
  if (msgId != kMsgProductInformation && msgId != kMsgThreatDescription && msgId != kMsgModuleDescription) return 0;
  if (const varnel::result_t code = m_failures[msgId].Check()) return code;
  // The size is a marker that the buffer holds a serializable record, not a byte count.
  if (!buffer || size != varnel::kSerializableSize) return varnel::kInvalidArgument;
  auto* record = static_cast<cSerializable*>(buffer);
  if (msgId == kMsgProductInformation) {
    if (SerIdOf(record) != kSerStringId) return varnel::kTypeMismatch;
    // ProductInformation locks m_mutex itself, so the lock for the log is taken only after it has
    // returned; holding it here would deadlock.
    if (!SetText(TextField(buffer, kSerStringText), ProductInformation())) return varnel::kOutOfMemory;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({msgId, 0});
    return 0;
  }
  if (SerIdOf(record) != kResolveThreatInfoId) return varnel::kTypeMismatch;
  std::uint64_t key = 0;
  std::memcpy(&key, static_cast<const char*>(buffer) + kResolveKey, sizeof(key));
  // Written from the stored text under the lock: a description can be large.
  const std::lock_guard<std::mutex> lock(m_mutex);
  WideStrData& text = TextField(buffer, kResolveText);
  if (const auto prepared = m_prepared.find({msgId, key}); prepared != m_prepared.end()) {
    // The record's old text is freed first, then the record takes over the prepared block. Erasing
    // the entry without freeing it leaves one owner, and the next message for this key is answered
    // by copying again.
    FreeText(text);
    text = prepared->second;
    m_prepared.erase(prepared);
  } else if (!SetText(text, DescriptionLocked(msgId, key))) {
    return varnel::kOutOfMemory;
  }
  m_messages.push_back({msgId, key});
  return 0;
}

}  // namespace refhost::legacy
