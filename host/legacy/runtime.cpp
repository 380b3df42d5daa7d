/*
 * Keeps a table of live objects behind opaque handles and carries messages between them. Send
 * walks up from the target through its parents, gathers the matching registrations, and has
 * Deliver run each receiver's procedure on a new thread while the sender waits. An object is
 * created, given its properties and then completed by ObjectCreateDone; a receiver can register
 * only after that. One mutex guards the object set, properties, registrations and logs, and it is
 * not held while a receive procedure runs, so the procedure can call back in. One condition
 * variable serves deliveries, closes and held context reads, which is why its waits carry a
 * predicate.
 */
#include "host/legacy/runtime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "host/legacy/legacy_text.h"
#include "host/legacy/runtime_tables.h"
#include "host/legacy/task_manager.h"
#include "yzo/unique_any.h"

namespace refhost::legacy {

namespace {

using varnel::Failed;
using varnel::result_t;

constexpr result_t kNotImplemented = 0x80000043;
constexpr result_t kAccessDenied = 0x80000045;

// Two views of one runtime: g_current is the plain pointer that Current hands out, and g_shared
// lets Acquire join a living runtime without keeping it alive itself, so the last holder's release
// destroys it.
std::atomic<Runtime*> g_current{nullptr};
std::mutex g_sharedLock;
std::weak_ptr<Runtime> g_shared;

// The process-wide root and task manager.
Object g_rootObject{{&kRootTable, {&kCommonTable}}, ObjectKind::kRoot};
// The root is its parent, so Send's walk from a service object goes service, task manager, root
// and ends there.
Object g_taskManagerObject{{&TaskManager::Table(), {&kCommonTable}}, ObjectKind::kTaskManager, &g_rootObject};

// TRUE opens the token with the process's own access rights, not those of the identity being
// impersonated. A thread that does not impersonate has no token, so the call fails and the answer
// is false.
bool ThreadImpersonates() {
  yzo::unique_token token;
  return ::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) != FALSE;
}

}  // namespace

// ------------------------------------------------------------------------------------------------

std::shared_ptr<Runtime> Runtime::Acquire() {
  std::lock_guard<std::mutex> lock(g_sharedLock);
  std::shared_ptr<Runtime> runtime = g_shared.lock();
  if (!runtime) {
    // The constructor is private, so std::make_shared cannot be used here.
    runtime.reset(new Runtime());
    g_shared = runtime;
  }
  return runtime;
}

Runtime* Runtime::Current() noexcept { return g_current.load(std::memory_order_acquire); }

VarnelObject Runtime::Root() noexcept { return g_rootObject.handle(); }
VarnelObject Runtime::TaskManagerObject() noexcept { return g_taskManagerObject.handle(); }

// The root and task manager objects outlive each runtime, so their properties are emptied here to
// give a fresh state. The task manager is built before g_current is set, so Current does not hand
// out a runtime that lacks one. When the exchange fails, the throw skips the destructor, and
// g_current goes on naming the runtime that was there.
Runtime::Runtime() {
  g_rootObject.pointers.clear();
  g_rootObject.words.clear();
  g_taskManagerObject.pointers.clear();
  g_taskManagerObject.words.clear();
  m_taskManager = std::make_unique<TaskManager>(*this);
  Runtime* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this)) throw std::logic_error("a legacy runtime is alive already");
}

Runtime::~Runtime() {
  // Done before the mutex is taken, so whatever the task manager does while it ends can still use
  // operations that lock it.
  m_taskManager.reset();
  std::unique_lock<std::mutex> lock(m_mutex);
  // Deliver still uses its receiver after the procedure returns, so the objects are deleted only
  // once no delivery counts them as in flight. g_current is cleared last, so Current still answers
  // for deliveries that are finishing.
  m_deliveryDone.wait(lock, [this] {
    return std::all_of(m_objects.begin(), m_objects.end(), [](const Object* o) { return o->inFlight == 0; });
  });
  for (Object* object : m_objects) delete object;
  m_objects.clear();
  m_registrations.clear();
  g_current.store(nullptr, std::memory_order_release);
}

void Runtime::SetRootLocator(yzo::IServiceLocator* locator) {
  std::lock_guard<std::mutex> lock(m_mutex);
  g_rootObject.pointers[varnel::kPropRootLocator] = locator;
}

