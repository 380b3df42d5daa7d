#include "host/legacy/runtime_tables.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "host/legacy/legacy_text.h"
#include "host/legacy/runtime.h"

namespace refhost::legacy {

namespace {

using varnel::CommonPart;
using varnel::Failed;
using varnel::result_t;

constexpr result_t kGeneralFailure = 0x8000004b;
// The compare export's answer for texts that differ.
constexpr result_t kNotEqual = 0x8000004c;

}  // namespace

// ----------------------------------------------------------------------------------------------
// The common table.

namespace {

Object* ObjectFrom(CommonPart* self, Runtime*& runtime) {
  runtime = Runtime::Current();
  return runtime && self ? runtime->Resolve(varnel::ObjectOf(self)) : nullptr;
}

#define LEGACY_OBJECT(self) \
  Runtime* runtime = nullptr; \
  Object* object = ObjectFrom((self), runtime); \
  if (!runtime) return kNoRuntime; \
  if (!object) return varnel::kInvalidArgument

result_t __cdecl CommonObjectCreate(CommonPart* self, VarnelObject* out, std::uint32_t iid, std::uint32_t pluginId,
                                    std::uint32_t) {
  LEGACY_OBJECT(self);
  return runtime->ObjectCreate(object, out, iid, pluginId);
}
result_t __cdecl CommonObjectCreateDone(CommonPart* self) {
  LEGACY_OBJECT(self);
  return runtime->ObjectCreateDone(object);
}
result_t __cdecl CommonObjectClose(CommonPart* self) {
  LEGACY_OBJECT(self);
  return runtime->ObjectClose(object);
}
result_t __cdecl CommonSendMsg(CommonPart* self, std::uint32_t msgClass, std::uint32_t msgId, VarnelObject target,
                               void* buffer, varnel::msg_size_t size) {
  LEGACY_OBJECT(self);
  if (const result_t failure = runtime->failures()[Operation::kSendMessage].Check()) return failure;
  return runtime->Send(object->handle(), msgClass, msgId, target, buffer, size);
}
result_t __cdecl CommonRegisterMsgHandler(CommonPart* self, std::uint32_t msgClass, std::uint32_t flags,
                                          VarnelObject receivePoint, std::uint32_t, std::uint32_t, std::uint32_t,
                                          std::uint32_t) {
  LEGACY_OBJECT(self);
  return runtime->RegisterMsgHandler(object, msgClass, flags, receivePoint);
}
result_t __cdecl CommonUnregisterMsgHandler(CommonPart* self, std::uint32_t msgClass, VarnelObject receivePoint) {
  LEGACY_OBJECT(self);
  return runtime->UnregisterMsgHandler(object, msgClass, receivePoint);
}
result_t __cdecl CommonObjectCreateQuick(CommonPart* self, VarnelObject* out, std::uint32_t type, std::uint32_t,
                                         std::uint32_t) {
  LEGACY_OBJECT(self);
  return runtime->ObjectCreateQuick(object, out, type);
}
result_t __cdecl CommonHeapAlloc(CommonPart* self, void** out, std::uint32_t size) {
  LEGACY_OBJECT(self);
  if (!out) return varnel::kInvalidArgument;
  void* block = Heap::Process().Alloc(size);
  if (!block) return varnel::kOutOfMemory;
  *out = block;
  return 0;
}
result_t __cdecl CommonHeapRealloc(CommonPart* self, void** out, void* old, std::uint32_t size) {
  LEGACY_OBJECT(self);
  if (!out) return varnel::kInvalidArgument;
  if (old && !Heap::Process().Owns(old)) return varnel::kInvalidArgument;
  void* block = Heap::Process().Realloc(old, size);
  if (!block) return varnel::kOutOfMemory;
  *out = block;
  return 0;
}
result_t __cdecl CommonHeapFree(CommonPart* self, void* block) {
  LEGACY_OBJECT(self);
  return Heap::Process().Free(block) ? 0 : varnel::kInvalidArgument;
}
void* __cdecl CommonPropGetPtr(CommonPart* self, std::uint32_t property) {
  Runtime* runtime = nullptr;
  Object* object = ObjectFrom(self, runtime);
  return object ? runtime->PropGetPtr(object, property) : nullptr;
}
result_t __cdecl CommonPropSetPtr(CommonPart* self, std::uint32_t property, void* value) {
  LEGACY_OBJECT(self);
  return runtime->PropSetPtr(object, property, value);
}
result_t __cdecl CommonRegisterMsgHandlerList(CommonPart* self, const varnel::MsgHandlerEntry* entries,
                                              std::uint32_t count) {
  LEGACY_OBJECT(self);
  if (!entries && count) return varnel::kInvalidArgument;
  result_t result = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    Object* receiver = runtime->Resolve(entries[i].receiver);
    const result_t r = receiver ? runtime->RegisterMsgHandler(receiver, entries[i].msgClass, 0, object->handle())
                                : varnel::kInvalidArgument;
    if (Failed(r) && !Failed(result)) result = r;
  }
  return result;
}
result_t __cdecl CommonPropSetDWord(CommonPart* self, std::uint32_t property, std::uint32_t value) {
  LEGACY_OBJECT(self);
  return runtime->PropSetDWord(object, property, value);
}

}  // namespace

