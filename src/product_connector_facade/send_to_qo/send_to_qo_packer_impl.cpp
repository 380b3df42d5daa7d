/*
 * Packs the description of a quarantined object or of a module into a zip in a new temporary file
 * and hands it out as a readable object. A pack method turns an id into a record through a facade
 * service, then MakeZip opens the file, lets a fill step add the entries, appends the product
 * information and closes the archive. The entries carry texts only: the object's path and the
 * description the task manager answers, not the object's own bytes. RemoteIoImpl then takes over
 * the file and deletes it with its last reference. Helpers raise failures as exceptions, and the
 * pack methods turn them into results at their boundary.
 */
#include "product_connector_facade/send_to_qo/send_to_qo_packer_impl.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "contracts/environment_service.h"
#include "platform/varnel_root.h"
#include "platform/varnel_string.h"
#include "platform/vn_yzo.h"
#include "product_connector_facade/send_to_qo/minizip_helpers.h"
#include "product_connector_facade/send_to_qo/send_to_qo_records.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/file_io.h"
#include "yzo/format.h"
#include "yzo/memory_io.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product_connector_facade {

namespace {

using antimalware::IRemoteIo;
using product::minizip::MiniZip;
using text_t = yzo::types::basic_string_t<char16_t>;

// kSource and the kLine constants go into the check macros in place of the real position, so each
// names its check by a fixed number that edits to this file do not shift.
constexpr char kSource[] = "send_to_qo_packer_impl";
constexpr std::uint32_t kLineDeleteFile = 72;
constexpr std::uint32_t kLineSeek = 93;
constexpr std::uint32_t kLineRead = 96;
constexpr std::uint32_t kLineInfoMessage = 114;
constexpr std::uint32_t kLineInfoText = 117;
constexpr std::uint32_t kLineTemporaryName = 127;
constexpr std::uint32_t kLineCreateFile = 135;
constexpr std::uint32_t kLinePathText = 165;
constexpr std::uint32_t kLineDescriptionMessage = 171;
constexpr std::uint32_t kLineDescriptionText = 176;
constexpr std::uint32_t kLineAvService = 190;
constexpr std::uint32_t kLineQuarantineRecord = 217;
constexpr std::uint32_t kLineQuarantineFolder = 224;
constexpr std::uint32_t kLineModuleRecord = 254;
constexpr std::uint32_t kLineModuleFile = 257;
constexpr std::uint32_t kLineFileValueObject = 263;
constexpr std::uint32_t kLineFileValue = 265;

constexpr char kPackApsObject[] = "product_connector_facade::SendToQoPackerImpl::PackApsObject";
constexpr char kPackThreatObject[] = "product_connector_facade::SendToQoPackerImpl::PackThreatObject";
constexpr char kPackModule[] = "product_connector_facade::SendToQoPackerImpl::PackModule";
constexpr char kPackThreatObjectFill[] =
    "product_connector_facade::SendToQoPackerImpl::PackThreatObject::<lambda_1>::operator ()";
constexpr char kMakeZip[] = "product_connector_facade::`anonymous-namespace'::MakeZip";
constexpr char kRemoteIoConstructor[] = "product_connector_facade::`anonymous-namespace'::RemoteIoImpl::RemoteIoImpl";
constexpr char kRemoteIoDestructor[] = "product_connector_facade::`anonymous-namespace'::RemoteIoImpl::~RemoteIoImpl";
// Already ends in ": " because Read passes it to its boundary as it stands; the names above get
// that suffix where a context is built.
constexpr char kRemoteIoRead[] = "product_connector_facade::`anonymous-namespace'::RemoteIoImpl::Read: ";
constexpr char kAvService[] = "AVService";
constexpr char16_t kQuarantineFolder[] = u"%quarantine%";
constexpr char16_t kStoredObjectExtension[] = u".qoq";
constexpr wchar_t kInfoEntry[] = L"info.txt";
constexpr wchar_t kDescriptionSuffix[] = L".txt";

// The legacy messages whose answers fill the package, all of one class.
constexpr std::uint32_t kPackageTexts = 0x0ea2c820;
constexpr std::uint32_t kMsgThreatDescription = 0xc4f68fc1;
constexpr std::uint32_t kMsgModuleDescription = 0x86382722;
constexpr std::uint32_t kMsgProductInformation = 0x3dd90b64;
constexpr std::uint32_t kRemoveFileFlag = 1;

// 16 hexadecimal digits, zero-padded ("%016I64x"; uppercase: "%.8X%.8X" of the two halves).
std::wstring Hex16(std::uint64_t value, bool upper) {
  // With width 16 and fill '0', 0x1c gives "000000000000001c".
  yzo::IntegerArg arg = yzo::HexArg(value);
  arg.fmt.width = 16;
  arg.fmt.fill = U'0';
  std::string digits;
  yzo::WriteInteger(digits, arg);
  std::wstring out;
  // Only letters change for upper: 'c' becomes 'C', while the digits sort below 'a' and pass
  // through.
  for (const char c : digits) out += static_cast<wchar_t>(upper && c >= 'a' ? c - 'a' + 'A' : c);
  return out;
}

// Copies code unit by code unit; wchar_t has 16 bits on Windows, so surrogate pairs stay whole for
// MiniZip's conversion to UTF-8.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// The part after the last "\" or "/"; the whole text when it holds neither.
std::u16string_view FileNamePart(std::u16string_view path) {
  // A path that ends in a separator gives an empty part: for "C:\dir\" the substring starts
  // exactly at the end.
  const std::size_t separator = path.find_last_of(u"\\/");
  return separator == path.npos ? path : path.substr(separator + 1);
}

// A module's entry name: the file-name part of its path as zip wants a name, relative to the
// package's folder: leading drives ("C:x.dll") are dropped, and "." or ".." name no file. Empty
// when nothing is left; every other character stays.
std::u16string_view ModuleEntryName(std::u16string_view path) {
  // "C:\a\b.dll" gives "b.dll" and "C:D:x.dll" gives "x.dll", as the loop drops one drive a turn.
  // The result is a view into path, so path must outlive it.
  std::u16string_view name = FileNamePart(path);
  const auto isLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  while (name.size() >= 2 && name[1] == u':' && isLetter(name[0])) name.remove_prefix(2);
  // Tested after the drives are gone, so that "C:.." is caught too. The empty result makes
  // AddObjectEntries name the entry by number.
  if (name == u"." || name == u"..") return {};
  return name;
}

// The quarantine's file of a stored object: the folder, a separator unless it ends in one (the
// folder's own kind when it has one), the storage number and ".qoq".
text_t StoredObjectPath(const text_t& folder, std::uint64_t storageNumber) {
  text_t path(folder);
  // The view is over folder, not over path, so appending to path below cannot invalidate it.
  const std::u16string_view view = folder.view();
  if (!view.empty()) {
    const std::size_t separator = view.find_last_of(u"\\/");
    // For storage number 0x1a, "C:\Q" gives "C:\Q\000000000000001A.qoq", "C:/Q" gets a "/"
    // instead, and "C:\Q\" gets no further separator. An empty folder leaves the bare file name.
    if (separator == view.npos)
      path += u'\\';
    else if (separator != view.size() - 1)
      path += view[separator];
  }
  const std::wstring number = Hex16(storageNumber, true);
  path.append(std::u16string_view(reinterpret_cast<const char16_t*>(number.data()), number.size()));
  path.append(kStoredObjectExtension);
  return path;
}

// text as an in-memory stream (Text: std::u16string for a copy of its own, std::u16string_view
// over the caller's text), added to the package under name.
template <class Text>
void AddText(MiniZip& zip, const std::wstring& name, std::u16string_view text, std::uint32_t line) {
  // The stream lasts until AddFile has copied it, so a viewed text has to stay unchanged only for
  // the length of this call.
  yzo::intrusive_ptr<yzo::IIO> stream;
  YZO_CHECK_RESULT_AT(kSource, line,
                      yzo::memory_io::CreateMemoryIO<Text>(text, stream.put()));
  zip.AddFile(name, stream.get());
}

// The text the task manager answers to message id of the package texts' class.
template <class Record>
void AskTaskManager(VarnelObject taskManager, std::uint32_t msgId, Record& record, std::uint32_t line) {
  // The record is both question and answer: fields set before the call go out with it, and the
  // caller reads the text from the same record afterwards. A failing result is raised under the
  // caller's line.
  YZO_CHECK_LEGACY_AT(
      kSource, line,
      varnel::CommonOps(taskManager)
          .sysSendMsg(varnel::Common(taskManager), kPackageTexts, msgId, nullptr, &record, varnel::kSerializableSize));
}

// The entry holding the object's path, then the one holding its description.
void AddObjectEntries(MiniZip& zip, VarnelObject taskManager, const text_t& path, std::uint64_t descriptionKey,
                      std::uint64_t number, std::uint32_t msgId, std::wstring entryName) {
  // An empty name falls back to the number in lowercase: 0x1a gives the entries "000000000000001a"
  // and "000000000000001a.txt", whereas StoredObjectPath writes the same number in uppercase.
  if (entryName.empty()) entryName = Hex16(number, false);
  AddText<std::u16string>(zip, entryName, path.view(), kLinePathText);
  cResolveThreatInfoToTextFile request;
  // The key is the quarantine record's descriptionKey for a stored object, and the module's id for
  // a module; msgId must match that choice.
  request.m_nKey = descriptionKey;
  AskTaskManager(taskManager, msgId, request, kLineDescriptionMessage);
  // The description can be large: the stream reads the record's own text, which outlives it.
  AddText<std::u16string_view>(zip, entryName + kDescriptionSuffix, request.m_sText.view(), kLineDescriptionText);
}

// A name of a new temporary file from the legacy runtime.
text_t TemporaryFileName() {
  cWideStr name;
  varnel::result_t r = 0;
  {
    // The wrapper lives only for the runtime call: the result is kept in r, and it is checked and
    // name is read after the wrapper has gone.
    ScopedStringObject object(&name);
    if (!object.Get()) YZO_CHECK_LEGACY_AT(kSource, kLineTemporaryName, object.Create());
    const varnel::TempFileNameFn tempFileName = varnel::ImportTempFileName();
    // A missing import becomes kNoRoot, so the one check below covers both that and a failed call.
    r = tempFileName ? tempFileName(object.Get(), u"", varnel::kCodePageUtf16) : varnel::kNoRoot;
  }
  YZO_CHECK_LEGACY_AT(kSource, kLineTemporaryName, r);
  text_t out;
  vn_yzo::VarnelStringToYzoString(out, name);
  return out;
}

// Every failure to read the attributes counts as absent, also a denied access; a directory of that
// name counts as present.
bool FileExists(const text_t& name) noexcept {
  return ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(name.c_str())) != INVALID_FILE_ATTRIBUTES;
}