void Runtime::ForgetRootLocator(yzo::IServiceLocator* locator) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The comparison keeps a holder that leaves late from removing a locator that another holder has
  // set since.
  if (g_rootObject.pointers[varnel::kPropRootLocator] == locator) g_rootObject.pointers.erase(varnel::kPropRootLocator);
}

// The handle is the address of the object's first member, hence the cast. The pointer is looked up
// in m_objects before it is followed, so a stale handle is only compared, not read. This takes
// m_mutex, which is not recursive: callers must not hold it.
Object* Runtime::Resolve(VarnelObject handle) const {
  if (!handle) return nullptr;
  Object* object = reinterpret_cast<Object*>(handle);
  if (object == &g_rootObject || object == &g_taskManagerObject) return object;
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_objects.count(object) && !object->closed ? object : nullptr;
}

// Receivers may hang under any parent, file and file value objects only under a service. The new
// object is not done yet: ObjectCreateDone must complete it once its properties are set.
result_t Runtime::ObjectCreate(Object* parent, VarnelObject* out, std::uint32_t iid, std::uint32_t pluginId) {
  if (!out) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kObjectCreate].Check()) return failure;
  Object* made = nullptr;
  if (iid == varnel::kReceiverIid)
    made = new Object{{nullptr, {&kCommonTable}}, ObjectKind::kReceiver, parent};
  else if (parent->kind == ObjectKind::kService && iid == varnel::kFileObjectIid &&
           pluginId == varnel::kFileObjectPlugin)
    made = new Object{{kFileObjectTable, {&kCommonTable}}, ObjectKind::kFile, parent};
  else if (parent->kind == ObjectKind::kService && iid == varnel::kFileValueIid && pluginId == varnel::kFileValuePlugin)
    made = new Object{{&kFileValueTable, {&kCommonTable}}, ObjectKind::kFileValue, parent};
  else
    return kNotImplemented;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_objects.insert(made);
  *out = made->handle();
  return 0;
}

result_t Runtime::ObjectCreateDone(Object* object) {
  if (const result_t failure = m_failures[Operation::kObjectCreateDone].Check()) return failure;
  if (object->kind == ObjectKind::kFile) {
    if (const result_t failure = m_failures[Operation::kOpenFile].Check()) return failure;
    std::u16string path;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (object->done) return varnel::kInvalidArgument;
      const auto it = object->texts.find(varnel::kPropFilePath);
      if (it == object->texts.end() || it->second.empty()) return varnel::kInvalidArgument;
      // The path is copied so that the disk is asked without holding the mutex. When the file is
      // not found, done stays false, and the caller may set another path and try again.
      path = it->second;
    }
    if (::GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str())) == INVALID_FILE_ATTRIBUTES)
      return kNotFound;
    std::lock_guard<std::mutex> lock(m_mutex);
    object->done = true;
    return 0;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (object->kind == ObjectKind::kFileValue && !object->done) {
    object->done = true;
    return 0;
  }
  // Strings and services are done from creation, so completing one is refused, as is completing
  // any object a second time.
  if (object->kind != ObjectKind::kReceiver || object->done) return varnel::kInvalidArgument;
  // A receiver without a receive procedure could never get a message.
  if (!object->pointers.count(varnel::kPropReceiveProc)) return varnel::kInvalidArgument;
  object->done = true;
  return 0;
}

result_t Runtime::ObjectClose(Object* object) {
  if (object->kind == ObjectKind::kRoot || object->kind == ObjectKind::kTaskManager ||
      object->kind == ObjectKind::kService)
    return kAccessDenied;
  std::unique_lock<std::mutex> lock(m_mutex);
  // Later sends no longer match the receiver. A Send that has already copied its matches is
  // stopped by the closed test in Deliver.
  m_registrations.erase(std::remove_if(m_registrations.begin(), m_registrations.end(),
                                       [object](const Registration& r) { return r.receiver == object->handle(); }),
                        m_registrations.end());
  object->closed = true;
  ++object->closers;
  // Deliveries in flight finish first (unless closes do not wait); one running on this thread
  // cannot be waited for. The object goes with the last of them.
  const DWORD self = ::GetCurrentThreadId();
  // The set holds this thread's id only when the close comes from a receive procedure of this
  // object. With two deliveries running, one of them on this thread, the wait ends when inFlight
  // falls from 2 to 1; a close from elsewhere waits for 0.
  const auto finished = [&] { return object->inFlight == object->deliveringThreads.count(self); };
  if (m_closeWaits && !finished()) {
    ++m_waitingCloses;
    // Wakes WaitForWaitingClose, which watches m_waitingCloses through the same condition
    // variable.
    m_deliveryDone.notify_all();
    m_deliveryDone.wait(lock, finished);
    --m_waitingCloses;
  }
  --object->closers;
  // Still above 0 when the close came from a delivery or did not wait; Deliver then deletes the
  // object after the last one.
  if (object->inFlight == 0) {
    m_objects.erase(object);
    delete object;
  }
  return 0;
}