const varnel::CommonTable kCommonTable = {
    &CommonObjectCreate,
    &CommonObjectCreateDone,
    &CommonObjectClose,
    &CommonSendMsg,
    &CommonRegisterMsgHandler,
    &CommonUnregisterMsgHandler,
    &CommonObjectCreateQuick,
    &CommonHeapAlloc,
    &CommonHeapRealloc,
    &CommonHeapFree,
    &CommonPropGetPtr,
    &CommonPropSetPtr,
    &CommonRegisterMsgHandlerList,
    &CommonPropSetDWord,
};

// ----------------------------------------------------------------------------------------------
// String objects.

namespace {

Object* StringObject(VarnelObject handle, Runtime*& runtime) {
  runtime = Runtime::Current();
  Object* object = runtime ? runtime->Resolve(handle) : nullptr;
  return object && object->kind == ObjectKind::kString ? object : nullptr;
}

result_t __cdecl StringExportText(VarnelObject self, std::uint32_t* outBytes, std::uint32_t count, void* buffer,
                                  std::uint32_t bufferBytes, varnel::codepage_t cp, std::uint32_t) {
  Runtime* runtime = nullptr;
  Object* object = StringObject(self, runtime);
  if (!runtime) return kNoRuntime;
  if (!object || !outBytes || !buffer) return varnel::kInvalidArgument;
  return runtime->ExportText(object, outBytes, count, buffer, bufferBytes, cp, false);
}
result_t __cdecl StringImportText(VarnelObject self, std::uint32_t position, const void* text, std::uint32_t bytes,
                                  varnel::codepage_t cp, std::uint32_t) {
  Runtime* runtime = nullptr;
  Object* object = StringObject(self, runtime);
  if (!runtime) return kNoRuntime;
  if (!object || (!text && bytes)) return varnel::kInvalidArgument;
  return runtime->ImportText(object, position, text, bytes, cp);
}
result_t __cdecl StringGetLength(VarnelObject self, std::uint32_t* outBytes, std::uint32_t count, varnel::codepage_t cp,
                                 std::uint32_t) {
  Runtime* runtime = nullptr;
  Object* object = StringObject(self, runtime);
  if (!runtime) return kNoRuntime;
  if (!object || !outBytes) return varnel::kInvalidArgument;
  return runtime->ExportText(object, outBytes, count, nullptr, 0, cp, true);
}

result_t __cdecl StringCopyToProperty(VarnelObject self, std::uint32_t position, std::uint32_t count,
                                      VarnelObject target, std::uint32_t property) {
  Runtime* runtime = nullptr;
  Object* object = StringObject(self, runtime);
  if (!runtime) return kNoRuntime;
  Object* to = runtime->Resolve(target);
  if (!object || !to) return varnel::kInvalidArgument;
  return runtime->CopyToProperty(object, position, count, to, property);
}

}  // namespace

const varnel::StringObjectTable kStringObjectTable = [] {
  varnel::StringObjectTable table{};
  table.CopyToProperty = &StringCopyToProperty;
  table.ExportText = &StringExportText;
  table.ImportText = &StringImportText;
  table.GetLength = &StringGetLength;
  return table;
}();

