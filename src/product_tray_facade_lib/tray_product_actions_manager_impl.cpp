/*
 * Carries out the tray's commands by handing them to the GUI launcher, the legacy task manager or
 * the settings service. Each command runs its body through Command, which traces the call and
 * turns a thrown failure into the returned code, so the bodies check every step by throwing.
 * Commands that switch a setting on read the whole record, change one field and write the record
 * back. StartZelGUI depends on its thread: it has to run while that thread serves an RPC call,
 * since it asks the RPC runtime who the caller is.
 */
#include "product_tray_facade_lib/tray_product_actions_manager_impl.h"

#include <windows.h>
#include <rpc.h>
#include <rpcasync.h>

#include <string>

#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/anyptr_helpers.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

constexpr char kSource[] = "tray_product_actions_manager_impl";
constexpr char kConstructor[] =
    "[product::facade::tray::TrayProductActionsManagerImpl::TrayProductActionsManagerImpl]: ";
constexpr char kStartZelGui[] = "[product::facade::tray::TrayProductActionsManagerImpl::StartZelGUI]: ";
constexpr char kExitProduct[] = "[product::facade::tray::TrayProductActionsManagerImpl::ExitProduct]: ";
constexpr char kRestartOs[] = "[product::facade::tray::TrayProductActionsManagerImpl::RestartOS]: ";
constexpr char kChangeProfilesState[] = "[product::facade::tray::TrayProductActionsManagerImpl::ChangeProfilesState]: ";
constexpr char kTurnOnSelfDefense[] = "[product::facade::tray::TrayProductActionsManagerImpl::TurnOnSelfDefense]: ";
constexpr char kTurnOnStartup[] = "[product::facade::tray::TrayProductActionsManagerImpl::TurnOnStartup]: ";
constexpr char kTurnOnAutoUpdates[] = "[product::facade::tray::TrayProductActionsManagerImpl::TurnOnAutoUpdates]: ";
constexpr char kTurnOnProtection[] = "[product::facade::tray::TrayProductActionsManagerImpl::TurnOnProtection]: ";

constexpr unsigned long kQueryClientPid = 0x10;  // RPC_QUERY_CLIENT_PID
constexpr std::uint32_t kExitCode = 4;
constexpr std::uint32_t kRestartMessages = 0xb37f57b2;
constexpr std::uint32_t kMsgRestartOs = 0xe02c5595;
constexpr std::uint32_t kUpdateSectionTypeId = 0x5fdce2e7;
constexpr char kProtectionProfile[] = "Protection";

// The level-700 line with which every command starts, then its body inside the boundary.
template <class F>
yzo::result_t Command(yzo::ITracer* tracer, const char* context, F&& body) noexcept {
  YZO_TRACE(tracer, yzo::eTraceInfo) << context << " called";
  // The body reports failure only by throwing; returning normally means eOk. The boundary keeps
  // such an exception from reaching the noexcept edge, where it would end the process.
  return yzo::CallWithBoundary(tracer, context, [&] {
    body();
    return yzo::eOk;
  });
}

// "<type id in lower-case hex>@<section>@<name>": the key under which the service keeps a section.
std::string SectionKey(const SettingsSectionInfo& info) {
  std::string key = ToHexString(info.typeId);
  key.append("@").append(info.section.view()).append("@").append(info.name.view());
  return key;
}

}  // namespace

// The tracer has to be in place before the first trace line. The provider is needed only to get
// the task manager, so it is not kept as a member.
TrayProductActionsManagerImpl::TrayProductActionsManagerImpl(yzo::IServiceLocator* locator) {
  const auto provider = yzo::GetInterface<IVarnelTaskManagerProvider>(locator);
  m_settings = yzo::GetInterface<IProductSettingsService>(locator);
  m_guiLauncher = yzo::GetInterface<IGuiLauncher>(locator);
  m_tracer = yzo::GetInterface<yzo::ITracer>(locator);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor << " called";
  YZO_CHECK_RESULT_AT(kSource, 104, provider->GetTaskManager(&m_taskManager));
  // A success without a pointer fails the construction, which lets the commands use m_taskManager
  // without testing it.
  YZO_CHECK_AT(kSource, 104, m_taskManager != nullptr);
}

yzo::result_t TrayProductActionsManagerImpl::StartZelGUI() {
  return Command(m_tracer.get(), kStartZelGui, [&] {
    RPC_CALL_ATTRIBUTES_V2_A callAttrs{};
    // The runtime reads Version to learn the structure's layout and Flags to learn which optional
    // fields to fill, so both are set before the call. The null binding below stands for the call
    // being served on this thread.
    callAttrs.Version = 2;
    callAttrs.Flags = kQueryClientPid;
    YZO_CHECK_STATUS_AT(kSource, 64, ::RpcServerInqCallAttributesA(nullptr, &callAttrs),
                        "RpcServerInqCallAttributesA(0, &callAttrs)");
    // ClientPID has a handle's type but carries the process id as a number: it is converted, not
    // opened or closed.
    const auto clientPid = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(callAttrs.ClientPID));
    DWORD clientSessionId = 0;
    // The window must appear where the caller is, not in this process's session: with this code in
    // session 0 and the client in session 2, StartGui gets 2.
    YZO_CHECK_WIN32_AT(kSource, 117, ::ProcessIdToSessionId(clientPid, &clientSessionId),
                       "::ProcessIdToSessionId(boost::lexical_cast<DWORD>(GetInitiatorPid()), &clientSessionId)");
    const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> noArguments;
    YZO_CHECK_RESULT_AT(kSource, 118, m_guiLauncher->StartGui(clientSessionId, noArguments));
  });
}

