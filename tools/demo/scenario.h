#pragma once
// The demo host's scenarios: each drives the loaded module through the reference host and
// prints what it sees. A scenario answers 0 when everything behaved, non-zero otherwise.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/module.h"

namespace demo {

struct Context {
  refhost::Module& module;
  refhost::Host& host;
};

struct Scenario {
  const char* name;
  const char* summary;
  int (*run)(Context& context);
};

// Every class id of the three factory tables, the chain's answer for each against whether the
// host's catalogue says it is offered, and the trace lines of creating each class whose factory
// the chain hands out.
int RunClasses(Context& context);
// Sample report events described in English over the host's localization services.
int RunLocalization(Context& context);
// An emergency access request for a sample device composed into container bytes and read back,
// with its trace lines, in both encryption algorithms.
int RunContainer(Context& context);
// The legacy root set-up lines of the first factory call, and none for the next one.
int RunLegacyRoot(Context& context);
// The state road of the tray facade: a product component's state reports and what the trays of
// the users' sessions receive.
int RunState(Context& context);
// Product information with the operating system's text, the bases date and the administration
// statistics, and a tray's password checks with what the tray hears of them.
int RunProduct(Context& context);

// A reputation look-up of a file: the window opened in the caller's tray and updated from the
// reputation service's answer on a thread of its own; then a consent request of a settings change
// that the tray accepts, its verdict handed back to the client that asked.
int RunReputation(Context& context);

// The tray facade's reports: a page of report rows of the host's store through a cursor.
int RunReports(Context& context);
// Facade services: a product event written to the (recording) event log, the system idle state
// following the screen saver and a locked session, and profile statistics ticks.
int RunServices(Context& context);
// The tray facade's tasks: the task list, its counts and the task events while a scan starts and
// ends.
int RunTasks(Context& context);
// The connector's offline report store: events stored while no connector is set, the store's row
// count, their replay when the connector comes back, and the store kept at shutdown.
int RunOffline(Context& context);
// The connector's send-to-vendor packages: a threat object's and a module's written, read through
// the package object and listed as zip archives, and deleted with their last reference.
int RunConnector(Context& context);

// The device control facade: devices by kind, an emergency access container's round trip through
// the administration side, and its one activation.
int RunDevices(Context& context);
// The protection manager: a confirmed pause with a timed resume that the runtime carries out.
int RunPause(Context& context);
// An on-demand scan started and followed by the tray: its states, its statistics about once a
// second, and its end with the last statistics and the result.
int RunTaskStatistics(Context& context);

// The product's components: the component list with statuses, versions and descriptions from the
// host's settings storage and services, status changes published once per change, a device burst
// handed on in one batch, and a scan's task statistics while it runs and its end.
int RunComponents(Context& context);

// The Explorer shell extension: the commands it offers, a context scan started as a scan profile
// of the runtime, the archive window in the tray, a reputation request and its answer to the product.
int RunShell(Context& context);

// An object of the class through the module's factory, asked for interface I; null with the
// creation's result in result when it fails.
template <class I>
refhost::Ref<I> CreateObject(Context& context, yzo::clsid_t clsid, yzo::result_t& result) {
  refhost::Module::FactoryAnswer answer = context.module.GetFactory(&context.host.locator(), clsid);
  result = answer.result;
  refhost::Ref<I> object;
  if (answer.factory) result = answer.factory->CreateInstance(&context.host.locator(), I::iid, object.put_void());
  return object;
}

// Output helpers shared by the scenarios.
std::string ToUtf8(std::u16string_view text);
// "0x" and eight hexadecimal digits.
std::string Hex(std::uint32_t value);
// "0x80000043 (Not implemented)"
std::string ResultText(std::uint32_t result);
// The tracer's lines, indented, and then forgets them.
void PrintTraceLines(refhost::Tracer& tracer, const char* indent);

}  // namespace demo
