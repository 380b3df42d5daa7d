// A small module for the black-box tests: it carries the runtime's worker threads, the registry
// monitor and the session look-up as ovalune.dll does, behind the two module exports (so that the
// reference host loads it like the DLL) and a few probes of its own.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "contracts/module_exports.h"
#include "host/framework/guarded_memory.h"
#include "product_tray_facade_lib/session_info_utils.h"
#include "tovzel_common/registry_monitor/registry_monitor_impl.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/object.h"
#include "yzo/thread.h"

#define PROBE_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr char kSource[] = "probe_module";

// Signals started, then waits for proceed.
class HeldWork final : public yzo::SimpleObjectBase<yzo::IRunnable> {
 public:
  HeldWork(HANDLE started, HANDLE proceed) noexcept : m_started(started), m_proceed(proceed) {}
  yzo::result_t Run() override {
    ::SetEvent(m_started);
    ::WaitForSingleObject(m_proceed, INFINITE);
    return yzo::eOk;
  }

 private:
  HANDLE m_started;
  HANDLE m_proceed;
};

// A small object of the module, on the process heap as every object of the runtime.
class Probe final : public yzo::SimpleObjectBase<yzo::IRunnable> {
 public:
  yzo::result_t Run() override { return yzo::eOk; }

 private:
  std::uint32_t m_data[3] = {};
};

// The byte is written through a pointer that the compiler cannot follow, as a store it may not
// drop before the block is freed.
void WriteAt(void* block, std::size_t offset) noexcept {
  volatile unsigned char* volatile bytes = static_cast<unsigned char*>(block);
  bytes[offset] = 0x5a;
}

}  // namespace

// Installs reporter for the damaged blocks of this module (null: the default, which ends the
// process) and answers the one installed before.
PROBE_EXPORT refhost::memory::DamageReporter ProbeSetDamageReporter(refhost::memory::DamageReporter reporter) {
  return refhost::memory::SetDamageReporter(reporter);
}

// Writes one byte past a module object and releases it: a process-heap object, or (objectOnHeap
// false) a block of the module's operator new.
PROBE_EXPORT void ProbeWritePastAnObject(bool objectOnHeap) {
  if (objectOnHeap) {
    const yzo::intrusive_ptr<Probe> probe = yzo::MakeSimpleObject<Probe>();
    WriteAt(probe.get(), sizeof(Probe));
  } else {
    auto* words = new std::uint32_t[3];
    WriteAt(words, 3 * sizeof(std::uint32_t));
    delete[] words;
  }
}

PROBE_EXPORT yzo::result_t yzoGetObjectFactory(yzo::IServiceLocator*, yzo::clsid_t, yzo::IObjectFactory** out) {
  if (!out) return yzo::eInvalidArgument;
  *out = nullptr;
  return yzo::eNotImplemented;
}

PROBE_EXPORT yzo::result_t yzoCanUnloadModule() { return g_moduleLockCount.load() == 0 ? yzo::eOk : yzo::eFalse; }

// The session of the client whose call the current thread serves (SessionInfoUtils).
PROBE_EXPORT yzo::result_t ProbeClientSessionId(std::uint32_t* session) {
  return yzo::CallWithBoundary(nullptr, "",
                               [&] { *session = product::facade::tray::SessionInfoUtils::GetClientSessionId(); });
}

// Starts a worker of the module that signals started and waits for proceed; *thread is its handle.
PROBE_EXPORT yzo::result_t ProbeStartWorker(HANDLE started, HANDLE proceed, HANDLE* thread) {
  return yzo::CallWithBoundary(nullptr, "", [&] {
    yzo::unique_handle handle;
    const yzo::result_t r = yzo::StartModuleThread(yzo::MakeSimpleObject<HeldWork>(started, proceed).get(), handle);
    *thread = handle.release();
    return r;
  });
}

// A registry monitor watching the values of path whose first callback releases the monitor's
// only reference, signals entered and waits for proceed.
PROBE_EXPORT yzo::result_t ProbeMonitorReleasedInItsCallback(yzo::IServiceLocator* locator, const char* path,
                                                             HANDLE entered, HANDLE proceed) {
  return yzo::CallWithBoundary(nullptr, "", [&] {
    const auto objectFactory =
        yzo::intrusive_ptr<yzo::IObjectFactory>::attach(registry_monitor::RegistryMonitorFactory::Create());
    yzo::intrusive_ptr<registry_monitor::IRegistryMonitorFactory> factory;
    YZO_CHECK_RESULT(
        objectFactory->CreateInstance(locator, registry_monitor::IRegistryMonitorFactory::iid, factory.put_void()));
    // The callback owns the monitor's only reference once the observer is added.
    auto monitor = std::make_unique<yzo::intrusive_ptr<registry_monitor::IRegistryMonitor>>();
    YZO_CHECK_RESULT(
        factory->CreateRegistryMonitor(monitor->put()));
    registry_monitor::ObserverSettings settings;
    settings.path = path;
    settings.flags = registry_monitor::kWatchValueChanges;
    settings.openExisting = true;
    settings.callback = [held = monitor.get(), entered, proceed] {
      delete held;
      ::SetEvent(entered);
      ::WaitForSingleObject(proceed, INFINITE);
    };
    YZO_CHECK_RESULT((*monitor)->AddObserver(settings, nullptr));
    static_cast<void>(monitor.release());
  });
}