result_t Runtime::ObjectCreateQuick(Object* parent, VarnelObject* out, std::uint32_t type) {
  if (!out) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kObjectCreateQuick].Check()) return failure;
  if (type != varnel::kStringObjectType) return kNotImplemented;
  auto* string = new Object{{&kStringObjectTable, {&kCommonTable}}, ObjectKind::kString, parent};
  // A string needs no properties first, so it is usable at once, without ObjectCreateDone.
  string->done = true;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_objects.insert(string);
  *out = string->handle();
  return 0;
}

result_t Runtime::RegisterMsgHandler(Object* receiver, std::uint32_t msgClass, std::uint32_t flags,
                                     VarnelObject receivePoint) {
  // A null receive point is the top of every tree.
  if (receivePoint && !Resolve(receivePoint)) return varnel::kInvalidArgument;
  if (const result_t failure = m_failures[Operation::kRegisterMsgHandler].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (receiver->kind != ObjectKind::kReceiver || !receiver->done) return varnel::kInvalidArgument;
  // Flags are not part of the identity: registering again with other flags answers
  // kAlreadyRegistered and keeps the stored ones.
  for (const Registration& r : m_registrations)
    if (r.receiver == receiver->handle() && r.msgClass == msgClass && r.receivePoint == receivePoint)
      return varnel::kAlreadyRegistered;
  m_registrations.push_back({receiver->handle(), msgClass, flags, receivePoint});
  return 0;
}

// The receive point must be the one given at registration. A Send that has already copied its
// matches still delivers to the receiver.
result_t Runtime::UnregisterMsgHandler(Object* receiver, std::uint32_t msgClass, VarnelObject receivePoint) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration& r) {
    return r.receiver == receiver->handle() && r.msgClass == msgClass && r.receivePoint == receivePoint;
  });
  if (it == m_registrations.end()) return kNotFound;
  m_registrations.erase(it);
  return 0;
}

void* Runtime::PropGetPtr(Object* object, std::uint32_t property) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto it = object->pointers.find(property);
  // Taken before the hold below, so the caller gets the value as it was then, even if the property
  // changes while the read is held.
  void* const value = it == object->pointers.end() ? nullptr : it->second;
  if (m_contextRead == ContextRead::kArmed && property == varnel::kPropClientContext &&
      object->deliveringThreads.count(::GetCurrentThreadId())) {
    m_contextRead = ContextRead::kHeld;
    m_deliveryDone.notify_all();
    m_deliveryDone.wait(lock, [this] { return m_contextRead != ContextRead::kHeld; });
  }
  return value;
}

void Runtime::HoldNextContextRead() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_contextRead = ContextRead::kArmed;
}

bool Runtime::WaitForHeldContextRead(std::uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_deliveryDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return m_contextRead == ContextRead::kHeld; });
}

void Runtime::ReleaseContextRead() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Also cancels a hold that is armed but has not caught a read yet.
    m_contextRead = ContextRead::kFree;
  }
  m_deliveryDone.notify_all();
}

