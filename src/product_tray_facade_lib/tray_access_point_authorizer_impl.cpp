#include "product_tray_facade_lib/tray_access_point_authorizer_impl.h"

#include <windows.h>

#include <string>

#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

using namespace app_core::process;

constexpr char kSource[] = "tray_access_point_authorizer_impl";
constexpr char kAuthorize[] = "[product::facade::tray::TrayAccessPointAuthorizerImpl::Authorize]: ";
constexpr char kQueryInternal[] = "QueryInterface from IProcessInformation -> IProcessInformationInternal failed.";

constexpr yzo::result_t kAllow = yzo::eOk;
constexpr yzo::result_t kBlock = yzo::eFalse;

std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xf]);
    value >>= 4;
  } while (value);
  return text;
}

void CheckResult(std::uint32_t line, yzo::result_t result, const std::string& message) {
  if (yzo::Failed(result)) yzo::ThrowCheckResultFailed(kSource, line, result, message.c_str());
}

// A call that answered success without its object fails as the interface it lacks.
template <class T>
yzo::result_t Answered(yzo::result_t result, const yzo::intrusive_ptr<T>& object) {
  return yzo::Failed(result) || object ? result : yzo::eNoInterface;
}

}  // namespace

TrayAccessPointAuthorizerImpl::TrayAccessPointAuthorizerImpl(yzo::IServiceLocator* locator)
    : m_settings(yzo::GetInterface<IProductSettingsProvider>(locator)),
      m_processManager(yzo::GetInterface<IProcessManager>(locator)),
      m_inventory(yzo::GetInterface<IProcessInventory>(locator)),
      m_tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

yzo::result_t TrayAccessPointAuthorizerImpl::Authorize(std::uint32_t accessPointId, std::uint32_t clientPid) {
  // Only the allow paths answer 0: an exception, whatever its code, blocks.
  const yzo::result_t r =
      yzo::CallWithBoundary(m_tracer.get(), kAuthorize, [&] { return Decide(accessPointId, clientPid); });
  return r == kAllow ? kAllow : kBlock;
}

ProcessInfo TrayAccessPointAuthorizerImpl::Information(IProcessInformation& process, std::uint32_t pid) const {
  ProcessInfo info;
  CheckResult(32, process.GetInformation(info),
              "GetInformation from IProcessInformation about pid: " + std::to_string(pid) + " failed.");
  return info;
}

yzo::intrusive_ptr<IProcessInformation> TrayAccessPointAuthorizerImpl::Process(std::uint32_t pid) const {
  yzo::intrusive_ptr<IProcessInformation> process;
  const yzo::result_t r = m_processManager->GetInformation(pid, reinterpret_cast<IProcessInformation**>(process.put()));
  CheckResult(28, Answered(r, process),
              "GetInformation from IProcessManager about pid: " + std::to_string(pid) + " failed.");
  return process;
}

std::uint64_t TrayAccessPointAuthorizerImpl::Flags(IProcessInformation& process) const {
  const auto internal = yzo::QueryAs<IProcessInformationInternal>(&process);
  CheckResult(195, internal ? yzo::eOk : yzo::eNoInterface, kQueryInternal);
  std::uint64_t flags = 0;
  CheckResult(198, internal->GetFlags(&flags), "GetFlags failed.");
  return flags;
}

bool TrayAccessPointAuthorizerImpl::HasValidSignature(std::uint64_t uniquePid) const {
  const std::string id = Hex(uniquePid);
  yzo::intrusive_ptr<IInventoryProcess> process;
  const yzo::result_t found = m_inventory->GetProcess(uniquePid, reinterpret_cast<IInventoryProcess**>(process.put()));
  if (found == yzo::eNotFound) {
    yzo::CheckFailedException e(kSource, 243);
    e.SetMessage(yzo::text::WidenTextRef("Process uniquePid: " + id + " not found"));
    throw e;
  }
  CheckResult(244, Answered(found, process), "GetProcess uniquePid: " + id + " failed");
  yzo::intrusive_ptr<IInventoryApplication> application;
  yzo::result_t r = process->GetHostApplication(reinterpret_cast<IInventoryApplication**>(application.put()));
  CheckResult(248, r == yzo::eFalse ? yzo::eOk : Answered(r, application),
              "GetHostApplication uniquePid: " + id + " failed");
  if (r == yzo::eFalse) {
    r = process->GetApplication(reinterpret_cast<IInventoryApplication**>(application.put()));
    CheckResult(252, Answered(r, application), "GetApplication uniquePid: " + id + " failed");
  }
  yzo::intrusive_ptr<IInventoryModule> module;
  CheckResult(258,
              Answered(application->GetExecutableModule(reinterpret_cast<IInventoryModule**>(module.put())), module),
              "GetExecutableModule uniquePid: " + id + " failed");
  SignatureInfo signature;
  CheckResult(264, module->GetSignature(signature), "GetSignature uniquePid: " + id + " failed");
  return (signature.flags & kValidSignatureFlag) != 0;
}