// Removes a file through the legacy runtime; a failure is left to the caller's trace.
void RemoveThroughLegacy(const text_t& name) noexcept {
  // Runs while MakeZip handles an exception and must not throw: without the import or a string
  // object it returns and leaves the file in place.
  const varnel::RemoveFileFn removeFile = varnel::ImportRemoveFile();
  if (!removeFile) return;
  cWideStr legacyName(name.c_str());
  ScopedStringObject object(&legacyName);
  if (object.Get()) removeFile(object.Get(), kRemoveFileFlag);
}

// The package as the connector reads it: the temporary file, deleted when the last reference goes.
class RemoteIoImpl final : public yzo::SimpleObjectBase<IRemoteIo>, private yzo::ComponentServices {
 public:
  // file must not be null, since GetSize and Read use it unchecked.
  RemoteIoImpl(yzo::IServiceLocator* locator, text_t name, yzo::intrusive_ptr<yzo::IIO> file)
      : yzo::ComponentServices(locator), m_name(std::move(name)), m_file(std::move(file)) {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kRemoteIoConstructor << ". fileName: " << m_name;
  }
  ~RemoteIoImpl() override {
    YZO_TRACE(GetTracer(), yzo::eTraceDebug) << kRemoteIoDestructor << " begin.";
    m_file.reset();  // closes the file, which is opened without sharing
    if (FileExists(m_name)) {
      YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kRemoteIoDestructor << " file " << m_name << " will be deleted.";
      const std::string context = std::string(kRemoteIoDestructor) + ": ";
      // A failed deletion is raised inside the boundary and ends there, because an exception
      // leaving a destructor would terminate the process.
      yzo::CallWithBoundary(GetTracer(), context.c_str(), [&] {
        if (!::DeleteFileW(reinterpret_cast<const wchar_t*>(m_name.c_str())))
          YZO_CHECK_RESULT_AT(kSource, kLineDeleteFile, yzo::Win32ErrorToResult(::GetLastError()));
      });
    }
    YZO_TRACE(GetTracer(), yzo::eTraceDebug) << kRemoteIoDestructor << " end.";
  }

