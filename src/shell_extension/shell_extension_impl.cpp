/*
 * Turns items chosen in the shell into requests to the legacy task manager or to a tray window.
 * Scan and encryption share a first half: the items become scan objects with a raw and a converted
 * path, and a processing method then works on that list. The scan creates a profile, stores the
 * objects in its settings, runs it and asks for a progress window; encryption passes the converted
 * paths on with options read from a settings record. Both need Initialize to have succeeded, while
 * the reputation request obtains its own provider.
 */
#include "shell_extension/shell_extension_impl.h"

#include <cstring>
#include <new>
#include <vector>

#include "contracts/tray_windows.h"
#include "contracts/ui_warmer.h"
#include "platform/varnel_root.h"
#include "platform/varnel_task_manager.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade::shell_extension {
namespace {

using wide_text_t = yzo::types::basic_string_t<char16_t>;

constexpr char kSource[] = "shell_extension_impl";
constexpr char kShellFacade[] = "shell_facade";
// These numbers go with kSource into the checks and name a step rather than a single statement, so
// several checks of one step share a number.
constexpr std::uint32_t kLineInit = 87;
constexpr std::uint32_t kLineStartContextScan = 101;
constexpr std::uint32_t kLineScanTaskManager = 135;
constexpr std::uint32_t kLineTemplateCopy = 139;
constexpr std::uint32_t kLineScanSettings = 141;
constexpr std::uint32_t kLineDefaultSettings = 148;
constexpr std::uint32_t kLineStoreSettings = 152;
constexpr std::uint32_t kLineRunScan = 153;
constexpr std::uint32_t kLineProgressRequest = 160;
constexpr std::uint32_t kLineEncryptionTaskManager = 186;
constexpr std::uint32_t kLineEncryptionProfile = 188;
constexpr std::uint32_t kLineEncryptionSettings = 189;
constexpr std::uint32_t kLineEncryptionWindow = 196;
constexpr std::uint32_t kLineStartFileEncryption = 210;
constexpr std::uint32_t kLineReputationRequest = 244;

constexpr char kProcessContextScan[] = "product::facade::shell_extension::ShellExtensionImpl::ProcessContextScan";
constexpr char kCheckReputation[] = "product::facade::shell_extension::ShellExtensionImpl::CheckReputation";

constexpr char kScanTemplate[] = "Scan_Objects";
constexpr char kContextScanSettings[] = "Scan_ContextScan";
constexpr char kFileEncryptionProfile[] = "FileEncryption";
constexpr std::uint32_t kScanProfileFlags = 0x397;
constexpr std::uint32_t kDefaultSettingsSelector = 0xFFFFFFFE;  // -2
constexpr std::uint32_t kProgressWindowRequest = 0x130200;
constexpr std::uint32_t kReputationRequest = 0x130101;

// The file-encryption component's settings record and the words of it that the archive window
// takes, by byte offset.
constexpr std::uint32_t kFileEncryptionSettingsId = 0x94232afc;
// The last flag word starts at byte 188 and is four bytes long, so the record must hold 188 + 4 =
// 192 bytes, the minimum below.
constexpr std::uint32_t kArchiveSettingsWord = 172, kArchiveFlagsSwitch = 176, kArchiveFlagWords[3] = {180, 184, 188};
constexpr std::uint32_t kFileEncryptionSettingsMinSize = 192;
constexpr std::uint32_t kArchiveFixed = 128;

constexpr std::uint32_t kPathBufferChars = 260;

void AssignWide(cWideStr& target, const wide_text_t& text, std::uint32_t line) {
  YZO_CHECK_LEGACY_AT(kSource, line,
                      target.AssignText(text.empty() ? u"" : text.c_str(), varnel::kCodePageUtf16,
                                        static_cast<std::uint32_t>(text.size())));
}

// Checks no bounds, so the caller must have compared the record's size first. memcpy keeps the
// read valid for an offset of any alignment.
std::uint32_t WordAt(const cSerializable* record, std::uint32_t offset) noexcept {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const char*>(record) + offset, sizeof(word));
  return word;
}

tray::CryptoArchiveWindowOptions ArchiveWindowOptions(const cSerializable* settings) noexcept {
  tray::CryptoArchiveWindowOptions options{WordAt(settings, kArchiveSettingsWord), kArchiveFixed, {0, 0, 0, 0}};
  // flags[0] stays 0 and the three words fill flags[1] to flags[3] as 0 or 1: with the switch set,
  // words 5, 0, 1 give {0, 1, 0, 1}. With the switch at 0 all four stay 0.
  if (WordAt(settings, kArchiveFlagsSwitch) != 0)
    for (std::size_t i = 0; i < 3; ++i) options.flags[i + 1] = WordAt(settings, kArchiveFlagWords[i]) != 0 ? 1 : 0;
  return options;
}

}  // namespace