result_t Runtime::PropSetPtr(Object* object, std::uint32_t property, void* value) {
  if (const result_t failure = m_failures[Operation::kPropSetPtr].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  object->pointers[property] = value;
  return 0;
}

result_t Runtime::PropSetDWord(Object* object, std::uint32_t property, std::uint32_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  object->words[property] = value;
  return 0;
}

// Replaces everything from position on: with "abcdef" in place, importing "XY" at 2 leaves "abXY".
// Position equal to the length appends, and zero bytes just cut the text there. Bytes that do not
// fill a whole unit of the code page are left out by the division.
result_t Runtime::ImportText(Object* object, std::uint32_t position, const void* text, std::uint32_t bytes,
                             varnel::codepage_t cp) {
  if (const result_t failure = m_failures[Operation::kImportText].Check()) return failure;
  std::u16string imported;
  if (bytes && !Decode(text, bytes / UnitSize(cp), cp, imported)) return varnel::kInvalidArgument;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (position > object->text.size()) return varnel::kOutOfRange;
  object->text.resize(position);
  object->text += imported;
  return 0;
}

// count is in UTF-16 units of the stored text, while outBytes and bufferBytes are in bytes after
// conversion. A count past the end is cut to the text. outBytes is set before the buffer is
// checked, so after kBufferTooSmall the caller knows the size to bring.
result_t Runtime::ExportText(Object* object, std::uint32_t* outBytes, std::uint32_t count, void* buffer,
                             std::uint32_t bufferBytes, varnel::codepage_t cp, bool lengthOnly) {
  const Operation operation = lengthOnly ? Operation::kGetLength : Operation::kExportText;
  if (const result_t failure = m_failures[operation].Check()) return failure;
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A view into the object's own text, so the conversion has to finish under the lock.
    const std::u16string_view text(object->text);
    if (!Encode(text.substr(0, count == varnel::kWholeText ? text.size() : count), cp, bytes))
      return varnel::kInvalidArgument;
  }
  *outBytes = static_cast<std::uint32_t>(bytes.size());
  if (lengthOnly) return 0;
  if (bufferBytes < bytes.size()) return varnel::kBufferTooSmall;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return 0;
}

result_t Runtime::SetText(Object* object, std::u16string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  object->text = std::move(text);
  return 0;
}

std::u16string Runtime::TextOf(VarnelObject stringObject) const {
  Object* object = Resolve(stringObject);
  std::lock_guard<std::mutex> lock(m_mutex);
  return object ? object->text : std::u16string();
}

result_t Runtime::Send(VarnelObject target, std::uint32_t msgClass, std::uint32_t msgId, VarnelObject object,
                       void* buffer, varnel::msg_size_t size) {
  Object* sender = Resolve(target);
  if (!sender) return varnel::kInvalidArgument;
  // Registrations are copied so that receivers run without the lock; they may register, close or
  // send themselves.
  std::vector<Registration> matches;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.push_back({target, msgClass, msgId});
    for (const Registration& r : m_registrations) {
      if (r.msgClass != msgClass) continue;
      if (!r.receivePoint) {
        matches.push_back(r);
        continue;
      }
      // A receiver registered at the task manager gets a message sent to a service object on the
      // second step of this walk. The break keeps one registration from matching twice.
      for (const Object* point = sender; point; point = point->parent)
        if (r.receivePoint == &point->header) {
          matches.push_back(r);
          break;
        }
    }
  }
  result_t result = 0;
  for (const Registration& r : matches) {
    const result_t answer =
        Deliver(reinterpret_cast<Object*>(r.receiver), msgClass, msgId, object, target, r.receivePoint, buffer, size);
    // A failure does not stop the remaining receivers. Answers of 0, 0x80000043 and 0x80000045
    // give 0x80000043.
    if (Failed(answer) && !Failed(result)) result = answer;
  }
  return result;
}

std::future<result_t> Runtime::Post(VarnelObject target, std::uint32_t msgClass, std::uint32_t msgId,
                                    VarnelObject object, void* buffer, varnel::msg_size_t size) {
  // Only the buffer's address is captured, so the buffer must live until the future is ready. A
  // future from std::async waits in its destructor, so dropping the result makes the call wait
  // after all.
  return std::async(std::launch::async, [=, this] { return Send(target, msgClass, msgId, object, buffer, size); });
}

