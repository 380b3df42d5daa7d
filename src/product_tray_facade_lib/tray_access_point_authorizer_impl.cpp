/*
 * Folds every outcome of an access check on a client pid into admit or block. Authorize runs
 * Decide inside an exception boundary; Decide goes through the access point id, the self-defence
 * setting and the boot mode, then looks at the client and last at its parent, and the first test
 * that settles the answer ends it. Process, Information, Flags and HasValidSignature fetch the
 * facts and throw when a service fails, so Decide can use what they return without testing it. No
 * state is kept between calls besides the services taken in the constructor.
 */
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

// Both values are success codes, so a caller has to compare with kAllow: a test for failure alone
// would not notice a block.
constexpr yzo::result_t kAllow = yzo::eOk;
constexpr yzo::result_t kBlock = yzo::eFalse;

// A call that answered success without its object fails as the interface it lacks.
template <class T>
yzo::result_t Answered(yzo::result_t result, const yzo::intrusive_ptr<T>& object) {
  // The condition groups as (failed or object present). A success with a null pointer turns into
  // eNoInterface, while eNotFound with a null pointer stays eNotFound, which keeps the real cause
  // in the exception.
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
  // A failed check reaches this line as an error code made by the boundary; folding everything
  // except 0 into 1 keeps such codes from the caller.
  return r == kAllow ? kAllow : kBlock;
}

ProcessInfo TrayAccessPointAuthorizerImpl::Information(IProcessInformation& process, std::uint32_t pid) const {
  ProcessInfo info;
  YZO_CHECK_RESULT_MSG_AT(kSource, 32, process.GetInformation(info),
                          "GetInformation from IProcessInformation about pid: " + std::to_string(pid) + " failed.");
  return info;
}

// Looks up by plain pid and throws when there is no such process. Decide asks for the parent
// without this helper, because there a missing process is an ordinary block with its own trace
// line.
yzo::intrusive_ptr<IProcessInformation> TrayAccessPointAuthorizerImpl::Process(std::uint32_t pid) const {
  yzo::intrusive_ptr<IProcessInformation> process;
  const yzo::result_t r = m_processManager->GetInformation(pid, process.put());
  YZO_CHECK_RESULT_MSG_AT(kSource, 28, Answered(r, process),
                          "GetInformation from IProcessManager about pid: " + std::to_string(pid) + " failed.");
  return process;
}

std::uint64_t TrayAccessPointAuthorizerImpl::Flags(IProcessInformation& process) const {
  const auto internal = yzo::QueryAs<IProcessInformationInternal>(&process);
  YZO_CHECK_RESULT_MSG_AT(kSource, 195, internal ? yzo::eOk : yzo::eNoInterface, kQueryInternal);
  std::uint64_t flags = 0;
  YZO_CHECK_RESULT_MSG_AT(kSource, 198, internal->GetFlags(&flags), "GetFlags failed.");
  return flags;
}

// Walks the inventory from process to application to executable module to signature. A break in
// the chain throws, so false means only that a signature record was read and lacks the valid bit.
bool TrayAccessPointAuthorizerImpl::HasValidSignature(std::uint64_t uniquePid) const {
  const std::string id = ToHexString(uniquePid);
  yzo::intrusive_ptr<IInventoryProcess> process;
  const yzo::result_t found = m_inventory->GetProcess(uniquePid, process.put());
  if (found == yzo::eNotFound) {
    yzo::CheckFailedException e(kSource, 243);
    e.SetMessage(yzo::text::WidenTextRef("Process uniquePid: " + id + " not found"));
    throw e;
  }
  YZO_CHECK_RESULT_MSG_AT(kSource, 244, Answered(found, process), "GetProcess uniquePid: " + id + " failed");
  yzo::intrusive_ptr<IInventoryApplication> application;
  yzo::result_t r = process->GetHostApplication(application.put());
  // eFalse here means the process has no host application, so the empty pointer is expected and
  // must not go through Answered, which would make it eNoInterface. r keeps eFalse to select the
  // fallback below.
  YZO_CHECK_RESULT_MSG_AT(kSource, 248, r == yzo::eFalse ? yzo::eOk : Answered(r, application),
                          "GetHostApplication uniquePid: " + id + " failed");
  if (r == yzo::eFalse) {
    // Without a host, the process's own application is the one whose module is examined.
    r = process->GetApplication(application.put());
    YZO_CHECK_RESULT_MSG_AT(kSource, 252, Answered(r, application), "GetApplication uniquePid: " + id + " failed");
  }
  yzo::intrusive_ptr<IInventoryModule> module;
  // Both ways here passed Answered, so application is not null.
  YZO_CHECK_RESULT_MSG_AT(kSource, 258, Answered(application->GetExecutableModule(module.put()), module),
                          "GetExecutableModule uniquePid: " + id + " failed");
  SignatureInfo signature;
  YZO_CHECK_RESULT_MSG_AT(kSource, 264, module->GetSignature(signature), "GetSignature uniquePid: " + id + " failed");
  return (signature.flags & kValidSignatureFlag) != 0;
}

