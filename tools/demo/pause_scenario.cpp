/*
 * Pauses protection through the facade, makes the timed resume happen at once and checks that the
 * first profile is back in its starting state, then checks that a refused pause reports the
 * expected error. A subscribed tray prints each pause it hears of.
 */
#include <cstdio>

#include "contracts/protection_pause.h"
#include "host/legacy/task_manager.h"
#include "scenario.h"

namespace demo {

namespace {

using namespace product_platform;

constexpr yzo::clsid_t kProtectionManager = 0x30f6d246;

class PrintingTray final : public refhost::HostObject<IProtectionPausedEvents> {
 public:
  yzo::result_t OnProtectionPaused() override {
    std::printf("    tray: protection paused\n");
    return 0;
  }

 private:
  // Private, so a tray can't be put on the stack or deleted directly; it is made with
  // refhost::Make and held by reference.
  ~PrintingTray() override = default;
};

void PrintStates(refhost::legacy::TaskManager& tm) {
  // Lets pending task work finish first, so the states read below are settled ones.
  tm.WaitIdle();
  for (const char* name : {"Protection", "Controls"})
    std::printf("    %s: %s\n", name, Hex(tm.Word(name, refhost::legacy::profile_offset::kState)).c_str());
}

}  // namespace

int RunPause(Context& context) {
  refhost::legacy::TaskManager& tm = context.host.legacy().taskManager();
  // The starting state here is the value compared after the resume, so the two have to be changed
  // together.
  tm.AddProfile({"Protection", u"protection", 0x300031});
  tm.AddProfile({"Controls", u"controls", 0x300031});
  yzo::result_t result = 0;
  const auto facade = CreateObject<IProtectionPauseFacade>(context, kProtectionManager, result);
  if (!facade) {
    std::printf("  protection manager: %s\n", ResultText(result).c_str());
    return 1;
  }
  const auto tray = refhost::Make<PrintingTray>();
  const auto subscription = yzo::QueryAs<IProtectionPausedEventsSubscription>(facade.get());
  subscription->Subscribe(tray.get());
  int failures = 0;

  std::printf("  running: %s\n", ResultText(facade->IsRunning()).c_str());
  result = facade->Pause(false, {600, true});
  std::printf("  pause for 600 seconds, confirmed on the secure desktop: %s\n", ResultText(result).c_str());
  failures += result != 0;
  PrintStates(tm);
  std::printf("  the runtime's timer falls due\n");
  // Runs the delayed resume now instead of waiting out the 600 seconds.
  tm.RunDelayedRequests();
  PrintStates(tm);
  failures += tm.Word("Protection", refhost::legacy::profile_offset::kState) != 0x300031;

  // From here on the secure desktop answers with a refusal, which the next pause must pass on as
  // 0x80000051.
  context.host.pauseServices().secureDesktop->SetAnswer(2);
  result = facade->Pause(true, {});
  std::printf("  pause refused on the secure desktop: %s\n", ResultText(result).c_str());
  failures += result != 0x80000051;
  subscription->Unsubscribe(tray.get());
  return failures == 0 ? 0 : 1;
}

}  // namespace demo
