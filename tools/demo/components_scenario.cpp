/*
 * Runs the component and device facades against a host filled with sample data and prints what
 * their clients hear. RunComponents prepares the host, then runs the component list, the device
 * burst and the task statistics, adding up their results. The first two create module objects and
 * register some of them in the host's locator, so that objects made later can find them there.
 * Small client objects subscribe to the events, the scenario causes changes on the host side, and
 * the clients print the callbacks. Clients are unsubscribed before their references end, and
 * registrations are taken back afterwards.
 */
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "contracts/components.h"
#include "contracts/device_monitor.h"
#include "contracts/varnel_localizer.h"
#include "host/legacy/task_manager.h"
#include "host/product/component_list_services.h"
#include "scenario.h"

namespace demo {
namespace {

using namespace product::facade;
namespace dc = product::facade::device_control;
using namespace product::facade::component_info;
using namespace product::facade::component_status_provider;
using narrow_t = yzo::types::basic_string_t<char>;

constexpr yzo::clsid_t kInfoProvider = 0xeb347eb7;
constexpr yzo::clsid_t kStatusProvider = 0x022f6abb;
constexpr yzo::clsid_t kChangeEvents = 0xe154b5b6;
constexpr yzo::clsid_t kLegacyLocalizer = 0x9f0e40ee;
constexpr yzo::clsid_t kDeviceDispatcher = 0xa6b97d6b;
constexpr yzo::clsid_t kDeviceFacade = 0x9638b2d2;

// A value outside the listed ones gives "?", which keeps it apart from eComponentUnknown, printed
// as "unknown".
const char* StatusText(std::uint32_t status) {
  switch (status) {
    case eComponentRunning: return "running";
    case eComponentStopped: return "stopped";
    case eComponentDisabled: return "disabled";
    case eComponentFailed: return "failed";
    case eComponentNotInstalled: return "not installed";
    case eComponentUnknown: return "unknown";
    default: return "?";
  }
}

class PrintingStatusClient final : public refhost::HostObject<IComponentStatusChangeEvents> {
 public:
  yzo::result_t OnComponentStatusChanged(const narrow_t& id, const std::uint32_t& status) override {
    // The id is copied into a string because a view need not end in a zero, as %s requires; the
    // temporary lives until printf returns.
    std::printf("    client: %s is now %s\n", std::string(id.view()).c_str(), StatusText(status));
    return 0;
  }
};

// Prints the three device events and signals once the history has heard of new devices.
class PrintingDeviceClient final
    : public refhost::HostObject<IDeviceMonitorPostponedEvents, IDevicesHistoryEvents, dc::IDeviceStateEvents> {
 public:
  yzo::result_t OnChanged(const DeviceChangeEvents& events) override {
    std::printf("    client: one batch of %u system device changes\n", events.size());
    return 0;
  }
  // Differs from the other OnChanged by its parameter type alone. The devices are printed before
  // the counter goes up, so a thread that WaitForHistories lets go on finds these lines already
  // written.
  yzo::result_t OnChanged(const dc::DeviceList& devices) override {
    std::printf("    client: devices seen for the first time:");
    Print(devices);
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_histories;
    m_heard.notify_all();
    return 0;
  }
  yzo::result_t OnDevicesStatesChanged(const dc::DeviceList& devices) override {
    std::printf("    client: new or changed devices:");
    Print(devices);
    return 0;
  }
  // Waits until n history calls in total have come since the client was made, or gives up after 20
  // seconds and returns false. The predicate reads the running count, so calls that came before
  // the wait are not lost.
  bool WaitForHistories(int n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_heard.wait_for(lock, std::chrono::seconds(20), [&] { return m_histories >= n; });
  }

 private:
  static void Print(const dc::DeviceList& devices) {
    for (const auto& d : devices)
      std::printf(" %s (%s)", ToUtf8(d.friendlyName.view()).c_str(), d.isConnected ? "connected" : "not connected");
    std::printf("\n");
  }
  std::mutex m_mutex;
  std::condition_variable m_heard;
  // Guarded by m_mutex. It counts calls, not devices: one call listing two devices adds 1.
  int m_histories = 0;
};

// Returns the number of failed steps; each "!= 0" adds 1 for a call that did not succeed.
int RunComponentList(Context& context, const refhost::ComponentServices& services) {
  yzo::result_t r = 0;
  int failures = 0;
  const auto localizer = CreateObject<product_connector_facade::IVarnelLocalizer>(context, kLegacyLocalizer, r);
  // The localizer is optional here: without it the run goes on and no failure is counted. The
  // information provider below is required, since the loop over the components asks it about each
  // id.
  if (localizer) context.host.locator().Register(product_connector_facade::IVarnelLocalizer::iid, localizer.get());
  const auto info = CreateObject<IComponentInfoProvider>(context, kInfoProvider, r);
  std::printf("component information provider: %s\n", ResultText(r).c_str());
  if (!info) return 1;
  context.host.locator().Register(IComponentInfoProvider::iid, info.get());
  const auto status = CreateObject<IComponentStatusProvider>(context, kStatusProvider, r);
  std::printf("component status provider: %s\n", ResultText(r).c_str());
  if (status) {
    context.host.locator().Register(IComponentStatusProvider::iid, status.get());
    ComponentIds ids;
    failures += status->GetComponentList(ids) != 0;
    std::printf("  %u components from the settings storage and the named ones:\n", ids.size());
    for (const auto& id : ids) {
      // Both are made anew for each id, so a failed call cannot show the values of the component
      // before it.
      std::uint32_t state = 0;
      ComponentInfo record;
      failures += status->GetComponentStatus(id, state) != 0;
      failures += info->GetComponentInfo(id, record) != 0;
      // The version packs four 16-bit numbers, the highest first: 0x000C000400000203 prints as
      // 12.4.0.515.
      std::printf("    %-26s %-14s version %u.%u.%u.%u  %s\n", std::string(id.view()).c_str(), StatusText(state),
                  unsigned(record.version >> 48 & 0xffff), unsigned(record.version >> 32 & 0xffff),
                  unsigned(record.version >> 16 & 0xffff), unsigned(record.version & 0xffff),
                  ToUtf8(record.description.view()).c_str());
    }
    {
      // The inner block drops the events object and its client while the status provider is still
      // registered; the provider is unregistered only after it.
      const auto events = CreateObject<IComponentStatusChangeEventsSubscription>(context, kChangeEvents, r);
      std::printf("component status change events: %s\n", ResultText(r).c_str());
      if (events) {
        const auto client = refhost::Make<PrintingStatusClient>();
        failures += events->Subscribe(client.get()) != 0;
        auto& tm = context.host.legacy().taskManager();
        std::printf("  Firewall is paused, twice\n");
        // The same request goes out twice, so the output shows whether a repeated state reaches
        // the client again.
        tm.SetProfileState("Firewall", TASK_REQUEST_PAUSE, 0);
        tm.SetProfileState("Firewall", TASK_REQUEST_PAUSE, 0);
        tm.WaitIdle();
        std::printf("  disk encryption fails\n");
        // RunComponents set {1, 2, 1}, so just the middle value changes. It is set before the
        // message is sent: the message carries null pointers and a zero size, so a receiver has to
        // read the new statuses elsewhere.
        services.encryption->SetStatuses({1, 3, 1});
        context.host.legacy().Send(refhost::legacy::Runtime::TaskManagerObject(), 0x1281f94d, 1, nullptr, nullptr, 0);
        std::printf("  the reputation network's access is switched off\n");
        services.zunAccess->Announce(2);
        failures += events->Unsubscribe(client.get()) != 0;
      } else {
        ++failures;
      }
    }
    context.host.locator().Unregister(IComponentStatusProvider::iid);
  } else {
    ++failures;
  }
  context.host.locator().Unregister(IComponentInfoProvider::iid);
  context.host.locator().Unregister(product_connector_facade::IVarnelLocalizer::iid);
  return failures;
}

int RunDeviceBurst(Context& context) {
  yzo::result_t r = 0;
  refhost::DeviceHistory& history = context.host.devices().deviceControl->history();
  const auto stick = refhost::MakeDeviceRecord(13, u"USBSTOR\\DISK&VEN_DEMO&PROD_STICK\\0001", u"0001", u"Demo stick");
  // The stick is in the history before the dispatcher exists, so pulling it later changes a known
  // device, while the camera and the phone are new ones.
  history.SetDevices({stick}, {stick});
  const auto facade = CreateObject<dc::IDeviceControlFacade>(context, kDeviceFacade, r);
  if (!facade) return 1;
  context.host.locator().Register(dc::IDeviceControlFacade::iid, facade.get());
  int failures = 0;
  {
    const auto dispatcher = CreateObject<IDeviceMonitorBlockingEvents>(context, kDeviceDispatcher, r);
    std::printf("device monitor events dispatcher: %s\n", ResultText(r).c_str());
    if (dispatcher) {
      // The history calls the dispatcher from here on. The receiver is set back to null below,
      // before the dispatcher's reference goes out of scope.
      history.SetChangeReceiver(dispatcher.get());
      const auto client = refhost::Make<PrintingDeviceClient>();
      std::printf("  a client subscribes to the three events\n");
      // One client serves all three subscriptions: client.get() converts to the event interface
      // that each Subscribe takes.
      failures +=
          yzo::QueryAs<IDeviceMonitorPostponedEventsSubscription>(dispatcher.get())->Subscribe(client.get()) != 0;
      failures += yzo::QueryAs<IDevicesHistoryEventsSubscription>(dispatcher.get())->Subscribe(client.get()) != 0;
      failures += yzo::QueryAs<dc::IDeviceStateEventsSubscription>(dispatcher.get())->Subscribe(client.get()) != 0;
      std::printf("  a camera and a phone are plugged in and the stick is pulled, within a second\n");
      history.Plug(refhost::MakeDeviceRecord(5, u"USB\\VID_046D&PID_0825\\CAM", u"CAM1", u"Web camera"));
      history.Plug(refhost::MakeDeviceRecord(9, u"USB\\VID_18D1&PID_4EE7\\PHONE", u"P1", u"Phone"));
      history.Unplug(stick);
      // Two calls are expected, one for each Plug of a new device. Waiting comes before the
      // unsubscribing, which would otherwise cut off events still on their way; running out of
      // time counts as one failure.
      if (!client->WaitForHistories(2)) ++failures;
      failures +=
          yzo::QueryAs<IDeviceMonitorPostponedEventsSubscription>(dispatcher.get())->Unsubscribe(client.get()) != 0;
      failures += yzo::QueryAs<IDevicesHistoryEventsSubscription>(dispatcher.get())->Unsubscribe(client.get()) != 0;
      failures += yzo::QueryAs<dc::IDeviceStateEventsSubscription>(dispatcher.get())->Unsubscribe(client.get()) != 0;
      history.SetChangeReceiver(nullptr);
    } else {
      ++failures;
    }
  }
  context.host.locator().Unregister(dc::IDeviceControlFacade::iid);
  return failures;
}

}  // namespace

int RunComponents(Context& context) {
  // Lives until this function returns, so the components and devices can use the services
  // throughout.
  refhost::ComponentServices services;
  services.RegisterWith(context.host.locator());
  refhost::AddSampleComponents(*services.storage);
  context.host.legacy().taskManager().AddComponentProfiles(0x300031, true);
  // Removed after the component profiles are added, since adding them later could bring it back.
  // WaitIdle then lets the task manager finish before any status is read.
  context.host.legacy().taskManager().RemoveProfile("AMSI");
  context.host.legacy().taskManager().WaitIdle();
  context.host.environment().Set(u"ProductDisplayVersion", u"12.4.0.515");
  context.host.productServices().SetTemplate("$RemovableDevicesEncryptionText", u"Removable Drive Encryption");
  services.encryption->SetStatuses({1, 2, 1});
  services.features->SetInstalled(13, false);
  int failures = RunComponentList(context, services);
  failures += RunDeviceBurst(context);
  // Taken out of the locator before the services are destroyed at the return; the task statistics
  // therefore run without these registrations.
  services.UnregisterFrom(context.host.locator());
  return failures + RunTaskStatistics(context);
}

}  // namespace demo