result_t Runtime::Deliver(Object* receiver, std::uint32_t msgClass, std::uint32_t msgId, VarnelObject object,
                          VarnelObject context, VarnelObject receivePoint, void* buffer, varnel::msg_size_t size) {
  varnel::ReceiveProc procedure = nullptr;
  bool impersonate = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A receiver closed since the message was sent gets nothing.
    if (!m_objects.count(receiver) || receiver->closed) return 0;
    // Read for each delivery, so a procedure set later takes effect with the next message. Without
    // one the answer is 0 and no delivery is recorded.
    procedure = reinterpret_cast<varnel::ReceiveProc>(receiver->pointers[varnel::kPropReceiveProc]);
    if (!procedure) return 0;
    // Counted under the same lock as the closed test: either this delivery sees the close, or the
    // close sees this delivery.
    ++receiver->inFlight;
    impersonate = m_impersonate;
  }
  Delivery record{receiver->handle(), msgClass, msgId, receivePoint, 0, 0, false};
  std::thread thread([&] {
    record.threadId = ::GetCurrentThreadId();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      receiver->deliveringThreads.insert(record.threadId);
    }
    if (impersonate) ::ImpersonateSelf(SecurityImpersonation);
    record.result = procedure(receiver->handle(), msgClass, msgId, object, context, receivePoint, buffer, size);
    // Must come before RevertToSelf, which would end the impersonation that is being asked about.
    record.impersonatingAfter = ThreadImpersonates();
    if (impersonate) ::RevertToSelf();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing by iterator removes a single entry; erasing by value would remove every equal one.
    receiver->deliveringThreads.erase(receiver->deliveringThreads.find(record.threadId));
  });
  thread.join();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deliveries.push_back(record);
    // With a close still waiting, closers is above 0 and ObjectClose deletes the object instead,
    // so only one of the two does it.
    if (--receiver->inFlight == 0 && receiver->closed && receiver->closers == 0) {
      m_objects.erase(receiver);
      delete receiver;
    }
  }
  m_deliveryDone.notify_all();
  return record.result;
}

bool Runtime::WaitForWaitingClose(std::uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_deliveryDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_waitingCloses > 0; });
}

void Runtime::SetCloseWaitsForDeliveries(bool wait) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // ObjectClose looks at this once, before it waits, so a close that is already waiting goes on
  // waiting.
  m_closeWaits = wait;
}

void Runtime::ImpersonateDeliveries(bool impersonate) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Deliver copies the flag when it starts, so a change during a delivery cannot separate its
  // ImpersonateSelf from its RevertToSelf.
  m_impersonate = impersonate;
}

std::vector<Delivery> Runtime::Deliveries() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A delivery is added once its procedure has returned, so the order is that of completion and
  // one still running is missing.
  return m_deliveries;
}

std::vector<SentMessage> Runtime::SentMessages() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sent;
}

std::vector<Registration> Runtime::Registrations() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_registrations;
}

std::size_t Runtime::OpenObjects() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<std::size_t>(std::count_if(m_objects.begin(), m_objects.end(), [](const Object* o) {
    return !o->closed && (o->kind == ObjectKind::kReceiver || o->kind == ObjectKind::kString ||
                          o->kind == ObjectKind::kFile || o->kind == ObjectKind::kFileValue);
  }));
}

result_t Runtime::CopyToProperty(Object* string, std::uint32_t position, std::uint32_t count, Object* target,
                                 std::uint32_t property) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (position > string->text.size()) return varnel::kOutOfRange;
  // substr cuts a count that is too long, and position equal to the length stores an empty text.
  target->texts[property] = string->text.substr(position, count == varnel::kWholeText ? std::u16string::npos : count);
  return 0;
}

result_t Runtime::GetFileValue(Object* file, std::uint64_t* value) {
  if (const result_t failure = m_failures[Operation::kFileValue].Check()) return failure;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (file->kind != ObjectKind::kFile || !file->done) return varnel::kInvalidArgument;
  *value = FileValue(file->texts[varnel::kPropFilePath]);
  return 0;
}

// Each step takes in a whole 16-bit unit, not its two bytes in turn, so the result differs from
// the same hash run over the path's bytes. The product wraps modulo 2 to the 64th. An empty path
// gives the starting value.
std::uint64_t Runtime::FileValue(std::u16string_view path) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char16_t unit : path) {
    hash ^= unit;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

VarnelObject Runtime::CreateServiceObject(const void* ownTable) {
  auto* service = new Object{{ownTable, {&kCommonTable}}, ObjectKind::kService, &g_taskManagerObject};
  // ObjectClose refuses this kind, so the object stays in m_objects until the destructor deletes
  // it.
  service->done = true;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_objects.insert(service);
  return service->handle();
}

}  // namespace refhost::legacy