// ----------------------------------------------------------------------------------------------
// The objects of service objects.

// A file object has no operations of its own.
const void* const kFileObjectTable[1] = {nullptr};

namespace {

result_t __cdecl FileGetValue(VarnelObject self, VarnelObject file, std::uint64_t* value) {
  Runtime* runtime = Runtime::Current();
  if (!runtime) return kNoRuntime;
  Object* object = runtime->Resolve(self);
  Object* of = runtime->Resolve(file);
  if (!object || object->kind != ObjectKind::kFileValue || !of || !value) return varnel::kInvalidArgument;
  return runtime->GetFileValue(of, value);
}

}  // namespace

const varnel::FileValueTable kFileValueTable = [] {
  varnel::FileValueTable table{};
  table.GetFileValue = &FileGetValue;
  return table;
}();

// ----------------------------------------------------------------------------------------------
// The legacy string functions (export group 38) and the module's imports (group 3).

namespace {

result_t __cdecl CompareText(const cWideStr* string, std::uint32_t position, std::uint32_t count, const void* text,
                             std::uint32_t length, varnel::codepage_t cp, std::uint32_t, std::uint32_t) {
  if (!string) return varnel::kInvalidArgument;
  const std::u16string_view whole = ViewOf(*reinterpret_cast<const WideStrData*>(string));
  if (position > whole.size()) return varnel::kOutOfRange;
  const std::u16string_view part =
      whole.substr(position, count == varnel::kWholeText ? std::u16string_view::npos : count);
  std::u16string other;
  if (!Decode(text, length, cp, other)) return varnel::kInvalidArgument;
  return part == other ? 0 : kNotEqual;
}

result_t __cdecl ReplaceText(cWideStr* string, std::uint32_t position, std::uint32_t count, const void* text,
                             std::uint32_t length, varnel::codepage_t cp) {
  if (!string) return varnel::kInvalidArgument;
  WideStrData& target = *reinterpret_cast<WideStrData*>(string);
  const std::u16string_view old = ViewOf(target);
  if (position > old.size()) return varnel::kOutOfRange;
  const std::size_t end = count == varnel::kWholeText || count > old.size() - position ? old.size() : position + count;
  std::u16string inserted;
  if (!Decode(text, length, cp, inserted)) return varnel::kInvalidArgument;
  std::u16string result(old.substr(0, position));
  result += inserted;
  result += old.substr(end);
  return legacy::SetText(target, result) ? 0 : varnel::kOutOfMemory;
}

result_t __cdecl CopyToBuffer(void* destination, std::uint32_t destinationSize, varnel::codepage_t destinationCp,
                              const void* source, std::uint32_t sourceBytes, varnel::codepage_t sourceCp, std::uint32_t,
                              std::uint32_t* outSize) {
  if (!destination || !outSize) return varnel::kInvalidArgument;
  std::u16string text;
  if (sourceBytes && !Decode(source, sourceBytes / UnitSize(sourceCp), sourceCp, text)) return varnel::kInvalidArgument;
  std::string bytes;
  if (!Encode(text, destinationCp, bytes)) return varnel::kInvalidArgument;
  *outSize = static_cast<std::uint32_t>(bytes.size());
  if (destinationSize < bytes.size()) return varnel::kBufferTooSmall;
  std::memcpy(destination, bytes.data(), bytes.size());
  return 0;
}

result_t __cdecl FormatText(cWideStr* string, std::uint32_t* outLength, const char16_t* format, va_list args) {
  if (!outLength || !format) return varnel::kInvalidArgument;
  const auto* wideFormat = reinterpret_cast<const wchar_t*>(format);
  // The C library's own printf, as the legacy runtime's is: %s is a wide text in a wide format.
  va_list counted;
  va_copy(counted, args);
  const int length = ::_vscwprintf(wideFormat, counted);
  va_end(counted);
  if (length < 0) return varnel::kInvalidArgument;
  *outLength = static_cast<std::uint32_t>(length);
  if (!string) return 0;
  WideStrData& target = *reinterpret_cast<WideStrData*>(string);
  if (length == 0) {
    if (target.data) target.data[0] = 0;
    target.length = 0;
    return 0;
  }
  if (!target.data || target.capacity < *outLength) return varnel::kBufferTooSmall;
  if (::_vsnwprintf(reinterpret_cast<wchar_t*>(target.data), target.capacity + 1, wideFormat, args) != length)
    return varnel::kInvalidArgument;
  target.data[length] = 0;
  target.length = *outLength;
  return 0;
}

result_t __cdecl FindLastOf(const cWideStr* string, std::uint32_t* outPosition, std::uint32_t position,
                            std::uint32_t count, const void* set, std::uint32_t setLength, varnel::codepage_t cp) {
  if (!string || !outPosition) return varnel::kInvalidArgument;
  const std::u16string_view whole = ViewOf(*reinterpret_cast<const WideStrData*>(string));
  if (position > whole.size()) return varnel::kOutOfRange;
  const std::u16string_view part =
      whole.substr(position, count == varnel::kWholeText ? std::u16string_view::npos : count);
  std::u16string characters;
  if (!Decode(set, setLength, cp, characters)) return varnel::kInvalidArgument;
  const std::size_t found = part.find_last_of(characters);
  *outPosition = found == part.npos ? varnel::kNoPosition : position + static_cast<std::uint32_t>(found);
  return 0;
}

// Row 4: the name of a new, empty temporary file in the folder that text names (the system's
// temporary folder when it is empty).
result_t __cdecl TempFileName(VarnelObject stringObject, const void* text, varnel::codepage_t cp) {
  Runtime* runtime = nullptr;
  Object* object = StringObject(stringObject, runtime);
  if (!runtime) return kNoRuntime;
  if (!object) return varnel::kInvalidArgument;
  if (const result_t failure = runtime->failures()[Operation::kTempFileName].Check()) return failure;
  std::u16string folder;
  if (!Decode(text, 0, cp, folder)) return varnel::kInvalidArgument;
  if (folder.empty()) {
    wchar_t temp[MAX_PATH + 1];
    if (!::GetTempPathW(MAX_PATH + 1, temp)) return kGeneralFailure;
    folder = reinterpret_cast<const char16_t*>(temp);
  }
  wchar_t name[MAX_PATH];
  if (!::GetTempFileNameW(reinterpret_cast<const wchar_t*>(folder.c_str()), L"vnl", 0, name)) return kGeneralFailure;
  return runtime->SetText(object, reinterpret_cast<const char16_t*>(name));
}

// Row 11: removes the file that the string object names.
result_t __cdecl RemoveFile(VarnelObject stringObject, std::uint32_t) {
  Runtime* runtime = nullptr;
  Object* object = StringObject(stringObject, runtime);
  if (!runtime) return kNoRuntime;
  if (!object) return varnel::kInvalidArgument;
  if (const result_t failure = runtime->failures()[Operation::kRemoveFile].Check()) return failure;
  const std::u16string path = runtime->TextOf(stringObject);
  return ::DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str())) ? 0 : kGeneralFailure;
}