yzo::result_t TrayProductActionsManagerImpl::ExitProduct() {
  return Command(m_tracer.get(), kExitProduct, [&] {
    // The legacy interface is a table of functions, so the task manager is passed twice: to find
    // the table, then as the object to act on.
    YZO_CHECK_LEGACY_AT(kSource, 151, varnel::TaskManagerOps(m_taskManager).Exit(m_taskManager, kExitCode));
  });
}

yzo::result_t TrayProductActionsManagerImpl::RestartOS() {
  return Command(m_tracer.get(), kRestartOs, [&] {
    // The receiver of the message in the legacy runtime restarts the system.
    YZO_CHECK_LEGACY_AT(
        kSource, 165,
        varnel::CommonOps(m_taskManager)
            .sysSendMsg(varnel::Common(m_taskManager), kRestartMessages, kMsgRestartOs, nullptr, nullptr, 0));
  });
}

// The request goes unchanged to each profile in list order; an empty list succeeds without a call.
yzo::result_t TrayProductActionsManagerImpl::ChangeProfilesState(
    const yzo::types::vector_t<yzo::types::basic_string_t<char>>& profiles, std::uint32_t request) {
  return Command(m_tracer.get(), kChangeProfilesState, [&] {
    // The profiles before a failing one keep their new state; those after it are not asked.
    for (const auto& name : profiles)
      YZO_CHECK_LEGACY_AT(
          kSource, 137,
          varnel::TaskManagerOps(m_taskManager).SetProfileState(m_taskManager, name.c_str(), request, 0, 0, 0));
  });
}

// The pointer to member picks the one byte to set, which lets self-defence and startup share this
// read, change and write sequence.
void TrayProductActionsManagerImpl::TurnOnApplicationFlag(std::uint8_t ApplicationSettings::*flag) const {
  yzo::anyptr record;
  YZO_CHECK_RESULT_AT(kSource, 75, m_settings->GetSettings(ApplicationSettings::kTypeId, record, 0));
  // The cast refers into the record, so the assignment alters the very object passed to
  // SetSettings; the other fields go back as they were read.
  yzo::anyptr_cast<ApplicationSettings>(record).*flag = 1;
  YZO_CHECK_RESULT_AT(kSource, 77, m_settings->SetSettings(record, 0));
}

yzo::result_t TrayProductActionsManagerImpl::TurnOnSelfDefense() {
  return Command(m_tracer.get(), kTurnOnSelfDefense, [&] { TurnOnApplicationFlag(&ApplicationSettings::selfDefence); });
}

yzo::result_t TrayProductActionsManagerImpl::TurnOnStartup() {
  return Command(m_tracer.get(), kTurnOnStartup, [&] { TurnOnApplicationFlag(&ApplicationSettings::startWithSystem); });
}

yzo::result_t TrayProductActionsManagerImpl::TurnOnAutoUpdates() {
  return Command(m_tracer.get(), kTurnOnAutoUpdates, [&] {
    yzo::types::vector_t<SettingsSectionInfo> sections;
    YZO_CHECK_RESULT_AT(kSource, 44, m_settings->GetSections(sections, 0));
    const SettingsSectionInfo* update = nullptr;
    for (const auto& section : sections) {
      // The section is found by type, as its names are not known beforehand. The first match wins,
      // and later sections of that type stay as they are.
      if (section.typeId == kUpdateSectionTypeId) {
        update = &section;
        break;
      }
    }
    // Thrown before anything is written; the command then answers with a failure.
    if (!update) throw yzo::ResultCodeException(kSource, 47, yzo::eNotFound);
    const std::string key = SectionKey(*update);
    // One key serves both the read and the write, so the changed record returns to the section it
    // came from. The pointer into the list is not needed after this.
    const yzo::types::basic_string_t<char> sectionKey(key);
    yzo::anyptr record;
    YZO_CHECK_RESULT_AT(kSource, 87, m_settings->GetSectionSettings(sectionKey, record));
    yzo::anyptr_cast<UpdateSettings>(record).mode = UpdateSettings::kAutomatic;
    YZO_CHECK_RESULT_AT(kSource, 89, m_settings->SetSectionSettings(sectionKey, record));
  });
}

yzo::result_t TrayProductActionsManagerImpl::TurnOnProtection() {
  return Command(m_tracer.get(), kTurnOnProtection, [&] {
    const auto& ops = varnel::TaskManagerOps(m_taskManager);
    // Enabling comes first, and if it fails the run request is not sent. If the run request fails,
    // the profile stays enabled, as nothing here undoes the first step.
    YZO_CHECK_LEGACY_AT(kSource, 233, ops.EnableProfile(m_taskManager, kProtectionProfile, 1, 1, 0));
    YZO_CHECK_LEGACY_AT(kSource, 234,
                        ops.SetProfileState(m_taskManager, kProtectionProfile, TASK_REQUEST_RUN, 0, 0, 0));
  });
}

}  // namespace product::facade::tray
