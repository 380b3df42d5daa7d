#pragma once
// The reference legacy runtime: the root and its operations, the legacy heap, objects with
// properties, string objects (type 100) with code-page conversion, message receivers (interface
// id 9) that get messages on threads of their own, the record registry and the task manager. A
// service object makes file objects (interface 10, plugin 3: the text property 0x20900041 names
// an existing file, opened at ObjectCreateDone) and file value objects (interface 0xe29d, plugin
// 0x12), whose value of a file object is FileValue of its path.
//
// Like the legacy runtime it stands for, there is one per process: the root and the task manager
// are process-wide objects answering for the runtime alive at the time (operations on them fail
// when none is), so that a module that keeps g_root never reaches freed memory. Holders share the
// runtime through Acquire; its state is fresh whenever no holder was alive before.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "contracts/varnel_abi.h"
#include "host/framework/failure_injection.h"
#include "host/legacy/heap.h"
#include "host/legacy/records.h"
#include "yzo/interfaces.h"

namespace refhost::legacy {

class TaskManager;

// What a legacy operation answers when no runtime is alive.
constexpr varnel::result_t kNoRuntime = 0x800000c2;

enum class ObjectKind { kRoot, kTaskManager, kReceiver, kString, kService, kFile, kFileValue };

// A legacy object as the runtime holds it; the handle points at its header.
struct Object {
  varnel::ObjectHeader header;
  ObjectKind kind;
  Object* parent = nullptr;
  std::map<std::uint32_t, void*> pointers;
  std::map<std::uint32_t, std::uint32_t> words;
  bool done = false;
  // Receivers: deliveries running now and their threads; a receiver closed while deliveries run
  // (from one of them, or by a close that does not wait) goes away when the last one returns.
  std::uint32_t inFlight = 0;
  std::multiset<DWORD> deliveringThreads;
  std::uint32_t closers = 0;  // ObjectClose calls waiting for the deliveries
  bool closed = false;
  // String objects.
  std::u16string text;
  // Text properties (a file object's path).
  std::map<std::uint32_t, std::u16string> texts;

  VarnelObject handle() noexcept { return &header; }
};

// Operations that can be made to fail.
enum class Operation {
  kObjectCreate,
  kObjectCreateDone,
  kObjectCreateQuick,
  kPropSetPtr,
  kRegisterMsgHandler,
  kResolveImportTable,
  kImportText,
  kExportText,
  kGetLength,
  // sysSendMsg of the common table, called by the module.
  kSendMessage,
  kOpenFile,      // ObjectCreateDone of a file object
  kFileValue,     // GetFileValue of a file value object
  kTempFileName,  // import row 4
  kRemoveFile,    // import row 11
};

struct Delivery {
  VarnelObject receiver;
  std::uint32_t msgClass;
  std::uint32_t msgId;
  VarnelObject receivePoint;
  varnel::result_t result;
  DWORD threadId;
  bool impersonatingAfter;  // the thread impersonated again when the receive procedure returned
};

struct SentMessage {
  VarnelObject target;
  std::uint32_t msgClass;
  std::uint32_t msgId;
};

struct Registration {
  VarnelObject receiver;
  std::uint32_t msgClass;
  std::uint32_t flags;
  VarnelObject receivePoint;
};

class Runtime {
 public:
  static std::shared_ptr<Runtime> Acquire();
  // The runtime alive now, or null.
  static Runtime* Current() noexcept;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Stops the task manager's work, waits for every delivery and closes the objects left open.
  ~Runtime();

  static VarnelObject Root() noexcept;
  static VarnelObject TaskManagerObject() noexcept;
  TaskManager& taskManager() noexcept { return *m_taskManager; }
  static Heap& heap() noexcept { return Heap::Process(); }
  static const RecordRegistry& records() noexcept { return RecordRegistry::Process(); }

  // The root's property 0x20c000e7: the host's service locator (not referenced).
  void SetRootLocator(yzo::IServiceLocator* locator);
  // Clears the property when it still names locator.
  void ForgetRootLocator(yzo::IServiceLocator* locator);

