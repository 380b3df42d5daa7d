#pragma once
// The binary interface of the legacy Varnel runtime, shared by the module and the reference
// runtime. Legacy operation tables are not C++ vtables: each is an explicit table of function
// pointers with its calling convention. Every legacy operation is cdecl (all arguments on the
// stack, removed by the caller) and answers a 32-bit legacy result (negative = failure), except
// where a slot says thiscall (the object in ECX, as a member function of the legacy compiler).
//
// Positions that no caller of the module fixes are chosen here once:
// - common table: PropSetDWord follows RegisterMsgHandlerList;
// - task manager: GetService 1st, CreateProfile 4th, GetDefaultSettings 6th, SetProfileSettings
//   7th, SendRequest 9th, ReleaseService 10th (Exit 2nd, GetProfileInfo 3rd, EnableProfile 5th,
//   SetProfileState 8th and ExchangeTaskParams 22nd are the runtime's own positions);
// - "DeviceControlService" object: GetAllDevices 1st;
// - string object: CopyToProperty 1st;
// - objects of the "AVService" object: the file object (interface 10, plugin 3) names its file by
//   the text property kPropFilePath and opens it at ObjectCreateDone; the file value object
//   (interface 0xe29d, plugin 0x12) answers GetFileValue 3rd;
// - root's own table and the common table: the operations the module calls, in their order, at
//   consecutive positions from the first;
// - record table: twelve words, slot n at word n - 1, no destructor (a record is destroyed by its
//   own destructor or, when the runtime made it, by the root's DestroySerializable); the appended
//   thirteenth and fourteenth slots take the record as the implicit object argument, as the
//   eleventh and twelfth do;
// - serializable descriptor: {id, size, name, base id, factory}; the factory's operations are
//   cdecl with the factory as their first argument, as every legacy operation, and its second
//   entry is reserved;
// - string functions of export group 38 whose callers fix only the purpose: the formatted print
//   (0x1e98f2ee) takes a va_list, so that a caller's own variadic function can make both of its
//   calls (the length, then the text), and writes only into the capacity the caller reserved; the
//   search for the last of a set of characters (0x7ca05251) takes a range and a text like the
//   compare and replace functions, and answers 0 whether or not it finds one.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"

struct cSerializable;
struct cWideStr;

namespace varnel {

using result_t = std::uint32_t;
using codepage_t = std::int32_t;
// A message's size argument: 0, the address of a byte count, or kSerializableSize.
using msg_size_t = std::uintptr_t;
static_assert(sizeof(msg_size_t) == 4);

struct CommonTable;

// Word 1 of every legacy object; common operations take its address (handle + 4).
struct CommonPart {
  const CommonTable* table;
};

// What a VarnelObject handle points at: its own operation table, then the common part.
struct ObjectHeader {
  const void* ownTable;
  CommonPart common;
};
static_assert(sizeof(ObjectHeader) == 8 && offsetof(ObjectHeader, common) == 4);

}  // namespace varnel

// The handle of a legacy object.
using VarnelObject = varnel::ObjectHeader*;

// The state requests the task manager takes.
enum enTaskRequest : std::uint32_t {
  TASK_REQUEST_UNK = 0,
  TASK_REQUEST_RUN = 1,
  TASK_REQUEST_PAUSE = 2,
  TASK_REQUEST_STOP = 4,
  TASK_REQUEST_RUN_FORCE_QZ = 0x800001,
  TASK_REQUEST_PAUSE_FORCE_QZ = 0x800002,
  TASK_REQUEST_STOP_FORCE_QZ = 0x800004,
  TASK_REQUEST_CUST = 0x80000000,
};