void ConvertShellPath(const wide_text_t& path, cWideStr& converted) {
  // The plain copy goes in first, so every later return without a conversion leaves a usable path
  // in converted.
  if (varnel::Failed(converted.AssignText(path.empty() ? u"" : path.c_str(), varnel::kCodePageUtf16,
                                          static_cast<std::uint32_t>(path.size()))))
    throw std::bad_alloc();
  const varnel::ConvertPathFn convert = varnel::ImportConvertPath();
  if (!convert) return;
  const char16_t* source = path.empty() ? u"" : path.c_str();
  std::vector<char16_t> buffer(kPathBufferChars);
  std::uint32_t length = kPathBufferChars;
  varnel::result_t answer = convert(source, buffer.data(), &length);
  // The retry relies on the call having put the size it needs into length: for 300 the buffer
  // grows from 260 to 300 characters. There is one retry, and a second failure keeps the plain
  // copy.
  if (answer == varnel::kBufferTooSmall) {
    buffer.assign(length, u'\0');
    answer = convert(source, buffer.data(), &length);
  }
  if (answer != 1) return;
  // The text up to its NUL, never past the buffer.
  std::size_t end = 0;
  while (end < buffer.size() && buffer[end] != u'\0') ++end;
  // Built apart from converted, so the plain copy is replaced only once the new text is complete.
  cWideStr result;
  if (varnel::Failed(result.AssignText(buffer.data(), varnel::kCodePageUtf16, static_cast<std::uint32_t>(end))))
    throw std::bad_alloc();
  converted = std::move(result);
}

ShellExtensionImpl::ShellExtensionImpl(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {}

yzo::result_t ShellExtensionImpl::Initialize() {
  return yzo::CallWithLocatorBoundary(GetLocator(), kShellFacade,
                                      [&] { TakeTaskManagerProvider(GetLocator(), kSource, kLineInit); });
}

void ShellExtensionImpl::BuildObjectList(cVector<cScanObject>& objects, const ShellExtensionItems& items,
                                         std::uint32_t line) const {
  // Only the check that the task manager can be had: the processing asks for it itself.
  static_cast<void>(GetTaskManager(kSource, line));
  YZO_CHECK_LEGACY_AT(kSource, line, objects.Reserve(static_cast<std::uint32_t>(items.size())));
  for (const ShellExtensionItem& item : items) {
    cScanObject* object = objects.Append();
    if (!object) throw std::bad_alloc();
    object->m_nKind = item.kind;
    AssignWide(object->m_sPath, item.path, line);
    // Kinds other than kConvertedPathKind get the same text in both paths, so readers of
    // m_sConvertedPath need not look at the kind.
    if (item.kind == kConvertedPathKind)
      ConvertShellPath(item.path, object->m_sConvertedPath);
    else
      AssignWide(object->m_sConvertedPath, item.path, line);
  }
}

yzo::result_t ShellExtensionImpl::StartContextScan(std::uint32_t processId, std::uint32_t clientValue,
                                                   const ShellExtensionItems& items) {
  return yzo::CallWithLocatorBoundary(GetLocator(), kShellFacade, [&] {
    cAskScanObjects request;
    cVector<cScanObject>& objects = request.m_scanObjects.m_aScanObjects;
    BuildObjectList(objects, items, kLineStartContextScan);
    return ProcessContextScan(processId, clientValue, objects);
  });
}

yzo::result_t ShellExtensionImpl::ProcessContextScan(std::uint32_t processId, std::uint32_t clientValue,
                                                     const cVector<cScanObject>& objects) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kProcessContextScan << " enter ";
  // The result is held back so that the leave line is traced after a failure too.
  const yzo::result_t r = yzo::CallWithLocatorBoundary(GetLocator(), kShellFacade, [&] {
    const VarnelObject tm = GetTaskManager(kSource, kLineScanTaskManager);
    const varnel::TaskManagerTable& ops = varnel::TaskManagerOps(tm);
    cProfile profile(kScanProfileFlags);
    YZO_CHECK_LEGACY_AT(kSource, kLineTemplateCopy,
                        profile.m_sTitle.AssignText(kContextScanSettings, varnel::kCodePageNarrow, 0));
    // The profile goes in with its title set; the settings and the name used below are read from
    // it afterwards.
    YZO_CHECK_LEGACY_AT(kSource, kLineTemplateCopy, ops.CreateProfile(tm, kScanTemplate, &profile, 1, 0));
    cSerializable* settings = profile.m_cfg.m_pCfgData.get();
    // This type check is what makes the cast to cODSSettings below valid. settings points into
    // profile, so the calls below change the profile's own record.
    YZO_CHECK_AT(kSource, kLineScanSettings, settings && settings->IsBasedOn(cODSSettings::kSerId));
    // Stored settings are preferred, and a failed read falls back to the template's defaults
    // instead of ending the scan. Either source is loaded before the objects are put in, as a
    // later load could replace the list.
    if (varnel::Failed(ops.GetProfileInfo(tm, kContextScanSettings, settings))) {
      YZO_TRACE(m_tracer, yzo::eTraceError)
          << kProcessContextScan << " Cant get settings for Scan_ContextScan, get default settings";
      cODSSettings defaults;
      YZO_CHECK_LEGACY_AT(kSource, kLineDefaultSettings,
                          ops.GetDefaultSettings(tm, kScanTemplate, kDefaultSettingsSelector, 0, &defaults));
      static_cast<void>(settings->Assign(&defaults, true, false));
    }
    // A list that cannot grow to the objects' count stays as it was.
    static_cast<void>(static_cast<cODSSettings*>(settings)->m_aScanObjects.assign(objects));
    const cCharBuff<256> name(profile.m_sName, varnel::kCodePageNarrow);
    // The settings are stored before the run request, so that the scan starts with the chosen
    // objects.
    YZO_CHECK_LEGACY_AT(kSource, kLineStoreSettings, ops.SetProfileSettings(tm, name.c_str(), settings, 0, 0));
    YZO_CHECK_LEGACY_AT(kSource, kLineRunScan, ops.SetProfileState(tm, name.c_str(), TASK_REQUEST_RUN, 0, 0, 0));
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kProcessContextScan << "ShowProgressBar pid: " << processId;
    // The progress window request carries the process id, 0 and the client value, plus the
    // profile's name to link it to this scan. If it fails, the caller gets the failure although
    // the run request has already been accepted.
    cProfileAction action;
    action.m_aIds[0] = processId;
    action.m_aIds[1] = 0;
    action.m_aIds[2] = clientValue;
    YZO_CHECK_LEGACY_AT(kSource, kLineProgressRequest, action.m_s40.Assign(profile.m_sName));
    YZO_CHECK_LEGACY_AT(kSource, kLineProgressRequest, ops.SendRequest(tm, nullptr, kProgressWindowRequest, &action));
  });
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kProcessContextScan << " leave ";
  return r;
}