  yzo::result_t GetSize(std::uint64_t* size) override { return m_file->GetSize(size); }

  yzo::result_t Read(std::uint64_t offset, std::uint32_t size, yzo::types::vector_t<std::uint8_t>& data) override {
    return yzo::CallWithLocatorBoundary(GetLocator(), kRemoteIoRead, [&] {
      try {
        // Sized to the request first so that the file can write straight into it, then cut to what
        // arrived: with 4096 bytes asked for and 100 read, data ends with 100.
        data.resize(size);
        // Seeks from the beginning on every call, so a read does not depend on where the previous
        // one stopped.
        YZO_CHECK_RESULT_AT(kSource, kLineSeek,
                            m_file->Seek(yzo::IIO::eSeekBegin, static_cast<std::int64_t>(offset), nullptr));
        std::uint32_t read = 0;
        YZO_CHECK_RESULT_AT(kSource, kLineRead, m_file->Read(data.data(), size, &read));
        data.resize(read);
      } catch (...) {
        // On a failure the caller gets an empty vector instead of the zeroed or half-filled
        // buffer; the exception goes on to the boundary, which makes the result.
        data.clear();
        throw;
      }
    });
  }

  void DeletingDestructor(std::uint32_t) override {}

 private:
  text_t m_name;
  yzo::intrusive_ptr<yzo::IIO> m_file;
};

