// ovalune-host: loads ovalune.dll into the reference host and runs scenarios against it.
//   ovalune-host [scenario...]   runs the named scenarios in order (every scenario when none is named)
//   ovalune-host --list          lists the scenarios
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "scenario.h"

namespace {

// In the order a full run shows them: the legacy root is set up by the first factory call.
constexpr demo::Scenario kScenarios[] = {
    {"legacy", "the legacy root set up on the first factory call, once", demo::RunLegacyRoot},
    {"classes", "every class id of the three factory tables, and creating each class that has a factory",
     demo::RunClasses},
    {"localization", "sample report events described in English through the host's localization services",
     demo::RunLocalization},
    {"container", "an emergency access request composed into container bytes and read back, in both algorithms",
     demo::RunContainer},
    {"state", "the tray facade's state road: state reports and what the trays of the users' sessions receive",
     demo::RunState},
    {"reports", "a page of report rows of the host's store through a cursor of the reports facade", demo::RunReports},
    {"devices", "devices by kind, an emergency access container's round trip and its one activation", demo::RunDevices},
    {"pause", "a confirmed pause of protection and the timed resume the runtime carries out", demo::RunPause},
    {"reputation",
     "a reputation look-up: the window opened in the caller's tray and updated from the answer; a consent "
     "request of a settings change, accepted by the tray",
     demo::RunReputation},
    {"services", "an event written to the event log, the system idle state, profile statistics ticks",
     demo::RunServices},
    {"tasks", "the tray's task list and counts, and the task events, while a scan starts and ends", demo::RunTasks},
    {"shell", "the shell extension's commands: a context scan started in the runtime, file encryption, reputation",
     demo::RunShell},
    {"connector", "send-to-vendor packages of a threat object and a module, written and listed", demo::RunConnector},
    {"offline", "report events kept in the connector's offline store while no connector is set, and replayed",
     demo::RunOffline},
    {"components",
     "the component list with statuses, status changes once per change, a device burst, and the task statistics "
     "of a scan that the tray starts and follows",
     demo::RunComponents},
    {"product", "product information and a tray's password checks with what the tray hears of them", demo::RunProduct},
};

// The match is exact and case-sensitive. The result points into the constant table and stays valid
// for the whole run; an unknown name gives null.
const demo::Scenario* Find(const char* name) {
  for (const demo::Scenario& scenario : kScenarios)
    if (std::strcmp(scenario.name, name) == 0) return &scenario;
  return nullptr;
}

// Runs the scenarios in the given order on one module and one host, so what a scenario leaves in
// the host is there for the next one. Returns the exit code: 0 when every scenario and the unload
// check succeed, otherwise 1.
int Run(const std::vector<const demo::Scenario*>& scenarios) {
  // The module is loaded first and unloaded last: the host releases what it holds before.
  refhost::Module module;
  int failures = 0;
  {
    // The inner block destroys the host, and with it the references it holds, before the module is
    // asked whether it can be unloaded.
    refhost::Host host;
    demo::Context context{module, host};
    for (const demo::Scenario* scenario : scenarios) {
      std::printf("== %s: %s\n", scenario->name, scenario->summary);
      // Scenarios return either a flag or a count; anything but zero counts as one failed
      // scenario, and the next one still runs. An exception is not caught here: it ends the run
      // and skips the unload check.
      if (scenario->run(context) != 0) ++failures;
    }
  }
  const yzo::result_t unload = module.CanUnload();
  std::printf("yzoCanUnloadModule: %s\n", demo::ResultText(unload).c_str());
  // An object of the module that is still referenced at this point shows up as a failed run, even
  // when every scenario passed.
  if (unload != yzo::eOk) ++failures;
  return failures == 0 ? 0 : 1;
}

}  // namespace

// Exits with 0 or 1 from Run, or with 2 for an unknown name or an exception.
int main(int argc, char** argv) {
  std::vector<const demo::Scenario*> scenarios;
  // All names are resolved before anything is run, so a mistyped last name stops the program
  // before the first scenario starts. Arguments are taken from left to right: --list ends the
  // program where it stands, and names after it are not looked at.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) {
      // The column is 12 wide, the length of the longest name, "localization".
      for (const demo::Scenario& scenario : kScenarios) std::printf("%-12s %s\n", scenario.name, scenario.summary);
      return 0;
    }
    const demo::Scenario* scenario = Find(argv[i]);
    if (!scenario) {
      std::fprintf(stderr, "ovalune-host: unknown scenario '%s' (see --list)\n", argv[i]);
      return 2;
    }
    // A name given twice is run twice.
    scenarios.push_back(scenario);
  }
  if (scenarios.empty())
    for (const demo::Scenario& scenario : kScenarios) scenarios.push_back(&scenario);
  // Also covers loading the module and building the host, which happen inside Run.
  try {
    return Run(scenarios);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ovalune-host: %s\n", e.what());
    return 2;
  }
}