yzo::result_t ShellExtensionImpl::StartFileEncryption(std::uint32_t, std::uint32_t, const ShellExtensionItems& items) {
  return yzo::CallWithLocatorBoundary(GetLocator(), kShellFacade, [&] {
    cAskEncryptedObjects request;
    cVector<cScanObject>& objects = request.m_scanObjects.m_aScanObjects;
    BuildObjectList(objects, items, kLineStartFileEncryption);
    return ProcessFileEncryption(objects);
  });
}

yzo::result_t ShellExtensionImpl::ProcessFileEncryption(const cVector<cScanObject>& objects) {
  return yzo::CallWithLocatorBoundary(GetLocator(), kShellFacade, [&] {
    yzo::types::vector_t<wide_text_t> paths;
    paths.reserve(objects.size());
    // The window gets copies of the converted paths only, in the objects' order; kinds and raw
    // paths are dropped.
    for (const cScanObject& object : objects) paths.push_back(wide_text_t(object.m_sConvertedPath.view()));
    const VarnelObject tm = GetTaskManager(kSource, kLineEncryptionTaskManager);
    cProfileEx profile;
    YZO_CHECK_RESULT_AT(kSource, kLineEncryptionProfile,
                        varnel::TaskManagerOps(tm).GetProfileInfo(tm, kFileEncryptionProfile, &profile));
    const cSerializable* settings = profile.m_cfg.m_pCfgData.get();
    // Null, type and size are tested in this order, and all must pass before ArchiveWindowOptions
    // reads the record at fixed offsets.
    YZO_CHECK_AT(kSource, kLineEncryptionSettings,
                 settings && settings->IsBasedOn(kFileEncryptionSettingsId) &&
                     settings->GetSize() >= kFileEncryptionSettingsMinSize);
    const tray::CryptoArchiveWindowOptions options = ArchiveWindowOptions(settings);
    yzo::GetInterface<IUiWarmer>(GetLocator())->WarmUp();
    const auto window = yzo::GetInterface<tray::ICryptoArchiveEvents>(GetLocator());
    YZO_CHECK_RESULT_AT(kSource, kLineEncryptionWindow, window->OnShowCreateCryptoArchiveWindow(paths, options));
  });
}

yzo::result_t ShellExtensionImpl::CheckReputation(std::uint32_t processId, const wide_text_t& path) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kCheckReputation << " enter";
  return yzo::CallWithLocatorBoundary(GetLocator(), kShellFacade, [&] {
    // provider is scoped to this call and has to outlive the last use of tm; the member taken by
    // Initialize plays no part here.
    const shared_utils::ScopedTmProvider provider(GetLocator());
    const VarnelObject tm = provider.GetTaskManager();
    cBrowseFile request;
    request.m_aIds[0] = processId;
    request.m_aIds[1] = 0;
    AssignWide(request.m_sPath, path, kLineReputationRequest);
    YZO_CHECK_LEGACY_AT(kSource, kLineReputationRequest,
                        varnel::TaskManagerOps(tm).SendRequest(tm, nullptr, kReputationRequest, &request));
    // Traced only on success, as a failed check leaves the block before this line.
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kCheckReputation << " leave";
  });
}

}  // namespace product::facade::shell_extension