yzo::result_t TrayAccessPointAuthorizerImpl::Decide(std::uint32_t accessPointId, std::uint32_t clientPid) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "accessPointId: " << ToHexString(accessPointId)
                                       << ", pid: " << clientPid;
  if (accessPointId != app_core::service_manager::kTrayAccessPointId) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "invalid access point: " << ToHexString(accessPointId)
                                         << ". Block!";
    return kBlock;
  }
  // Starts as true so that a provider that answers success without writing the value leaves the
  // checks on.
  bool selfProtection = true;
  YZO_CHECK_RESULT_MSG_AT(kSource, 187, m_settings->IsSelfProtectionEnabled(&selfProtection),
                          "IsSelfProtectionEnabled failed.");
  if (!selfProtection) {
    YZO_TRACE(m_tracer, yzo::eTraceWarning)
        << kAuthorize << "Self Defence is disabled, remote connection for pid: " << clientPid << " allowed";
    return kAllow;
  }
  // Windows gives 0 for a normal boot, 1 for safe mode and 2 for safe mode with networking, so
  // both safe modes are admitted.
  if (::GetSystemMetrics(SM_CLEANBOOT) != 0) {
    YZO_TRACE(m_tracer, yzo::eTraceWarning)
        << kAuthorize << "OS started in safe mode, remote connection for pid: " << clientPid << " allowed";
    return kAllow;
  }

  const auto client = Process(clientPid);
  const ProcessInfo clientInfo = Information(*client, clientPid);
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "Client pid: " << clientPid
                                       << " -> uniquePid: " << ToHexString(clientInfo.uniquePid);
  // Either flag is enough; the client is blocked only when both bits are clear.
  if ((Flags(*client) & (kAutoProtectedFlag | kClientFlag37)) == 0) {
    YZO_TRACE(m_tracer, yzo::eTraceError) << kAuthorize << ToHexString(clientInfo.uniquePid) << ". Block.";
    return kBlock;
  }
  if (!HasValidSignature(clientInfo.uniquePid)) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kAuthorize << "Client signature is not valid. unique pid: " << ToHexString(clientInfo.uniquePid)
        << ". Block.";
    return kBlock;
  }

  const std::uint32_t ownPid = ::GetCurrentProcessId();
  // The product's own record comes from the same manager as the client's, which makes the two
  // unique ids comparable. A direct child is admitted here, before its parent's flags are looked
  // at.
  const ProcessInfo ownInfo = Information(*Process(ownPid), ownPid);
  if (clientInfo.parentUniquePid == ownInfo.uniquePid) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "process : " << clientPid << " started by product.";
    return kAllow;
  }

  yzo::intrusive_ptr<IProcessInformation> parent;
  // The parent is searched by unique pid. It may have exited since it started the client, and
  // without it nothing vouches for the client.
  const yzo::result_t found = m_processManager->GetInformation(clientInfo.parentUniquePid, parent.put());
  if (found == yzo::eNotFound) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kAuthorize << "parent process not found. unique pid: " << ToHexString(clientInfo.parentUniquePid)
        << ". Block.";
    return kBlock;
  }
  YZO_CHECK_RESULT_MSG_AT(kSource, 153, Answered(found, parent),
                          "GetInformation from IProcessManager about parent failed.");
  // The parent's mask differs from the client's: kAuthorizedForDriverFlag takes the place of
  // kClientFlag37. Passing it does not admit yet, since the counter flag below is needed too.
  if ((Flags(*parent) & (kAutoProtectedFlag | kAuthorizedForDriverFlag)) == 0) {
    YZO_TRACE(m_tracer, yzo::eTraceError)
        << kAuthorize << "parent process is not AutoProtected or AutorizedForDriver. unique pid: "
        << ToHexString(clientInfo.parentUniquePid) << ". Block.";
    return kBlock;
  }
  const auto internal = yzo::QueryAs<IProcessInformationInternal>(parent.get());
  YZO_CHECK_RESULT_MSG_AT(kSource, 206, internal ? yzo::eOk : yzo::eNoInterface, kQueryInternal);
  std::uint32_t counters = 0;
  YZO_CHECK_RESULT_MSG_AT(kSource, 209, internal->GetCounterFlags(&counters), "GetCounterFlags failed.");
  if ((counters & kTrustedCounterFlag) != 0) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kAuthorize << "process : " << clientPid << " trusted. Allow!";
    return kAllow;
  }
  YZO_TRACE(m_tracer, yzo::eTraceError) << kAuthorize << ToHexString(clientInfo.parentUniquePid) << ". Block.";
  return kBlock;
}

}  // namespace product::facade::tray
