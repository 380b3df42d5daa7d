#pragma once
// The host's process manager (0x476789db) and process inventory (0x5553fb2b) over one table of
// processes a test describes: pids, unique ids, parents, process and counter flags, signatures
// and whether a process runs inside a host application. Every operation can fail.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "contracts/process_services.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint64_t uniquePid = 0;
  std::uint64_t parentUniquePid = 0;
  std::uint64_t flags = 0;
  std::uint32_t counterFlags = 0;
  std::uint32_t signatureFlags = app_core::process::kValidSignatureFlag;
  bool hostApplication = false;  // the signature is asked of the host application then
};

class ProcessTable final : public HostObject<app_core::process::IProcessManager, app_core::process::IProcessInventory> {
 public:
  enum class Operation {
    kGetInformationByPid,
    kGetInformationByUniquePid,
    kProcessInformation,
    kFlags,
    kCounterFlags,
    kGetProcess,
    kGetApplication,
    kGetHostApplication,
    kGetExecutableModule,
    kGetSignature,
  };

  // The host's own process is listed from the start (unique id kOwnUniquePid).
  ProcessTable();
  static constexpr std::uint64_t kOwnUniquePid = 0x1000;

  void Add(const ProcessEntry& entry);
  void Remove(std::uint64_t uniquePid);
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  yzo::result_t GetInformation(std::uint32_t pid, app_core::process::IProcessInformation** information) override;
  yzo::result_t GetInformation(const std::uint64_t& uniquePid,
                               app_core::process::IProcessInformation** information) override;
  yzo::result_t GetProcess(std::uint64_t uniquePid, app_core::process::IInventoryProcess** process) override;

  // For the table's objects.
  std::optional<ProcessEntry> Find(std::uint64_t uniquePid) const;

 private:
  ~ProcessTable() override = default;
  yzo::result_t Hand(const std::optional<ProcessEntry>& entry, app_core::process::IProcessInformation** information);

  mutable std::mutex m_mutex;
  std::map<std::uint64_t, ProcessEntry> m_processes;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