// Row 12: a path with its environment variables expanded; 1 when that changed it.
result_t __cdecl ConvertPath(const char16_t* path, char16_t* buffer, std::uint32_t* size) {
  if (!path || !buffer || !size) return varnel::kInvalidArgument;
  const auto* wide = reinterpret_cast<const wchar_t*>(path);
  const DWORD needed = ::ExpandEnvironmentStringsW(wide, nullptr, 0);
  if (needed == 0) return kGeneralFailure;
  std::wstring expanded(needed, L'\0');
  ::ExpandEnvironmentStringsW(wide, expanded.data(), needed);
  expanded.resize(needed - 1);
  if (expanded == wide) return 0;
  if (*size < needed) {
    *size = needed;
    return varnel::kBufferTooSmall;
  }
  std::memcpy(buffer, expanded.c_str(), needed * 2);
  *size = needed - 1;
  return 1;
}

struct Export {
  std::uint32_t group;
  std::uint32_t id;
  void* function;
};
const Export kExports[] = {
    {varnel::kStringExportGroup, varnel::kExportCompareText, reinterpret_cast<void*>(&CompareText)},
    {varnel::kStringExportGroup, varnel::kExportReplaceText, reinterpret_cast<void*>(&ReplaceText)},
    {varnel::kStringExportGroup, varnel::kExportCopyToBuffer, reinterpret_cast<void*>(&CopyToBuffer)},
    {varnel::kStringExportGroup, varnel::kExportFormatText, reinterpret_cast<void*>(&FormatText)},
    {varnel::kStringExportGroup, varnel::kExportFindLastOf, reinterpret_cast<void*>(&FindLastOf)},
    {varnel::kImportGroup, 0x31725308, reinterpret_cast<void*>(&TempFileName)},
    {varnel::kImportGroup, 0xf207330e, reinterpret_cast<void*>(&RemoveFile)},
    {varnel::kImportGroup, 0xc5beb83c, reinterpret_cast<void*>(&ConvertPath)},
};

