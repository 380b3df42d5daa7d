/*
 * Answers process queries from an in-memory map keyed by unique pid. A lookup copies the entry
 * into a new object, and inventory objects go on to make further ones: a process yields an
 * application, the application a module, and the module the signature. These objects answer from
 * their own copies, so later changes to the table do not reach objects already handed out. They
 * still hold a reference to the table, because its failure points decide whether their calls
 * succeed.
 */
#include "host/product/process_table.h"

#include <windows.h>

namespace refhost {
namespace {

using namespace app_core::process;
using Op = ProcessTable::Operation;

// Exposes one entry through two interfaces of a single object. The table is used only for its
// failure points here, so the object keeps answering after its process has been removed from the
// table.
class ProcessObject final : public HostObject<IProcessInformation, IProcessInformationInternal> {
 public:
  ProcessObject(Ref<ProcessTable> table, ProcessEntry entry) : m_table(std::move(table)), m_entry(entry) {}
  yzo::result_t GetInformation(ProcessInfo& info) override {
    if (const yzo::result_t code = m_table->failures()[Op::kProcessInformation].Check()) return code;
    info.pid = m_entry.pid;
    info.uniquePid = m_entry.uniquePid;
    info.parentUniquePid = m_entry.parentUniquePid;
    // The path is the same for each process, as ProcessEntry has no field for one.
    info.imagePath = u"C:\\Program Files\\Product\\client.exe";
    return yzo::eOk;
  }
  yzo::result_t GetFlags(std::uint64_t* flags) override {
    if (!flags) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_table->failures()[Op::kFlags].Check()) return code;
    *flags = m_entry.flags;
    return yzo::eOk;
  }
  yzo::result_t GetCounterFlags(std::uint32_t* flags) override {
    if (!flags) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_table->failures()[Op::kCounterFlags].Check()) return code;
    *flags = m_entry.counterFlags;
    return yzo::eOk;
  }

 private:
  ~ProcessObject() override = default;
  // Keeps the table alive as long as this object exists, since the getters reach into it on each
  // call.
  Ref<ProcessTable> m_table;
  ProcessEntry m_entry;
};

// Last link of the inventory chain. Its flags come from ProcessEntry::signatureFlags by way of
// ApplicationObject.
class ModuleObject final : public HostObject<IInventoryModule> {
 public:
  ModuleObject(Ref<ProcessTable> table, std::uint32_t signatureFlags)
      : m_table(std::move(table)), m_flags(signatureFlags) {}
  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved2() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t GetSignature(SignatureInfo& signature) override {
    if (const yzo::result_t code = m_table->failures()[Op::kGetSignature].Check()) return code;
    // Only the flags vary with the entry: a process added with signatureFlags 0 reports 0 here and
    // still gets the fixed signer below.
    signature.flags = m_flags;
    signature.signer = u"VelmoraLab";
    return yzo::eOk;
  }

 private:
  ~ModuleObject() override = default;
  Ref<ProcessTable> m_table;
  std::uint32_t m_flags;
};

// Serves as both the application and the host application of a process; InventoryProcess builds it
// with the same flags for either.
class ApplicationObject final : public HostObject<IInventoryApplication> {
 public:
  ApplicationObject(Ref<ProcessTable> table, std::uint32_t signatureFlags)
      : m_table(std::move(table)), m_flags(signatureFlags) {}
  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  yzo::result_t GetExecutableModule(IInventoryModule** module) override {
    if (!module) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_table->failures()[Op::kGetExecutableModule].Check()) return code;
    *module = Make<ModuleObject>(m_table, m_flags).detach();
    return yzo::eOk;
  }

 private:
  ~ApplicationObject() override = default;
  Ref<ProcessTable> m_table;
  std::uint32_t m_flags;
};

class InventoryProcess final : public HostObject<IInventoryProcess> {
 public:
  InventoryProcess(Ref<ProcessTable> table, ProcessEntry entry) : m_table(std::move(table)), m_entry(entry) {}
  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved2() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t GetApplication(IInventoryApplication** application) override {
    if (!application) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_table->failures()[Op::kGetApplication].Check()) return code;
    *application = Make<ApplicationObject>(m_table, m_entry.signatureFlags).detach();
    return yzo::eOk;
  }
  yzo::result_t GetHostApplication(IInventoryApplication** application) override {
    if (!application) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_table->failures()[Op::kGetHostApplication].Check()) return code;
    // A process without a host application answers eFalse and leaves *application untouched, so a
    // caller has to tell this code from eOk before using the pointer.
    if (!m_entry.hostApplication) return yzo::eFalse;
    *application = Make<ApplicationObject>(m_table, m_entry.signatureFlags).detach();
    return yzo::eOk;
  }

 private:
  ~InventoryProcess() override = default;
  Ref<ProcessTable> m_table;
  ProcessEntry m_entry;
};

}  // namespace

ProcessTable::ProcessTable() {
  // Fields not set here keep their defaults: parent 0, no counter flags, the valid signature flag
  // and no host application.
  ProcessEntry own;
  own.pid = ::GetCurrentProcessId();
  own.uniquePid = kOwnUniquePid;
  own.flags = kAutoProtectedFlag;
  Add(own);
}

void ProcessTable::Add(const ProcessEntry& entry) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // An entry with a unique pid already listed replaces the old one, so adding one with 0x1000
  // overwrites the host's own. Two entries may share a plain pid.
  m_processes[entry.uniquePid] = entry;
}

void ProcessTable::Remove(std::uint64_t uniquePid) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_processes.erase(uniquePid);
}

// Returns a copy rather than a pointer into the map, so the result stays usable once the lock is
// gone, even if Remove runs next.
std::optional<ProcessEntry> ProcessTable::Find(std::uint64_t uniquePid) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_processes.find(uniquePid);
  if (it == m_processes.end()) return std::nullopt;
  return it->second;
}

// Common end of both GetInformation overloads, which have already checked the out pointer. An
// empty entry becomes eNotFound with nothing written; otherwise detach() gives up the new object's
// reference and the caller has to release it.
yzo::result_t ProcessTable::Hand(const std::optional<ProcessEntry>& entry, IProcessInformation** information) {
  if (!entry) return yzo::eNotFound;
  *information = Make<ProcessObject>(Ref<ProcessTable>(this), *entry).detach();
  return yzo::eOk;
}

yzo::result_t ProcessTable::GetInformation(std::uint32_t pid, IProcessInformation** information) {
  if (!information) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Op::kGetInformationByPid].Check()) return code;
  std::optional<ProcessEntry> found;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The map is not keyed by pid, so the whole of it is walked and the last match in unique pid
    // order wins: if 0x1000 and 0x2000 both have pid 42, the entry of 0x2000 is returned.
    for (const auto& [id, entry] : m_processes)
      if (entry.pid == pid) found = entry;
  }
  return Hand(found, information);
}

yzo::result_t ProcessTable::GetInformation(const std::uint64_t& uniquePid, IProcessInformation** information) {
  if (!information) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Op::kGetInformationByUniquePid].Check()) return code;
  return Hand(Find(uniquePid), information);
}

yzo::result_t ProcessTable::GetProcess(std::uint64_t uniquePid, IInventoryProcess** process) {
  if (!process) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Op::kGetProcess].Check()) return code;
  const auto entry = Find(uniquePid);
  if (!entry) return yzo::eNotFound;
  *process = Make<InventoryProcess>(Ref<ProcessTable>(this), *entry).detach();
  return yzo::eOk;
}

}  // namespace refhost