using FillStep = std::function<void(MiniZip&)>;

// A package in a new temporary file: the fill step's entries, then the product information. On a
// failure the file, closed first, is removed.
yzo::intrusive_ptr<IRemoteIo> MakeZip(yzo::IServiceLocator* locator, yzo::ITracer* tracer, VarnelObject taskManager,
                                      const FillStep& fill) {
  // Declared outside the try so that the handler can see it; it stays empty until a temporary name
  // has been obtained, and then there is nothing to remove.
  text_t name;
  try {
    name = TemporaryFileName();
    YZO_TRACE(tracer, yzo::eTraceInfo) << kMakeZip << ". FileName: " << name;
    yzo::intrusive_ptr<yzo::IIO> file;
    // Write access serves the archive, read access the RemoteIoImpl that later takes the same open
    // file. Creating always also accepts a file already present under the temporary name.
    YZO_CHECK_RESULT_AT(kSource, kLineCreateFile,
                        yzo::OpenFileIO(locator, name.c_str(), yzo::eFileRead | yzo::eFileWrite, yzo::eFileCreateAlways,
                                        file.put()));
    {
      // The writer holds its own reference to the file, which this block ends before the file is
      // handed on.
      MiniZip zip(file.get());
      fill(zip);
      cSerString information;
      AskTaskManager(taskManager, kMsgProductInformation, information, kLineInfoMessage);
      AddText<std::u16string_view>(zip, kInfoEntry, information.m_sText.view(), kLineInfoText);
      // Closing here lets a failure to write the central directory throw. The writer's destructor
      // drops such a failure, and an incomplete archive would be returned as a success.
      zip.Close();
    }
    // name is copied, not moved, because the handler below still needs it when making the object
    // fails.
    return yzo::MakeSimpleObject<RemoteIoImpl>(locator, name, std::move(file));
  } catch (const std::exception&) {
    // The writer and the file went with the block: the file can be removed.
    const std::string context = std::string(kMakeZip) + ": ";
    // The result is not used: the rethrow below carries the same exception to the pack method's
    // boundary, which produces the result the caller sees.
    yzo::ExceptionToResultWithLocator(locator, context.c_str());
    if (!name.empty() && FileExists(name)) RemoveThroughLegacy(name);
    throw;
  }
}

