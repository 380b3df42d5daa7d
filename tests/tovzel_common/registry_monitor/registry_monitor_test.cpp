/*
 * Drives a registry monitor against real keys under HKEY_CURRENT_USER and checks when its
 * observers' callbacks run, on which thread and how often. The fixture builds the monitor through
 * its factories over a small host with a tracer and an allocator, and afterwards expects no module
 * locks or live blocks to be left. Since the monitor works on a thread of its own, the tests keep
 * in step with it through its trace lines and through probes that count callbacks or hold that
 * thread inside one. An observer must be armed before the key is changed, and exact counts are
 * taken mostly after Shutdown, when no further callback can come.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/poll.h"
#include "fixtures/registry_key.h"
#include "host/framework/host_allocator.h"
#include "host/framework/service_locator.h"
#include "host/framework/tracer.h"
#include "tovzel_common/registry_monitor/registry_monitor_impl.h"
#include "tovzel_common/registry_monitor/win_registry_wrapper_impl.h"
#include "yzo/unique_any.h"

namespace {

using registry_monitor::IRegistryMonitor;
using registry_monitor::ObserverSettings;

// Upper limit for every wait on the monitor's thread. A passing wait ends as soon as its condition
// holds, so only a failing test takes this long.
constexpr std::uint32_t kTimeoutMs = 10000;
// Under this process's own folder: test programs running side by side watch keys of their own.
constexpr wchar_t kTestKeyName[] = L"RegistryMonitor";
const std::wstring kTestRoot = fixtures::ProcessKeyPath(kTestKeyName);
// The key as the monitor's settings name it (under HKCU), and as the table of root names spells it.
const std::string kTestPath = fixtures::Narrow(kTestRoot);
const std::string kTestRootNarrow = "HKCU\\" + kTestPath;

// The test's own key under HKCU, deleted with everything below it at the end.
class TestKey {
 public:
  TestKey() { EXPECT_TRUE(m_key.ok()); }
  // Wine signals nothing when a value is rewritten with the same data: every write is new.
  void Write(const wchar_t* subKey = nullptr) {
    const DWORD value = ++m_counter;
    ASSERT_EQ(::RegSetKeyValueW(m_key.get(), subKey, L"value", REG_DWORD, &value, sizeof(value)), ERROR_SUCCESS);
  }
  // Also succeeds when the key exists already, but then nothing changes and no name watcher wakes.
  // The handle is closed on return; the key stays.
  void CreateSubKey(const wchar_t* name) {
    yzo::unique_hkey sub;
    ASSERT_EQ(::RegCreateKeyExW(m_key.get(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(), nullptr),
              ERROR_SUCCESS);
  }
  // Removes the subkey itself along with everything below it, even while the monitor has it open.
  void DeleteSubKey(const wchar_t* name) { ASSERT_EQ(::RegDeleteTreeW(m_key.get(), name), ERROR_SUCCESS); }

 private:
  fixtures::ProcessKey m_key{HKEY_CURRENT_USER, kTestKeyName};
  DWORD m_counter = 0;
};

// Counts the callbacks of one observer; can hold the monitor's thread inside a callback.
class Probe {
 public:
  // The callback counts itself, runs the action, wakes the waiting test and only then, if told to,
  // stops inside. The stop is outside the mutex, so the test can still read the count while the
  // thread is held.
  std::function<void()> Callback() {
    return [this] {
      {
        std::lock_guard lock(m_mutex);
        // Counted before the action runs, so a callback whose action throws still counts.
        ++m_count;
        m_threadId = ::GetCurrentThreadId();
        // Runs under the probe's mutex. The action must therefore not call Count, ThreadId,
        // WaitForCount or SetAction of the same probe, but a test that sees the new count also
        // sees everything the action did.
        if (m_action) m_action();
      }
      m_changed.notify_all();
      if (m_holding.load()) {
        ::SetEvent(m_entered.get());
        ::WaitForSingleObject(m_release.get(), INFINITE);
      }
    };
  }
  // The next callbacks wait inside until Release.
  void Hold() {
    ::ResetEvent(m_release.get());
    // Set after the release event is reset; the other way round, a callback could see the flag and
    // pass straight through the event that is still signalled.
    m_holding = true;
  }
  // The event resets itself when a wait succeeds, so each entry into a held callback is reported
  // once.
  bool WaitEntered() { return ::WaitForSingleObject(m_entered.get(), kTimeoutMs) == WAIT_OBJECT_0; }
  void Release() {
    // The flag goes first, so that callbacks from now on do not stop, and the event then frees the
    // one inside.
    m_holding = false;
    ::SetEvent(m_release.get());
  }
  // Returns at once if the callbacks have already run. It accepts more than n, so a test that
  // needs an exact number must also check Count.
  bool WaitForCount(int n) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(kTimeoutMs), [&] { return m_count >= n; });
  }
  int Count() {
    std::lock_guard lock(m_mutex);
    return m_count;
  }
  DWORD ThreadId() {
    std::lock_guard lock(m_mutex);
    return m_threadId;
  }
  // Runs inside each callback.
  void SetAction(std::function<void()> action) {
    // Waits for a running action to end before replacing it.
    std::lock_guard lock(m_mutex);
    m_action = std::move(action);
  }
  // Frees the monitor's thread when a test leaves early on a failed assertion; its wait inside the
  // callback has no time limit.
  ~Probe() { Release(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
  DWORD m_threadId = 0;
  std::function<void()> m_action;
  // Written by the test's thread and read by the monitor's thread outside the mutex, hence atomic.
  std::atomic<bool> m_holding{false};
  yzo::unique_handle m_entered{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // Needs a manual reset and starts signalled: it stays open for any number of callbacks until
  // Hold closes it.
  yzo::unique_handle m_release{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};
};

// Spells an id as the trace lines do: lower case without leading zeros, for example 0x1a2b. The
// longest result, 0xffffffff, takes 11 of the 16 characters.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%x", value);
  return text;
}

class RegistryMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before anything of the monitor exists, so TearDown can ask for exactly this count
    // again.
    m_lockBefore = g_moduleLockCount.load();
    // Both services must be registered before the factory is used, since the monitor factory lives
    // in the host's allocator.
    m_locator->Register(yzo::ITracer::iid, m_tracer.get());
    m_locator->Register(yzo::IAllocator::iid, m_allocator.get());
    m_monitor = CreateMonitor();
    ASSERT_TRUE(m_monitor);
  }
  void TearDown() override {
    // The monitor goes before the locator is cleared and the counts are taken; while it lives, it
    // holds a module lock and allocated blocks.
    m_monitor.reset();
    m_locator->Clear();
    EXPECT_EQ(g_moduleLockCount.load(), m_lockBefore);
    EXPECT_EQ(m_allocator->LiveBlocks(), 0u);
  }

  // The owner's way: the factory object, the monitor factory it makes, then the monitor.
  yzo::intrusive_ptr<IRegistryMonitor> CreateMonitor() {
    // Attach takes over the reference that Create returns instead of adding one.
    const auto objectFactory =
        yzo::intrusive_ptr<yzo::IObjectFactory>::attach(registry_monitor::RegistryMonitorFactory::Create());
    yzo::intrusive_ptr<registry_monitor::IRegistryMonitorFactory> factory;
    EXPECT_EQ(objectFactory->CreateInstance(m_locator.get(), registry_monitor::IRegistryMonitorFactory::iid,
                                            factory.put_void()),
              yzo::eOk);
    yzo::intrusive_ptr<IRegistryMonitor> monitor;
    if (factory) {
      EXPECT_EQ(factory->CreateRegistryMonitor(monitor.put()), yzo::eOk);
    }
    // Null if either step failed; SetUp stops the test in that case.
    return monitor;
  }

  static ObserverSettings Settings(std::function<void()> callback,
                                   std::uint32_t flags = registry_monitor::kWatchValueChanges,
                                   const std::string& path = kTestRootNarrow) {
    ObserverSettings settings;
    settings.path = path.c_str();
    settings.callback = std::move(callback);
    settings.flags = flags;
    // With true, a key that does not exist is refused; with false, the monitor creates it.
    settings.openExisting = true;
    return settings;
  }

  // Adds an observer and, unless told otherwise, waits until the monitor's thread has armed it: a
  // change made before that is not reported.
  std::uint32_t Add(const ObserverSettings& settings, bool waitArmed = true) {
    // Marks where the trace stands before the observer is added, so an older line with the same
    // number of handles cannot end the wait.
    const std::size_t from = m_tracer->Lines().size();
    std::uint32_t id = 0;
    EXPECT_EQ(m_monitor->AddObserver(settings, &id), yzo::eOk);
    ++m_observers;
    // The thread arms the observers of its table, then waits on one handle per observer and its two own.
    if (waitArmed) {
      // The first observer is armed when the thread reports 3 handles, the second at 4. Matching
      // the end of the line keeps 6 from being found in 63.
      EXPECT_TRUE(m_tracer->WaitForEnding(from, "amount of handles: " + std::to_string(m_observers + 2), kTimeoutMs));
    }
    return id;
  }
  void Delete(std::uint32_t id) {
    EXPECT_EQ(m_monitor->DeleteObserverAndWait(id), yzo::eOk);
    // Add works out the number of handles it waits for from this count. Deleting an added observer
    // directly through the monitor would leave the count too high, and the next Add would wait in
    // vain.
    --m_observers;
  }

  // Holds the monitor's thread inside a callback of its own observer while body runs.
  template <class F>
  void WithWorkerHeld(F&& body) {
    Probe holder;
    // Watches names only, so the values that the body writes do not wake the holder again.
    const std::uint32_t id = Add(Settings(holder.Callback(), registry_monitor::kWatchNameChanges));
    holder.Hold();
    // A new name each time: creating a key that already exists changes nothing, and the holder
    // would never be entered.
    m_key.CreateSubKey((L"hold" + std::to_wstring(++m_holds)).c_str());
    ASSERT_TRUE(holder.WaitEntered());
    // Whatever the body changes piles up, because the thread can neither wake for it nor arm
    // anything until Release.
    body();
    holder.Release();
    Delete(id);
  }

  TestKey m_key;
  refhost::Ref<refhost::ServiceLocator> m_locator = refhost::Make<refhost::ServiceLocator>();
  refhost::Ref<refhost::Tracer> m_tracer = refhost::Make<refhost::Tracer>();
  refhost::Ref<refhost::Allocator> m_allocator = refhost::Make<refhost::Allocator>();
  yzo::intrusive_ptr<IRegistryMonitor> m_monitor;
  std::uint32_t m_lockBefore = 0;
  int m_holds = 0;
  std::uint32_t m_observers = 0;
};

TEST_F(RegistryMonitorTest, ObjectsAndTheirInterfaces) {
  const auto objectFactory =
      yzo::intrusive_ptr<yzo::IObjectFactory>::attach(registry_monitor::RegistryMonitorFactory::Create());
  void* out = nullptr;
  // Interface id 0 is the base object, which each of these objects hands out with a reference that
  // must be released.
  EXPECT_EQ(objectFactory->QueryInterface(0, &out), yzo::eOk);
  static_cast<yzo::IObject*>(out)->Release();
  EXPECT_EQ(objectFactory->QueryInterface(registry_monitor::IRegistryMonitorFactory::iid, &out), yzo::eNoInterface);

  const std::size_t blocks = m_allocator->LiveBlocks();
  yzo::intrusive_ptr<yzo::IObject> factory;
  ASSERT_EQ(objectFactory->CreateInstance(m_locator.get(), registry_monitor::IRegistryMonitorFactory::iid,
                                          factory.put_void()),
            yzo::eOk);
  EXPECT_EQ(m_allocator->LiveBlocks(), blocks + 1);  // the monitor factory lives in the host's allocator
  EXPECT_EQ(factory->QueryInterface(0, &out), yzo::eOk);
  static_cast<yzo::IObject*>(out)->Release();
  // Any non-null value will do; the check below shows that a refused query clears it.
  out = &out;
  EXPECT_EQ(factory->QueryInterface(IRegistryMonitor::iid, &out), yzo::eNoInterface);
  EXPECT_EQ(out, nullptr);

  for (const yzo::iid_t iid : {0u, IRegistryMonitor::iid}) {
    EXPECT_EQ(m_monitor->QueryInterface(iid, &out), yzo::eOk);
    static_cast<yzo::IObject*>(out)->Release();
  }
  EXPECT_EQ(m_monitor->QueryInterface(registry_monitor::IRegistryMonitorFactory::iid, &out), yzo::eNoInterface);

  yzo::intrusive_ptr<registry_monitor::detail::IWinRegistryWrapper> wrapper;
  ASSERT_EQ(registry_monitor::detail::CreateWinRegistryWrapper(m_locator.get(), wrapper.put()), yzo::eOk);
  EXPECT_EQ(wrapper->QueryInterface(0, &out), yzo::eOk);
  static_cast<yzo::IObject*>(out)->Release();
  EXPECT_EQ(wrapper->QueryInterface(1, &out), yzo::eNoInterface);
  HKEY key = nullptr;
  // The failure code for a key that does not exist; AddObserver returns the same one in the
  // settings test.
  EXPECT_EQ(wrapper->OpenKey(HKEY_CURRENT_USER, (kTestPath + "\\missing").c_str(), &key), 0x80010102u);
  EXPECT_TRUE(m_tracer->Contains("regmon\t[registry_monitor::detail::WinRegistryWrapperImpl::OpenKey] "));

  // Contains looks at the trace once and does not wait. Releasing the monitor from outside must
  // therefore not return before its thread has written its stopped line.
  m_monitor.reset();
  EXPECT_TRUE(
      m_tracer->Contains("regmon\t[registry_monitor::RegistryMonitor::MonitoringRoutine] "
                         "The monitoring thread started successfully"));
  EXPECT_TRUE(
      m_tracer->Contains("regmon\t[registry_monitor::RegistryMonitor::MonitoringRoutine] "
                         "The monitoring thread stopped successfully"));
  EXPECT_TRUE(
      m_tracer->Contains("regmon\t[registry_monitor::RegistryMonitor::~RegistryMonitor] "
                         "Registry monitor destroyed"));
}

TEST_F(RegistryMonitorTest, FactoryWithoutHostServices) {
  const auto objectFactory =
      yzo::intrusive_ptr<yzo::IObjectFactory>::attach(registry_monitor::RegistryMonitorFactory::Create());
  yzo::intrusive_ptr<yzo::IObject> factory;
  // The missing service shows up as an exception during construction, which CreateInstance traces
  // and turns into a result code.
  m_locator->Absent(yzo::IAllocator::iid);
  EXPECT_EQ(objectFactory->CreateInstance(m_locator.get(), registry_monitor::IRegistryMonitorFactory::iid,
                                          factory.put_void()),
            yzo::eNotFound);
  EXPECT_TRUE(m_tracer->Contains("Exception during object construction: GetInterfaceException"));
  m_locator->Normal(yzo::IAllocator::iid);

  // Now the allocator is there but its next allocation fails, which gives a different code and
  // leaves the pointer null.
  m_allocator->failures().FailNth(1);
  EXPECT_EQ(objectFactory->CreateInstance(m_locator.get(), registry_monitor::IRegistryMonitorFactory::iid,
                                          factory.put_void()),
            yzo::eOutOfMemory);
  EXPECT_FALSE(factory);
}

TEST_F(RegistryMonitorTest, CallbackRunsOnTheMonitorThreadAfterEachChange) {
  Probe probe;
  const std::uint32_t id = Add(Settings(probe.Callback()));
  EXPECT_TRUE(
      m_tracer->Contains(std::string("regmon\t[registry_monitor::RegistryMonitor::AddObserver] New observer was "
                                     "added with registry path: '") +
                         kTestRootNarrow + "' with id: " + Hex(id)));
  // Each write waits for the callback of the one before; changes that pile up would give a single
  // callback and the count would stay short.
  for (int n = 1; n <= 3; ++n) {
    m_key.Write();
    ASSERT_TRUE(probe.WaitForCount(n)) << n;
  }
  EXPECT_NE(probe.ThreadId(), ::GetCurrentThreadId());
  // Waited for because the line is written after the callback returns, while the count already
  // rises inside it.
  EXPECT_TRUE(m_tracer->WaitFor("Callback (id: " + Hex(id) + ") has been successfully processed", kTimeoutMs));
  EXPECT_TRUE(
      m_tracer->Contains("regmon\t[registry_monitor::RegistryMonitor::InvokeRegistryObserverCallback] Callback "
                         "with id: " +
                         Hex(id) + " has been invoked, event handler: '0x"));
  EXPECT_TRUE(m_tracer->Contains(std::string("Data in the registry '") + kTestRootNarrow +
                                 "' has been modified. Try to execute a callback."));

  Delete(id);
  EXPECT_TRUE(m_tracer->Contains(
      "regmon\t[registry_monitor::RegistryMonitor::DeleteObserverAndWait] Observer with id: " + Hex(id) +
      " has been deleted"));
  m_key.Write();
  // After Shutdown no callback can still be on its way, so a count of 3 proves that the write
  // after the deletion was not reported.
  EXPECT_EQ(m_monitor->Shutdown(), yzo::eOk);
  EXPECT_EQ(probe.Count(), 3);
}

TEST_F(RegistryMonitorTest, ObserverSettingsAreChecked) {
  // One valid set of settings with one thing changed per row. Both the long and the short root
  // name are accepted, but the lower-case one is not. Flags of 0 and 0x8 on its own, an empty path
  // and a missing callback are refused. A missing key fails with openExisting set and is created
  // without it.
  struct Case {
    std::string path;
    std::uint32_t flags;
    bool openExisting;
    bool withCallback;
    yzo::result_t expected;
  } const cases[] = {
      {"HKEY_CURRENT_USER\\" + kTestPath, 0x4, true, true, yzo::eOk},
      {"hkcu\\" + kTestPath, 0x4, true, true, yzo::eUnknownException},
      {"HKXX\\Software", 0x4, true, true, yzo::eUnknownException},
      {"", 0x4, true, true, yzo::eUnknownException},
      {kTestRootNarrow, 0, true, true, yzo::eUnknownException},
      {kTestRootNarrow, 0x8, true, true, yzo::eUnknownException},
      {kTestRootNarrow, 0x4, true, false, yzo::eUnknownException},
      {kTestRootNarrow + "\\missing", 0x4, true, true, 0x80010102},
      {kTestRootNarrow + "\\created", 0x4, false, true, yzo::eOk},
  };
  for (const auto& c : cases) {
    ObserverSettings settings = Settings(c.withCallback ? [] {} : std::function<void()>(), c.flags, c.path);
    settings.openExisting = c.openExisting;
    // Leaves only this row's lines, so a refusal must have written its own.
    m_tracer->Clear();
    std::uint32_t id = 0;
    EXPECT_EQ(m_monitor->AddObserver(settings, &id), c.expected) << c.path << " " << c.flags;
    if (yzo::Succeeded(c.expected)) {
      EXPECT_NE(id, 0u);
      EXPECT_EQ(m_monitor->DeleteObserverAndWait(id), yzo::eOk);
    } else {
      // A refused observer leaves the caller's id untouched, here at 0.
      EXPECT_EQ(id, 0u);
      EXPECT_TRUE(m_tracer->Contains("regmon\t[registry_monitor::RegistryMonitor::AddObserver] ")) << c.path;
    }
  }
  yzo::unique_hkey created;
  // Asks Windows directly whether the key was created; it also outlives the observer that created
  // it.
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, (kTestRoot + L"\\created").c_str(), 0, KEY_READ, created.put()),
            ERROR_SUCCESS);
  EXPECT_EQ(m_monitor->AddObserver(Settings([] {}), nullptr), yzo::eOk);  // the id is optional
}

// The only observer of a root key in these tests: root observers share the process's predefined
// handle, and Wine keeps the filter of the first registration on a handle for every later one.
TEST_F(RegistryMonitorTest, RootNameAloneWatchesTheRootKey) {
  Probe probe;
  Add(Settings(probe.Callback(), registry_monitor::kWatchNameChanges, "HKCU"));
  // The process id keeps test programs running side by side apart, since HKEY_CURRENT_USER itself
  // is shared between them.
  const std::wstring probeName = L"OvaluneRegistryMonitorProbe" + std::to_wstring(::GetCurrentProcessId());
  yzo::unique_hkey probeKey;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, probeName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              probeKey.put(), nullptr),
            ERROR_SUCCESS);
  probeKey.reset();
  // Asks for at least one callback, not for an exact count: other programs may also create or
  // delete keys under this root.
  EXPECT_TRUE(probe.WaitForCount(1));
  ::RegDeleteKeyW(HKEY_CURRENT_USER, probeName.c_str());
}

TEST_F(RegistryMonitorTest, SubtreeFlagDecidesWhetherSubkeyValuesCount) {
  m_key.CreateSubKey(L"sub");
  Probe keyOnly, subtree;
  Add(Settings(keyOnly.Callback(), registry_monitor::kWatchValueChanges));
  Add(Settings(subtree.Callback(), registry_monitor::kWatchValueChanges | registry_monitor::kWatchSubtree));
  m_key.Write(L"sub");
  // Waiting here keeps the two writes apart; otherwise the subtree observer could get one callback
  // for both.
  ASSERT_TRUE(subtree.WaitForCount(1));
  m_key.Write();
  ASSERT_TRUE(subtree.WaitForCount(2));
  ASSERT_TRUE(keyOnly.WaitForCount(1));
  EXPECT_EQ(m_monitor->Shutdown(), yzo::eOk);
  // Two writes were made, one in the subkey and one in the key itself. The plain observer counts
  // only the second, the subtree observer both.
  EXPECT_EQ(keyOnly.Count(), 1);
  EXPECT_EQ(subtree.Count(), 2);
}

TEST_F(RegistryMonitorTest, TwoChangesBeforeTheThreadWakesGiveOneCallback) {
  Probe probe;
  Add(Settings(probe.Callback()));
  // While the thread is held, both writes fall on the same armed notification, which is signalled
  // only once.
  WithWorkerHeld([&] {
    m_key.Write();
    m_key.Write();
  });
  ASSERT_TRUE(probe.WaitForCount(1));
  m_key.Write();
  ASSERT_TRUE(probe.WaitForCount(2));
  EXPECT_EQ(m_monitor->Shutdown(), yzo::eOk);
  // One callback for the two writes together and one for the later write; a callback per write
  // would give 3.
  EXPECT_EQ(probe.Count(), 2);
}

TEST_F(RegistryMonitorTest, FailingCallbackIsTracedAndTheMonitorGoesOn) {
  Probe probe;
  probe.SetAction([] { throw std::runtime_error("callback failed"); });
  Add(Settings(probe.Callback()));
  m_key.Write();
  ASSERT_TRUE(
      m_tracer->WaitFor(std::string("Exception was occurred in a callback for ") + kTestRootNarrow, kTimeoutMs));
  EXPECT_TRUE(m_tracer->WaitFor("callback failed", kTimeoutMs));
  // Later callbacks no longer throw, so a second one shows that the thread and the observer
  // outlived the exception.
  probe.SetAction(nullptr);
  m_key.Write();
  // Two, because the throwing callback was counted before its action ran.
  EXPECT_TRUE(probe.WaitForCount(2));
}

// From its own callback the monitor does not wait for itself: the observer is dropped after that
// callback, and the worker ends after it.
TEST_F(RegistryMonitorTest, CallbackDeletesItsObserverAndShutsDownWithoutWaitingForItsOwnThread) {
  Probe probe;
  // Written by the test's thread and read on the monitor's thread. The assignment below comes
  // before the write to the key, so the action sees the real id.
  std::atomic<std::uint32_t> id{0};
  std::vector<yzo::result_t> results;
  probe.SetAction([&] {
    results.push_back(m_monitor->DeleteObserverAndWait(id));
    results.push_back(m_monitor->Shutdown());
  });
  id = Add(Settings(probe.Callback()));
  m_key.Write();
  ASSERT_TRUE(probe.WaitForCount(1));
  ASSERT_TRUE(m_tracer->WaitFor("The monitoring thread stopped successfully", kTimeoutMs));
  // Complete by now: WaitForCount needs the probe's mutex, which the callback keeps until its
  // action has ended.
  EXPECT_EQ(results, (std::vector<yzo::result_t>{yzo::eOk, yzo::eOk}));
  EXPECT_TRUE(m_tracer->Contains("is deleted by the monitoring thread"));
  EXPECT_EQ(m_monitor->DeleteObserverAndWait(id), yzo::eOk);  // the worker has gone: answered at once
  EXPECT_EQ(probe.Count(), 1);
}

TEST_F(RegistryMonitorTest, ReleasedFromItsOwnCallback) {
  Probe probe;
  // Drops the last reference on the monitor's own thread, so the destructor runs inside the
  // callback and cannot wait for that thread to end.
  probe.SetAction([&] { m_monitor.reset(); });
  Add(Settings(probe.Callback()));
  m_key.Write();
  ASSERT_TRUE(m_tracer->WaitFor("The monitoring thread stopped successfully", kTimeoutMs));
  // No wait is needed: the destructor writes this line inside the callback, before the thread can
  // reach its stopped line.
  EXPECT_TRUE(m_tracer->Contains("Registry monitor destroyed"));
  // The worker lets the shared state go after its last line, and signals nothing then.
  EXPECT_TRUE(fixtures::PollUntil([&] { return g_moduleLockCount.load() == m_lockBefore; }, kTimeoutMs));
}

TEST_F(RegistryMonitorTest, ShutdownEndsEveryWait) {
  Probe probe;
  const std::uint32_t id = Add(Settings(probe.Callback()));
  EXPECT_EQ(m_monitor->Shutdown(), yzo::eOk);
  EXPECT_EQ(m_monitor->Shutdown(), yzo::eOk);
  std::size_t setLines = 0;
  for (const auto& line : m_tracer->Texts()) setLines += line.find("Set shutdown event") != std::string::npos;
  // The second Shutdown succeeds too but does not set the event again.
  EXPECT_EQ(setLines, 1u);

  m_key.Write();
  EXPECT_EQ(m_monitor->DeleteObserverAndWait(id), yzo::eOk);  // the worker has gone: answered at once
  // The first deletion took the observer out of the table although the thread was gone, so the
  // same id is now unknown.
  EXPECT_EQ(m_monitor->DeleteObserverAndWait(id), yzo::eUnknownException);
  // A monitor that has been shut down takes no new observers, even with settings that were
  // accepted before.
  EXPECT_EQ(m_monitor->AddObserver(Settings(probe.Callback()), nullptr), yzo::eInvalidState);
  EXPECT_EQ(probe.Count(), 0);
}

TEST_F(RegistryMonitorTest, UnknownIdFailsAtOnce) {
  EXPECT_EQ(m_monitor->DeleteObserverAndWait(0x1234), yzo::eUnknownException);
  EXPECT_TRUE(
      m_tracer->Contains("regmon\t[registry_monitor::RegistryMonitor::DeleteObserverAndWait] invalid map<K, T> key"));
}

TEST_F(RegistryMonitorTest, ObserversBeyondTheWaitLimitAreRefused) {
  Probe probe;
  // All observers watch the same key and share one probe, so a single write can show that each of
  // them is served.
  for (std::uint32_t i = 0; i < registry_monitor::RegistryMonitor::kMaxObservers; ++i) Add(Settings(probe.Callback()));
  // Called directly rather than through Add, since a refused observer must not enter the fixture's
  // count.
  EXPECT_EQ(m_monitor->AddObserver(Settings(probe.Callback()), nullptr), yzo::eInsufficientResources);
  m_key.Write();
  // One write gives one callback per observer, so the count reaches the limit only if all of them
  // are armed, the last one included.
  EXPECT_TRUE(probe.WaitForCount(registry_monitor::RegistryMonitor::kMaxObservers));
}

TEST_F(RegistryMonitorTest, KeysThatCannotBeArmed) {
  Probe probe;
  m_key.CreateSubKey(L"gone");
  ObserverSettings settings = Settings(probe.Callback());
  settings.path = (kTestRootNarrow + "\\gone").c_str();
  // Deleted before the thread's first arming: retried on each pass, never watched.
  WithWorkerHeld([&] {
    // The held thread cannot arm anything, so waiting here would only run out of time. The
    // observer still counts towards the handles that later calls of Add expect.
    Add(settings, false);
    // The monitor opened the key when the observer was added, so adding succeeds and only the
    // later arming fails.
    m_key.DeleteSubKey(L"gone");
  });
  EXPECT_TRUE(m_tracer->WaitFor("Error was occurred on setting event for '" + std::string(settings.path.view()) +
                                    "', this key isn't initialized properly",
                                kTimeoutMs));

  // Changed and deleted while the thread is busy: the callback of that change still runs.
  m_key.CreateSubKey(L"gone");
  const std::uint32_t id = Add(settings);
  // An id is the observer's address, which a deleted holder of the first step may have had: only
  // lines from here on count.
  const std::size_t from = m_tracer->Lines().size();
  WithWorkerHeld([&] {
    // This write signals the armed notification before the key goes, so the change is already
    // recorded when the deletion follows.
    m_key.Write(L"gone");
    m_key.DeleteSubKey(L"gone");
  });
  EXPECT_TRUE(m_tracer->WaitFor("Error was occurred on setting event for '" + std::string(settings.path.view()) +
                                    "', this key is not being monitored anymore",
                                kTimeoutMs));
  EXPECT_TRUE(
      m_tracer->WaitForEnding(from, "Callback (id: " + Hex(id) + ") has been successfully processed", kTimeoutMs));
  // Only the second observer's callback ran: the first one was never watched, although a key with
  // the same name exists again.
  EXPECT_EQ(probe.Count(), 1);
}

}  // namespace