  // sysSendMsg into target's tree: every receiver registered for the class at target or above it
  // gets the message, in registration order, each on a thread of the runtime while the sender
  // waits. The answer is the first negative result of a receiver, else 0.
  varnel::result_t Send(VarnelObject target, std::uint32_t msgClass, std::uint32_t msgId, VarnelObject object,
                        void* buffer, varnel::msg_size_t size);
  // The same without waiting.
  std::future<varnel::result_t> Post(VarnelObject target, std::uint32_t msgClass, std::uint32_t msgId,
                                     VarnelObject object, void* buffer, varnel::msg_size_t size);
  // Delivery threads impersonate their own process token while they call a receiver, as the
  // runtime's threads do when a client's request caused the message.
  void ImpersonateDeliveries(bool impersonate);
  std::vector<Delivery> Deliveries() const;
  // Every message sent (sysSendMsg or Send), whether or not a receiver took it, oldest first.
  std::vector<SentMessage> SentMessages() const;
  // Waits until an ObjectClose call is held up by a delivery in flight; false after timeoutMs.
  bool WaitForWaitingClose(std::uint32_t timeoutMs);
  // With false, ObjectClose of a receiver returns at once, as a runtime that does not wait for
  // deliveries under way may: they go on with the receiver's handle, which every operation then
  // refuses like a handle the runtime does not know (its memory is kept until the last of them
  // returns). True again waits as before; a fresh runtime waits.
  void SetCloseWaitsForDeliveries(bool wait);
  // The next read of a receiver's client context made on one of its delivery threads takes the
  // value and then holds the delivery, before it returns it, until ReleaseContextRead: a delivery
  // that has read its context and not yet used it.
  void HoldNextContextRead();
  // Waits until a context read is held; false after timeoutMs.
  bool WaitForHeldContextRead(std::uint32_t timeoutMs);
  void ReleaseContextRead();
  std::vector<Registration> Registrations() const;
  // Receivers, string, file and file value objects not closed.
  std::size_t OpenObjects() const;
  // A legacy service object with the given own table, a child of the task manager; it lives as
  // long as the runtime and cannot be closed.
  VarnelObject CreateServiceObject(const void* ownTable);
  std::u16string TextOf(VarnelObject stringObject) const;
  // The value a file value object gives for the file at path: FNV-1a (64 bits) of its UTF-16 units.
  static std::uint64_t FileValue(std::u16string_view path) noexcept;
  // A failing operation answers the code and does nothing else.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // The operations of the tables (called with a validated object).
  varnel::result_t ObjectCreate(Object* parent, VarnelObject* out, std::uint32_t iid, std::uint32_t pluginId = 0);
  varnel::result_t ObjectCreateDone(Object* object);
  varnel::result_t ObjectClose(Object* object);
  varnel::result_t ObjectCreateQuick(Object* parent, VarnelObject* out, std::uint32_t type);
  varnel::result_t RegisterMsgHandler(Object* receiver, std::uint32_t msgClass, std::uint32_t flags,
                                      VarnelObject receivePoint);
  varnel::result_t UnregisterMsgHandler(Object* receiver, std::uint32_t msgClass, VarnelObject receivePoint);
  void* PropGetPtr(Object* object, std::uint32_t property);
  varnel::result_t PropSetPtr(Object* object, std::uint32_t property, void* value);
  varnel::result_t PropSetDWord(Object* object, std::uint32_t property, std::uint32_t value);
  varnel::result_t ImportText(Object* object, std::uint32_t position, const void* text, std::uint32_t bytes,
                              varnel::codepage_t cp);
  varnel::result_t ExportText(Object* object, std::uint32_t* outBytes, std::uint32_t count, void* buffer,
                              std::uint32_t bufferBytes, varnel::codepage_t cp, bool lengthOnly);
  varnel::result_t SetText(Object* object, std::u16string text);
  varnel::result_t CopyToProperty(Object* string, std::uint32_t position, std::uint32_t count, Object* target,
                                  std::uint32_t property);
  varnel::result_t GetFileValue(Object* file, std::uint64_t* value);
  // The object behind a handle or a common part; null for a handle the runtime does not know.
  Object* Resolve(VarnelObject handle) const;

 private:
  Runtime();
  varnel::result_t Deliver(Object* receiver, std::uint32_t msgClass, std::uint32_t msgId, VarnelObject object,
                           VarnelObject context, VarnelObject receivePoint, void* buffer, varnel::msg_size_t size);

  mutable std::mutex m_mutex;
  std::condition_variable m_deliveryDone;
  std::set<Object*> m_objects;  // receivers and string objects
  std::vector<Registration> m_registrations;
  std::vector<Delivery> m_deliveries;
  std::vector<SentMessage> m_sent;
  FailurePoints<Operation> m_failures;
  bool m_impersonate = false;
  bool m_closeWaits = true;
  enum class ContextRead { kFree, kArmed, kHeld } m_contextRead = ContextRead::kFree;
  std::uint32_t m_waitingCloses = 0;  // ObjectClose calls held up by deliveries
  std::unique_ptr<TaskManager> m_taskManager;
};

}  // namespace refhost::legacy