// Clears the caller's output; a null one is refused.
void ClearOutput(IRemoteIo** out) {
  // Clearing comes before any other work in the pack methods, so that a later failure leaves the
  // caller with null and not with a stale pointer.
  if (!out) throw yzo::InvalidArgumentException(kSource, __LINE__, "the package's output is null");
  *out = nullptr;
}

// The legacy objects opened for a module file, closed on every way out.
struct ScopedLegacyObject {
  // Filled through its address by ObjectCreate; null means that nothing was opened and nothing is
  // closed.
  VarnelObject object = nullptr;
  ScopedLegacyObject() = default;
  // A copy would close the same object twice.
  ScopedLegacyObject(const ScopedLegacyObject&) = delete;
  ScopedLegacyObject& operator=(const ScopedLegacyObject&) = delete;
  ~ScopedLegacyObject() {
    if (object) varnel::CommonOps(object).ObjectClose(varnel::Common(object));
  }
};

// Opens the module file as a legacy file object of the "AVService" object.
varnel::result_t OpenModuleFile(VarnelObject avService, const text_t& path, ScopedLegacyObject& file) {
  cWideStr legacyPath(path.c_str());
  ScopedStringObject text(&legacyPath);
  // From here each step runs only while r holds no failure, so the first failure is the one
  // returned. A file object created before it stays in file, whose owner closes it.
  varnel::result_t r = text.Get() ? 0 : text.Create();
  const varnel::CommonTable& ops = varnel::CommonOps(avService);
  if (!varnel::Failed(r))
    r = ops.ObjectCreate(varnel::Common(avService), &file.object, varnel::kFileObjectIid, varnel::kFileObjectPlugin, 0);
  if (!varnel::Failed(r)) {
    // text holds an object here, since a failed Create would have skipped this step.
    const auto& stringOps = *static_cast<const varnel::StringObjectTable*>(text.Get()->ownTable);
    r = stringOps.CopyToProperty(text.Get(), 0, varnel::kWholeText, file.object, varnel::kPropFilePath);
  }
  if (!varnel::Failed(r))
    r = varnel::CommonOps(file.object)
            .PropSetDWord(varnel::Common(file.object), varnel::kPropFileAccess, varnel::kFileAccessRead);
  if (!varnel::Failed(r))
    r = varnel::CommonOps(file.object)
            .PropSetDWord(varnel::Common(file.object), varnel::kPropFileOpenMode, varnel::kFileOpenExisting);
  // Completes the creation, so it comes after the path, the access and the open mode have been set
  // on the object.
  if (!varnel::Failed(r)) r = varnel::CommonOps(file.object).ObjectCreateDone(varnel::Common(file.object));
  return r;
}

}  // namespace

SendToQoPackerImpl::SendToQoPackerImpl(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator), shared_utils::ScopedTmProvider(locator) {
  const VarnelObject tm = GetTaskManager();
  m_lookupResult = varnel::TaskManagerOps(tm).GetService(tm, 0, 0, kAvService, &m_avService, 0);
  YZO_CHECK_LEGACY_AT(kSource, kLineAvService, m_lookupResult);
  // A lookup that reports success without a service is refused as well, so PackModule can use
  // m_avService without a test.
  YZO_CHECK_AT(kSource, kLineAvService, m_avService != nullptr);
}

SendToQoPackerImpl::~SendToQoPackerImpl() {
  // The task manager is still reachable here, because the base classes are destroyed only after
  // this body.
  if (m_avService) varnel::TaskManagerOps(GetTaskManager()).ReleaseService(GetTaskManager(), 0, m_avService);
  m_lookupResult = 0x800000c6;
}

yzo::result_t SendToQoPackerImpl::PackApsObject(product::facade::ApsObjectId id) {
  std::string digits;
  // Two digits for each byte keep the id unambiguous: the bytes 0x01 and 0x20 give "0120", not
  // "120".
  for (const std::uint8_t byte : id.bytes) digits += ToHexString(byte, 2);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kPackApsObject << " begin. id = " << digits;
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kPackApsObject << " end. id = " << digits;
  return yzo::eNotImplemented;
}