void* FindExport(std::uint32_t group, std::uint32_t id) {
  for (const Export& e : kExports)
    if (e.group == group && e.id == id) return e.function;
  return nullptr;
}

// ----------------------------------------------------------------------------------------------
// The root's own table.

#define LEGACY_ROOT(root) \
  Runtime* runtime = Runtime::Current(); \
  if (!runtime) return kNoRuntime; \
  if ((root) != Runtime::Root()) return varnel::kInvalidArgument

// Functions the runtime does not have stay null: their callers treat them as failed calls.
result_t __cdecl RootResolveImportTable(VarnelObject root, std::uint32_t, const varnel::ImportRow* table,
                                        std::uint32_t) {
  LEGACY_ROOT(root);
  if (!table) return varnel::kInvalidArgument;
  if (const result_t failure = runtime->failures()[Operation::kResolveImportTable].Check()) return failure;
  for (const varnel::ImportRow* row = table; row->target; ++row) *row->target = FindExport(row->group, row->functionId);
  return 0;
}
result_t __cdecl RootResolveExportFunction(VarnelObject root, void** cache, std::uint32_t group, std::uint32_t id,
                                           std::uint32_t) {
  LEGACY_ROOT(root);
  if (!cache) return varnel::kInvalidArgument;
  void* function = FindExport(group, id);
  if (!function) return kNotFound;
  *cache = function;
  return 0;
}
result_t __cdecl RootFindSerDescriptor(VarnelObject root, const varnel::SerDescriptor** out, std::uint32_t serId) {
  LEGACY_ROOT(root);
  if (!out) return varnel::kInvalidArgument;
  *out = Runtime::records().Descriptor(serId);
  return *out ? 0 : kNotFound;
}
result_t __cdecl RootCreateSerializable(VarnelObject root, std::uint32_t serId, cSerializable** out) {
  LEGACY_ROOT(root);
  return Runtime::records().Create(serId, out);
}
result_t __cdecl RootDestroySerializable(VarnelObject root, cSerializable* record) {
  LEGACY_ROOT(root);
  if (!record || !Heap::Process().Owns(record)) return varnel::kInvalidArgument;
  return Runtime::records().Destroy(record);
}
result_t __cdecl RootCopySerializable(VarnelObject root, cSerializable** holder, const cSerializable* source) {
  LEGACY_ROOT(root);
  return Runtime::records().Copy(holder, source);
}
result_t __cdecl RootStreamSerialize(VarnelObject root, const cSerializable* record, std::uint32_t serId, void* buffer,
                                     std::uint32_t size, std::uint32_t* outSize, std::uint32_t) {
  LEGACY_ROOT(root);
  return Runtime::records().Serialize(record, serId, buffer, size, outSize);
}
result_t __cdecl RootStreamDeserialize(VarnelObject root, cSerializable** out, const void* buffer, std::uint32_t size,
                                       std::uint32_t* outUsed) {
  LEGACY_ROOT(root);
  return Runtime::records().Deserialize(out, buffer, size, outUsed);
}

}  // namespace

const varnel::RootTable kRootTable = {
    &RootResolveImportTable,  &RootResolveExportFunction, &RootFindSerDescriptor, &RootCreateSerializable,
    &RootDestroySerializable, &RootCopySerializable,      &RootStreamSerialize,   &RootStreamDeserialize,
};

}  // namespace refhost::legacy