yzo::result_t TrayAccessPointAuthorizerImpl::Decide(std::uint32_t accessPointId, std::uint32_t clientPid) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "accessPointId: " << Hex(accessPointId)
                                       << ", pid: " << clientPid;
  if (accessPointId != app_core::service_manager::kTrayAccessPointId) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "invalid access point: " << Hex(accessPointId) << ". Block!";
    return kBlock;
  }
  bool selfProtection = true;
  CheckResult(187, m_settings->IsSelfProtectionEnabled(&selfProtection), "IsSelfProtectionEnabled failed.");
  if (!selfProtection) {
    YZO_TRACE(m_tracer, yzo::eTraceWarning)
        << kAuthorize << "Self Defence is disabled, remote connection for pid: " << clientPid << " allowed";
    return kAllow;
  }
  if (::GetSystemMetrics(SM_CLEANBOOT) != 0) {
    YZO_TRACE(m_tracer, yzo::eTraceWarning)
        << kAuthorize << "OS started in safe mode, remote connection for pid: " << clientPid << " allowed";
    return kAllow;
  }

  const auto client = Process(clientPid);
  const ProcessInfo clientInfo = Information(*client, clientPid);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "Client pid: " << clientPid
                                       << " -> uniquePid: " << Hex(clientInfo.uniquePid);
  if ((Flags(*client) & (kAutoProtectedFlag | kClientFlag37)) == 0) {
    YZO_TRACE(m_tracer, yzo::eTraceError) << kAuthorize << Hex(clientInfo.uniquePid) << ". Block.";
    return kBlock;
  }
  if (!HasValidSignature(clientInfo.uniquePid)) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kAuthorize << "Client signature is not valid. unique pid: " << Hex(clientInfo.uniquePid) << ". Block.";
    return kBlock;
  }

  const std::uint32_t ownPid = ::GetCurrentProcessId();
  const ProcessInfo ownInfo = Information(*Process(ownPid), ownPid);
  if (clientInfo.parentUniquePid == ownInfo.uniquePid) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "process : " << clientPid << " started by product.";
    return kAllow;
  }

  yzo::intrusive_ptr<IProcessInformation> parent;
  const yzo::result_t found = m_processManager->GetInformation(clientInfo.parentUniquePid,
                                                               reinterpret_cast<IProcessInformation**>(parent.put()));
  if (found == yzo::eNotFound) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kAuthorize << "parent process not found. unique pid: " << Hex(clientInfo.parentUniquePid) << ". Block.";
    return kBlock;
  }
  CheckResult(153, Answered(found, parent), "GetInformation from IProcessManager about parent failed.");
  if ((Flags(*parent) & (kAutoProtectedFlag | kAuthorizedForDriverFlag)) == 0) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kAuthorize
        << "parent process is not AutoProtected or AutorizedForDriver. unique pid: " << Hex(clientInfo.parentUniquePid)
        << ". Block.";
    return kBlock;
  }
  const auto internal = yzo::QueryAs<IProcessInformationInternal>(parent.get());
  CheckResult(206, internal ? yzo::eOk : yzo::eNoInterface, kQueryInternal);
  std::uint32_t counters = 0;
  CheckResult(209, internal->GetCounterFlags(&counters), "GetCounterFlags failed.");
  if ((counters & kTrustedCounterFlag) != 0) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "process : " << clientPid << " trusted. Allow!";
    return kAllow;
  }
  YZO_TRACE(m_tracer, yzo::eTraceError) << kAuthorize << Hex(clientInfo.parentUniquePid) << ". Block.";
  return kBlock;
}

}  // namespace product::facade::tray