yzo::result_t SendToQoPackerImpl::PackThreatObject(std::uint64_t id, IRemoteIo** package) {
  const std::string context = std::string(kPackThreatObject) + ": ";
  return yzo::CallWithLocatorBoundary(GetLocator(), context.c_str(), [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kPackThreatObject << " begin. id = " << id;
    ClearOutput(package);
    const auto quarantine = yzo::GetInterface<product::facade::IQuarantineObjectService>(GetLocator());
    product::facade::QuarantineObjectInfo info;
    // The service takes the id as its low and high halves: 0x0000000500000007 goes out as 7 and 5.
    YZO_CHECK_RESULT_AT(
        kSource, kLineQuarantineRecord,
        quarantine->GetObjectInfo(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32), &info));
    const VarnelObject tm = GetTaskManager();
    // The lambda can capture by reference because MakeZip runs it before returning. made owns the
    // package until detach passes its reference to the caller.
    auto made = MakeZip(GetLocator(), GetTracer(), tm, [&](MiniZip& zip) {
      text_t folder;
      // Expanded inside the fill step, so a failure here also takes MakeZip's path that removes
      // the temporary file.
      YZO_CHECK_RESULT_AT(kSource, kLineQuarantineFolder,
                          yzo::GetInterface<IEnvironmentService>(GetLocator())->Expand(kQuarantineFolder, &folder));
      const text_t path = StoredObjectPath(folder, info.storageNumber);
      YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kPackThreatObjectFill << ". Pack file with treat info: " << path;
      // The empty name selects the storage number as entry name, while the description is asked
      // for by its own key.
      AddObjectEntries(zip, tm, path, info.descriptionKey, info.storageNumber, kMsgThreatDescription, {});
    });
    *package = made.detach();
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kPackThreatObject << " end. id = " << id;
  });
}

yzo::result_t SendToQoPackerImpl::PackModule(std::uint64_t id, IRemoteIo** package) {
  const std::string context = std::string(kPackModule) + ": ";
  return yzo::CallWithLocatorBoundary(GetLocator(), context.c_str(), [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kPackModule << " begin. id = " << id;
    ClearOutput(package);
    const auto modules = yzo::GetInterface<product::facade::IModuleInfoService>(GetLocator());
    product::facade::ModuleFileInfo info;
    YZO_CHECK_RESULT_AT(
        kSource, kLineModuleRecord,
        modules->GetModuleInfo(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32), &info));
    // The module file is opened before MakeZip is called, so a file that cannot be opened fails
    // the call before a temporary file exists.
    ScopedLegacyObject file;
    YZO_CHECK_LEGACY_AT(kSource, kLineModuleFile, OpenModuleFile(m_avService, info.path, file));
    // Declared after file and therefore closed before it.
    ScopedLegacyObject valueObject;
    YZO_CHECK_LEGACY_AT(kSource, kLineFileValueObject,
                        varnel::CommonOps(m_avService)
                            .ObjectCreate(varnel::Common(m_avService), &valueObject.object, varnel::kFileValueIid,
                                          varnel::kFileValuePlugin, 0));
    std::uint64_t fileValue = 0;
    const auto& valueOps = *static_cast<const varnel::FileValueTable*>(valueObject.object->ownTable);
    // The value serves only as the fallback entry name, yet a failure to get it ends the call.
    YZO_CHECK_LEGACY_AT(kSource, kLineFileValue, valueOps.GetFileValue(valueObject.object, file.object, &fileValue));
    const VarnelObject tm = GetTaskManager();
    auto made = MakeZip(GetLocator(), GetTracer(), tm, [&](MiniZip& zip) {
      // For a module at "C:\a\x.dll" the entries are "x.dll", holding that path, and "x.dll.txt",
      // holding the description found by id.
      AddObjectEntries(zip, tm, info.path, id, fileValue, kMsgModuleDescription,
                       Wide(ModuleEntryName(info.path.view())));
    });
    *package = made.detach();
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kPackModule << " end. id = " << id;
  });
}

}  // namespace product_connector_facade
