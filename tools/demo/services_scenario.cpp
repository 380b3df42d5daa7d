/*
 * Tries three facade services: a write to the event log, the idle state that follows the screen
 * saver and a locked session, and statistics delivered at an interval. Each has its own function,
 * which creates the class, drives it and returns its number of failures; RunServices adds these
 * up. The idle and statistics clients work inside an inner block, so the module's dispatcher and
 * monitor are released before the host entries they depend on are removed.
 */
#include <cstdio>
#include <string>

#include "contracts/event_log.h"
#include "contracts/product_settings_service.h"
#include "contracts/profile_statistics.h"
#include "contracts/system_idle_state.h"
#include "host/product/settings_store.h"
#include "host/windows/event_log_simulation.h"
#include "scenario.h"

namespace demo {
namespace {

using namespace product::facade;

constexpr yzo::clsid_t kEventLogNotifier = 0x548ddb08;
constexpr yzo::clsid_t kScreenSaverDispatcher = 0x87be5df3;
constexpr yzo::clsid_t kIdleDispatcher = 0x34b6fdd8;
constexpr yzo::clsid_t kStatisticsMonitor = 0x0f978c0a;

// Only prints. Whether the right notifications came is seen in the output, while RunIdleState
// counts just the results of its own calls.
class PrintingIdleClient final : public refhost::HostObject<ISystemIdleStateEvents> {
 public:
  yzo::result_t OnSystemIdleStart() override {
    std::printf("    tray: the system is idle\n");
    return 0;
  }
  yzo::result_t OnSystemIdleStop() override {
    std::printf("    tray: the system is in use\n");
    return 0;
  }
};

// Prints each statistics record and signals when it has seen enough.
class StatisticsClient final : public refhost::HostObject<IProfileStatisticsMonitorEvents> {
 public:
  // The event is manual-reset and starts unset. Once set it stays set, so Wait succeeds even if
  // the last wanted record came before it was called.
  explicit StatisticsClient(std::uint32_t wanted)
      : m_wanted(wanted), m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  // The pointer carries no type that is checked here, so this client may only subscribe to
  // profiles whose statistics are a TaskStatisticsRecord. A null pointer prints as zeros.
  yzo::result_t OnStatistics(const yzo::types::basic_string_t<char>& profile, const yzo::anyptr& statistics) override {
    const auto* record = static_cast<const refhost::TaskStatisticsRecord*>(statistics.get());
    std::printf("    client: %s processed %u, detected %u (fetch %u)\n", std::string(profile.view()).c_str(),
                record ? record->processed : 0, record ? record->detected : 0, record ? record->fetch : 0);
    // Equality makes the signal fire once, on the third record when three are wanted. Later
    // records are still printed.
    if (++m_seen == m_wanted) ::SetEvent(m_done.get());
    return 0;
  }
  // Gives up after 20 seconds, far longer than three records at one a second need, so a silent
  // monitor ends as a failure and not as a hang.
  bool Wait() { return ::WaitForSingleObject(m_done.get(), 20000) == WAIT_OBJECT_0; }

 private:
  const std::uint32_t m_wanted;
  std::uint32_t m_seen = 0;
  yzo::unique_handle m_done;
};

int RunEventLog(Context& context) {
  // The check at the end wants exactly one entry, so entries left from earlier must go first.
  refhost::eventlog::Clear();
  yzo::result_t r = 0;
  const auto notifier = CreateObject<product::IEventLogNotifier>(context, kEventLogNotifier, r);
  std::printf("event log notifier: %s\n", ResultText(r).c_str());
  if (!notifier) return 1;
  r = notifier->Write(209, 3, u"Automatic start of the application is off");
  std::printf("  Write: %s\n", ResultText(r).c_str());
  for (const auto& entry : refhost::eventlog::Entries())
    std::printf("  entry of \"%s\": type %u, category %u, id %s, text \"%s\"\n", ToUtf8(entry.source).c_str(),
                entry.type, entry.category, Hex(entry.eventId).c_str(),
                entry.strings.empty() ? "" : ToUtf8(entry.strings[0]).c_str());
  // Judged by what reached the log, not by the result of Write: no entry or two entries both give
  // 1.
  return refhost::eventlog::Entries().size() == 1 ? 0 : 1;
}

int RunIdleState(Context& context) {
  yzo::result_t r = 0;
  // Session 1 must exist before it is locked by that number further down.
  context.host.sessions().SetSessions({{1, u"Ann", false}});
  const auto saver = CreateObject<product_platform::IScreenSaverState>(context, kScreenSaverDispatcher, r);
  std::printf("screen-saver dispatcher: %s\n", ResultText(r).c_str());
  if (!saver) return 1;
  // Registered before the idle dispatcher is created, which is to follow the screen saver through
  // it. The reference from QueryAs ends with this statement; saver keeps the object alive until
  // after it is unregistered.
  context.host.locator().Register(IScreenSaverStateEventsSubscription::iid,
                                  yzo::QueryAs<IScreenSaverStateEventsSubscription>(saver.get()).get());
  int failures = 0;
  {
    const auto idle = CreateObject<ISystemIdleStateEventsSubscription>(context, kIdleDispatcher, r);
    std::printf("system idle state dispatcher: %s\n", ResultText(r).c_str());
    if (idle) {
      const auto tray = refhost::Make<PrintingIdleClient>();
      std::printf("  a tray subscribes\n");
      failures += idle->Subscribe(tray.get()) != 0;
      std::printf("  the screen saver starts\n");
      failures += saver->SetScreenSaverState(true) != 0;
      std::printf("  the screen saver stops\n");
      failures += saver->SetScreenSaverState(false) != 0;
      std::printf("  Ann locks her session\n");
      // The screen saver is off again by now, so an idle notification after this line comes from
      // the lock alone.
      context.host.sessions().SetLocked(1, true);
      failures += idle->Unsubscribe(tray.get()) != 0;
    } else {
      ++failures;
    }
  }
  // The idle dispatcher has been released with the inner block, while saver still holds the
  // registered object.
  context.host.locator().Unregister(IScreenSaverStateEventsSubscription::iid);
  return failures;
}

int RunStatistics(Context& context) {
  // Set before the subscription, so the first fetch already finds a record. The subscription and
  // the removal below must use the same profile name.
  context.host.settings().taskStatistics().Set("Scan_My_Computer", 1200, 3);
  int failures = 0;
  {
    yzo::result_t r = 0;
    const auto monitor = CreateObject<IProfileStatisticsMonitorEventsSubscription>(context, kStatisticsMonitor, r);
    std::printf("profile statistics monitor: %s\n", ResultText(r).c_str());
    if (monitor) {
      const auto client = refhost::Make<StatisticsClient>(3);
      std::printf("  a client subscribes to Scan_My_Computer every second\n");
      failures += monitor->Subscribe(client.get(), yzo::types::basic_string_t<char>("Scan_My_Computer"), 1) != 0;
      // Waits for the third record before unsubscribing. A timeout adds one failure, and the
      // client is unsubscribed all the same.
      if (!client->Wait()) ++failures;
      failures += monitor->Unsubscribe(client.get()) != 0;
    } else {
      ++failures;
    }
  }
  context.host.settings().taskStatistics().Remove("Scan_My_Computer");
  return failures;
}

}  // namespace

// The language leaves open in which order the operands of + are called, so each function has to
// set up all it needs itself.
int RunServices(Context& context) { return RunEventLog(context) + RunIdleState(context) + RunStatistics(context); }

}  // namespace demo