namespace varnel {

inline constexpr bool Failed(result_t r) noexcept { return (r & 0x80000000u) != 0; }

// Legacy results the module tests or produces.
constexpr result_t kBufferTooSmall = 0x80000044;
constexpr result_t kInvalidArgument = 0x80000046;
constexpr result_t kOutOfMemory = 0x80000041;
constexpr result_t kNoRoot = 0x8000006b;
constexpr result_t kNoCommonPart = 0x8000005d;
constexpr result_t kTypeMismatch = 0x800000c0;
constexpr result_t kAlreadyRegistered = 0x800000d1;
constexpr result_t kNoContext = 0x800000d2;
constexpr result_t kOutOfRange = 0x80064001;

// The "up to the end" count of legacy string ranges (16 bits, not 32).
constexpr std::uint32_t kWholeText = 0xFFFF;
// A message buffer that is a cSerializable record.
constexpr msg_size_t kSerializableSize = 0xFFFFFFFF;

constexpr codepage_t kCodePageUtf16 = 1200;
// The runtime's two narrow code pages: names and comparisons (-12), texts for people (-14).
constexpr codepage_t kCodePageNarrow = -12;
constexpr codepage_t kCodePageText = -14;

constexpr std::uint32_t kReceiverIid = 9;
constexpr std::uint32_t kStringObjectType = 100;
constexpr std::uint32_t kPropReceiveProc = 0x21f01000;
constexpr std::uint32_t kPropClientContext = 0x20c01001;
// The root's property that holds the host's service locator.
constexpr std::uint32_t kPropRootLocator = 0x20c000e7;

inline CommonPart* Common(VarnelObject object) noexcept { return &object->common; }
inline VarnelObject ObjectOf(CommonPart* common) noexcept {
  return reinterpret_cast<VarnelObject>(reinterpret_cast<char*>(common) - offsetof(ObjectHeader, common));
}

// The receive procedure of a message receiver (property kPropReceiveProc).
using ReceiveProc = result_t(__cdecl*)(VarnelObject receiver, std::uint32_t msgClass, std::uint32_t msgId,
                                       VarnelObject object, VarnelObject context, VarnelObject receivePoint,
                                       void* buffer, msg_size_t size);

// One entry of RegisterMsgHandlerList: seven words.
struct MsgHandlerEntry {
  VarnelObject receiver;
  std::uint32_t reserved1;
  std::uint32_t msgClass;
  std::uint32_t reserved2[4];
};
static_assert(sizeof(MsgHandlerEntry) == 28);

struct CommonTable {
  result_t(__cdecl* ObjectCreate)(CommonPart* self, VarnelObject* out, std::uint32_t iid, std::uint32_t pluginId,
                                  std::uint32_t flags);
  result_t(__cdecl* ObjectCreateDone)(CommonPart* self);
  result_t(__cdecl* ObjectClose)(CommonPart* self);
  result_t(__cdecl* sysSendMsg)(CommonPart* self, std::uint32_t msgClass, std::uint32_t msgId, VarnelObject object,
                                void* buffer, msg_size_t size);
  result_t(__cdecl* RegisterMsgHandler)(CommonPart* self, std::uint32_t msgClass, std::uint32_t flags,
                                        VarnelObject receivePoint, std::uint32_t, std::uint32_t, std::uint32_t,
                                        std::uint32_t);
  result_t(__cdecl* UnregisterMsgHandler)(CommonPart* self, std::uint32_t msgClass, VarnelObject receivePoint);
  result_t(__cdecl* ObjectCreateQuick)(CommonPart* self, VarnelObject* out, std::uint32_t type, std::uint32_t,
                                       std::uint32_t);
  result_t(__cdecl* ObjHeapAlloc)(CommonPart* self, void** out, std::uint32_t size);
  result_t(__cdecl* ObjHeapRealloc)(CommonPart* self, void** out, void* old, std::uint32_t size);
  result_t(__cdecl* ObjHeapFree)(CommonPart* self, void* block);
  void*(__cdecl* PropGetPtr)(CommonPart* self, std::uint32_t property);
  result_t(__cdecl* PropSetPtr)(CommonPart* self, std::uint32_t property, void* value);
  result_t(__cdecl* RegisterMsgHandlerList)(CommonPart* self, const MsgHandlerEntry* entries, std::uint32_t count);
  result_t(__cdecl* PropSetDWord)(CommonPart* self, std::uint32_t property, std::uint32_t value);
};
static_assert(sizeof(CommonTable) == 14 * 4);

// One row of the module's import table; a row of zeros ends the table.
struct ImportRow {
  void** target;
  std::uint32_t group;
  std::uint32_t functionId;
};
static_assert(sizeof(ImportRow) == 12);

struct SerFactory;
struct SerFactoryTable {
  // Writes a default record of the factory's type at place (reserved is 0).
  result_t(__cdecl* Construct)(SerFactory* self, cSerializable* place, std::uint32_t reserved);
  void* reserved;
  // Runs the record's destructor; the memory stays.
  void(__cdecl* Destroy)(SerFactory* self, cSerializable* record);
};
static_assert(sizeof(SerFactoryTable) == 3 * 4);
struct SerFactory {
  const SerFactoryTable* table;
};
struct SerDescriptor {
  std::uint32_t serId;
  std::uint32_t size;
  const char* name;
  std::uint32_t baseSerId;
  SerFactory* factory;  // the fifth word
};
static_assert(offsetof(SerDescriptor, factory) == 16);

struct RootTable {
  result_t(__cdecl* ResolveImportTable)(VarnelObject root, std::uint32_t, const ImportRow* table, std::uint32_t);
  result_t(__cdecl* ResolveExportFunction)(VarnelObject root, void** cache, std::uint32_t group,
                                           std::uint32_t functionId, std::uint32_t);
  result_t(__cdecl* FindSerDescriptor)(VarnelObject root, const SerDescriptor** out, std::uint32_t serId);
  result_t(__cdecl* CreateSerializable)(VarnelObject root, std::uint32_t serId, cSerializable** out);
  result_t(__cdecl* DestroySerializable)(VarnelObject root, cSerializable* record);
  result_t(__cdecl* CopySerializable)(VarnelObject root, cSerializable** holder, const cSerializable* source);
  result_t(__cdecl* StreamSerialize)(VarnelObject root, const cSerializable* record, std::uint32_t serId, void* buffer,
                                     std::uint32_t size, std::uint32_t* outSize, std::uint32_t flags);
  result_t(__cdecl* StreamDeserialize)(VarnelObject root, cSerializable** out, const void* buffer, std::uint32_t size,
                                       std::uint32_t* outWord);
};

// The legacy task manager's own table, by position (1-based in the comments).
struct TaskManagerTable {
  // 1: a legacy service object by name, handed back through ReleaseService.
  result_t(__cdecl* GetService)(VarnelObject tm, std::uint32_t, std::uint32_t, const char* name, VarnelObject* out,
                                std::uint32_t);
  // 2
  result_t(__cdecl* Exit)(VarnelObject tm, std::uint32_t exitCode);
  // 3: fills record, in the form of the record's type, for the named profile.
  result_t(__cdecl* GetProfileInfo)(VarnelObject tm, const char* profile, cSerializable* record);
  // 4: a new profile from a template; record in and out.
  result_t(__cdecl* CreateProfile)(VarnelObject tm, const char* templateName, cSerializable* profile, std::uint32_t,
                                   std::uint32_t);
  // 5
  result_t(__cdecl* EnableProfile)(VarnelObject tm, const char* profile, std::uint32_t, std::uint32_t, std::uint32_t);
  // 6: the profile's default settings into the caller's record (the first word is -2).
  result_t(__cdecl* GetDefaultSettings)(VarnelObject tm, const char* profile, std::uint32_t, std::uint32_t,
                                        cSerializable* settings);
  // 7: stores the profile's settings (the name in code page -12).
  result_t(__cdecl* SetProfileSettings)(VarnelObject tm, const char* profile, const cSerializable* settings,
                                        std::uint32_t, std::uint32_t);
  // 8: request is an enTaskRequest, delay in seconds (0 at once).
  result_t(__cdecl* SetProfileState)(VarnelObject tm, const char* profile, std::uint32_t request, std::uint32_t,
                                     std::uint32_t delay, std::uint32_t);
  // 9: a request record to the product (target 0).
  result_t(__cdecl* SendRequest)(VarnelObject tm, VarnelObject target, std::uint32_t requestId, cSerializable* request);
  // 10
  result_t(__cdecl* ReleaseService)(VarnelObject tm, std::uint32_t, VarnelObject service);
  void* reserved11to21[11];
  // 22: selector 0 hands a filled record to the task, 0xffffffff has a default one filled.
  result_t(__cdecl* ExchangeTaskParams)(VarnelObject tm, std::uint32_t taskId, std::uint32_t selector,
                                        cSerializable* record);
};
static_assert(offsetof(TaskManagerTable, Exit) == 1 * 4 && offsetof(TaskManagerTable, GetProfileInfo) == 2 * 4 &&
              offsetof(TaskManagerTable, EnableProfile) == 4 * 4 && offsetof(TaskManagerTable, SetProfileState) == 7 * 4);
static_assert(offsetof(TaskManagerTable, ExchangeTaskParams) == 21 * 4);

// The own table of a string object (type 100), by slot (1-based).
struct StringObjectTable {
  // 1: the text [position, position + count) (count kWholeText: up to the end) becomes the text
  // property of target.
  result_t(__cdecl* CopyToProperty)(VarnelObject self, std::uint32_t position, std::uint32_t count, VarnelObject target,
                                    std::uint32_t property);
  void* reserved2;
  // 3: the text (count characters from the start, kWholeText for all) in code page cp into buffer;
  // outBytes gets the bytes written, or needed with kBufferTooSmall.
  result_t(__cdecl* ExportText)(VarnelObject self, std::uint32_t* outBytes, std::uint32_t count, void* buffer,
                                std::uint32_t bufferBytes, codepage_t cp, std::uint32_t flags);
  void* reserved4to5[2];
  // 6: replaces the text from position on by bytes of text in code page cp.
  result_t(__cdecl* ImportText)(VarnelObject self, std::uint32_t position, const void* text, std::uint32_t bytes,
                                codepage_t cp, std::uint32_t flags);
  void* reserved7to10[4];
  // 11: the bytes that ExportText would write.
  result_t(__cdecl* GetLength)(VarnelObject self, std::uint32_t* outBytes, std::uint32_t count, codepage_t cp,
                               std::uint32_t flags);
};
static_assert(offsetof(StringObjectTable, ExportText) == 2 * 4);
static_assert(offsetof(StringObjectTable, CopyToProperty) == 0);
static_assert(offsetof(StringObjectTable, ImportText) == 5 * 4);
static_assert(offsetof(StringObjectTable, GetLength) == 10 * 4);

// Objects that the "AVService" service object makes (ObjectCreate with interface and plugin id).
constexpr std::uint32_t kFileObjectIid = 10;
constexpr std::uint32_t kFileObjectPlugin = 3;
constexpr std::uint32_t kPropFilePath = 0x20900041;
constexpr std::uint32_t kPropFileAccess = 0x2040004a;
constexpr std::uint32_t kPropFileOpenMode = 0x2040004e;
constexpr std::uint32_t kFileAccessRead = 0x4000001;
constexpr std::uint32_t kFileOpenExisting = 0x4000101;
constexpr std::uint32_t kFileValueIid = 0xe29d;
constexpr std::uint32_t kFileValuePlugin = 0x12;

// The own table of the file value object, by slot (1-based).
struct FileValueTable {
  void* reserved1to2[2];
  // 3: the 64-bit value of the opened file object file.
  result_t(__cdecl* GetFileValue)(VarnelObject self, VarnelObject file, std::uint64_t* value);
};
static_assert(offsetof(FileValueTable, GetFileValue) == 2 * 4);

// The own table of the "ProductServices" service object, by slot (1-based).
struct ProductServicesTable {
  // 1: the localized text of key into the string object.
  result_t(__cdecl* LocalizeText)(VarnelObject self, const char* key, VarnelObject text);
  // 2: the text of key with its placeholders filled from record's fields, into the string object.
  result_t(__cdecl* LocalizeStruct)(VarnelObject self, const char* key, const cSerializable* record, VarnelObject text);
};

// The own table of the "DeviceControlService" service object, by slot (1-based).
struct DeviceControlServiceTable {
  // 1: fills request (a cDcDeviceInfoRequest) with every device the service knows.
  result_t(__cdecl* GetAllDevices)(VarnelObject self, cSerializable* request);
};

// The operation table of every legacy record (cSerializable and its family). Slots 1 to 10 take
// the record as their first stack argument; 11 and 12 take it as the implicit object argument.
struct SerializableTable {
  std::uint32_t(__cdecl* GetSerId)(const cSerializable* self);  // 1
  bool(__cdecl* IsBasedOn)(const cSerializable* self, std::uint32_t serId);
  result_t(__cdecl* Assign)(cSerializable* self, const cSerializable* source, std::uint8_t exactType,
                            std::uint8_t merge);
  result_t(__cdecl* CopyTo)(const cSerializable* self, cSerializable* destination, std::uint8_t exactType);
  std::uint32_t(__cdecl* GetSize)(const cSerializable* self);  // 5
  std::uint32_t(__cdecl* Slot6)(const cSerializable* self);
  void(__cdecl* Clear)(cSerializable* self);
  result_t(__cdecl* Reinit)(cSerializable* self);
  void(__cdecl* Slot9)(cSerializable* self);
  void(__cdecl* Slot10)(cSerializable* self);  // 10
  void*(__thiscall* Slot11)(cSerializable* self);
  void*(__thiscall* Slot12)(cSerializable* self);
};
static_assert(sizeof(SerializableTable) == 12 * 4);
static_assert(offsetof(SerializableTable, GetSerId) == 0 && offsetof(SerializableTable, GetSize) == 4 * 4 &&
              offsetof(SerializableTable, Slot11) == 10 * 4);

// Profile records append a thirteenth slot, extended profiles a fourteenth.
struct ProfileTable : SerializableTable {
  bool(__thiscall* Slot13)(const cSerializable* self);
};
struct ProfileExTable : ProfileTable {
  bool(__thiscall* Slot14)(const cSerializable* self);
};
static_assert(sizeof(ProfileExTable) == 14 * 4);

// The legacy string functions that the module resolves on first use (export group 38).
constexpr std::uint32_t kStringExportGroup = 38;
constexpr std::uint32_t kExportCompareText = 0xcb15477b;
constexpr std::uint32_t kExportReplaceText = 0x0a02700b;
constexpr std::uint32_t kExportCopyToBuffer = 0x10a92e27;
constexpr std::uint32_t kExportFormatText = 0x1e98f2ee;
constexpr std::uint32_t kExportFindLastOf = 0x7ca05251;
// The position FindLastOfFn gives when no character of the set is in the range.
constexpr std::uint32_t kNoPosition = 0xFFFE;
// Compares string [position, position + count) with text (length 0: zero-terminated); 0 or more when equal.
using CompareTextFn = result_t(__cdecl*)(const cWideStr* string, std::uint32_t position, std::uint32_t count,
                                         const void* text, std::uint32_t length, codepage_t cp, std::uint32_t,
                                         std::uint32_t);
// Replaces string [position, position + count) by text (length 0: zero-terminated) in code page cp.
using ReplaceTextFn = result_t(__cdecl*)(cWideStr* string, std::uint32_t position, std::uint32_t count,
                                         const void* text, std::uint32_t length, codepage_t cp);
// Converts source bytes of code page sourceCp into destination in destinationCp, zero-terminated;
// outSize gets the bytes written, or needed with kBufferTooSmall.
using CopyToBufferFn = result_t(__cdecl*)(void* destination, std::uint32_t destinationSize, codepage_t destinationCp,
                                          const void* source, std::uint32_t sourceBytes, codepage_t sourceCp,
                                          std::uint32_t flags, std::uint32_t* outSize);
// Formats args by format, in the legacy C library's wide conventions (%s a UTF-16 text, %S a
// narrow one). With a null string, outLength gets the text's length in characters (without the
// zero). Otherwise the text replaces the string's when its capacity holds it, and outLength gets
// the length; a smaller capacity answers kBufferTooSmall with the length needed and leaves the
// string as it was. A format that does not convert answers kInvalidArgument.
using FormatTextFn = result_t(__cdecl*)(cWideStr* string, std::uint32_t* outLength, const char16_t* format,
                                        va_list args);
// outPosition gets the position of the last character of string [position, position + count)
// (kWholeText: up to the end) that is one of the characters of set (setLength 0: zero-terminated,
// in code page cp), or kNoPosition when there is none; both answer 0. A position past the end
// answers kOutOfRange.
using FindLastOfFn = result_t(__cdecl*)(const cWideStr* string, std::uint32_t* outPosition, std::uint32_t position,
                                        std::uint32_t count, const void* set, std::uint32_t setLength, codepage_t cp);

// The module's import table: export group 3.
constexpr std::uint32_t kImportGroup = 3;
constexpr std::uint32_t kImportCount = 13;
constexpr std::uint32_t kImportIds[kImportCount] = {0xf292d15b, 0x19baae35, 0xd457c4ff, 0x31725308, 0x8fc48b23,
                                                    0xd79c3509, 0x5bf195c6, 0xf97328fd, 0x78931a01, 0x31249954,
                                                    0xf207330e, 0xc5beb83c, 0x9edb0d47};
// Row 4: puts the name of a new temporary file into the string object.
using TempFileNameFn = result_t(__cdecl*)(VarnelObject stringObject, const void* text, codepage_t cp);
// Row 11: removes the file that the string object names (flag 1).
using RemoveFileFn = result_t(__cdecl*)(VarnelObject stringObject, std::uint32_t flag);
// Row 12: converts a path into buffer (size in characters, in and out); kBufferTooSmall with the
// size needed, 1 when a replacement was written.
using ConvertPathFn = result_t(__cdecl*)(const char16_t* path, char16_t* buffer, std::uint32_t* size);

}  // namespace varnel

namespace yzo {
// The host's provider of the legacy root.
struct IGRootProvider : IObject {
  static constexpr iid_t iid = 0xef9425bb;
  virtual result_t GetRoot(VarnelObject* out) = 0;
};
}  // namespace yzo

// The host's provider of the legacy task manager (a handle without a reference count).
struct IVarnelTaskManagerProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x4b789bee;
  virtual yzo::result_t GetTaskManager(VarnelObject* out) = 0;
};
