/*
 * Collects device change notifications and delivers them to three kinds of subscribers from one
 * worker thread. The public class mostly forwards to Impl, which holds the queue, the cache and
 * the subscriber lists; Worker shares ownership of Impl and runs Monitor. A change goes through
 * QueueChange into the queue, Monitor takes it out with the rest of its burst, and RunCycle raises
 * the batch and then the differences between a new device list and the cache. m_queueLock covers
 * the queue and m_historyLock the cache; neither is held while a subscriber is called. Shutdown
 * must precede joining the worker.
 */
#include "ovalune_lib/device_monitor_events_dispatcher.h"

#include <chrono>
#include <functional>
#include <string_view>
#include <utility>

#include "common/uuid_helpers.h"
#include "product_tray_facade_lib/device_control_facade_converters.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/event_dispatcher.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

using device_control::DeviceInfo;
using device_control::DeviceList;

constexpr char kSource[] = "device_monitor_events_dispatcher";
constexpr char kConstructor[] = "product::facade::DeviceMonitorEventsDispatcher::DeviceMonitorEventsDispatcher";
constexpr char kDestructor[] = "product::facade::DeviceMonitorEventsDispatcher::~DeviceMonitorEventsDispatcher";
constexpr char kOnDeviceChanged[] = "product::facade::DeviceMonitorEventsDispatcher::OnDeviceChanged";
constexpr char kSubscribe[] = "product::facade::DeviceMonitorEventsDispatcher::Subscribe";
constexpr char kUnsubscribe[] = "product::facade::DeviceMonitorEventsDispatcher::Unsubscribe";
constexpr char kMonitor[] = "product::facade::DeviceMonitorEventsDispatcher::Monitor";
constexpr char kUpdate[] = "product::facade::DeviceMonitorEventsDispatcher::UpdateCachedHistoryAndGetDiffs";
constexpr char kRaisePostponed[] = "product::facade::DeviceMonitorEventsDispatcher::RaiseDeviceMonitorPostponedEvents";
constexpr char kRaiseStates[] = "product::facade::DeviceMonitorEventsDispatcher::RaiseDeviceStateEvents";
constexpr char kRaiseHistory[] = "product::facade::DeviceMonitorEventsDispatcher::RaiseDevicesHistoryEvents";

// The overloads of Subscribe and Unsubscribe share one name in the trace; these suffixes tell
// which list was meant.
constexpr char kPostponedList[] = "(IDeviceMonitorPostponedEvents)";
constexpr char kHistoryList[] = "(IDevicesHistoryEvents)";
constexpr char kStateList[] = "(IDeviceStateEvents)";

// Counted from the moment the worker notices a queued change, and not extended by later ones, so a
// steady stream of changes cannot put delivery off indefinitely.
constexpr std::chrono::milliseconds kBurstWindow{1000};

// The braced GUID: its 16 bytes in memory order, upper case, grouped 8-4-4-4-12.
struct BracedGuid {
  const GUID& guid;
};
yzo::TraceStream& operator<<(yzo::TraceStream& s, BracedGuid g) {
  // 32 hex digits and 4 dashes fill the buffer exactly, leaving no room for a terminator, hence
  // the explicit length given to the view below.
  char text[36];
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&g.guid);
  UuidToChars(bytes, bytes + sizeof(GUID), text, text + sizeof(text));
  return s << '{' << std::string_view(text, sizeof(text)) << '}';
}

// Wrapping the number in a type of its own selects the operator below; a bare std::uint32_t would
// not be written as a name.
struct ActionText {
  std::uint32_t action;
};
yzo::TraceStream& operator<<(yzo::TraceStream& s, ActionText a) {
  switch (a.action) {
    case eDeviceActionUnknown: return s << "Unknown";
    case eDeviceActionConnected: return s << "Connected";
    case eDeviceActionRemoved: return s << "Removed";
    default:
      // A value that matches no single name is read as bit flags, so one with both bits set comes
      // out as "Unknown|Connected|Removed".
      s << "Unknown";
      if (a.action & eDeviceActionConnected) s << "|Connected";
      if (a.action & eDeviceActionRemoved) s << "|Removed";
      return s;
  }
}

// Holds a reference only, so it has to be used within the lifetime of the list, as the temporaries
// in the trace statements do.
struct EventList {
  const DeviceChangeEvents& events;
};
yzo::TraceStream& operator<<(yzo::TraceStream& s, EventList list) {
  s << "[size=" << list.events.size() << ": \n";
  for (const DeviceChangeEvent& e : list.events)
    s << "(classGuid=" << BracedGuid{e.classGuid} << " action=" << ActionText{e.action} << " rawName=" << e.rawName
      << "),\n";
  return s << ']';
}

struct Devices {
  const DeviceList& devices;
};
yzo::TraceStream& operator<<(yzo::TraceStream& s, Devices list) {
  device_control::WriteDeviceList(s, list.devices);
  return s;
}

// The "0x" prefix is written by the callers, not here.
struct Pointer {
  const void* p;
};
yzo::TraceStream& operator<<(yzo::TraceStream& s, Pointer p) {
  return s << yzo::trace::hex(reinterpret_cast<std::uintptr_t>(p.p));
}

// Identity leaves out the names and the connection state, so a device that is unplugged or renamed
// is still the same device. Any field added here or removed must be matched in IdentityHash.
bool SameDevice(const DeviceInfo& a, const DeviceInfo& b) noexcept {
  return a.deviceType == b.deviceType && a.hardwareId.view() == b.hardwareId.view() &&
         a.serialNumber.view() == b.serialNumber.view();
}

// Decides whether a known device is reported as changed. A field missing from this comparison can
// differ without any event and without the cache taking the new value.
bool SameRecord(const DeviceInfo& a, const DeviceInfo& b) noexcept {
  return SameDevice(a, b) && a.friendlyName.view() == b.friendlyName.view() && a.vidPid.view() == b.vidPid.view() &&
         a.parentHardwareId.view() == b.parentHardwareId.view() && a.secondaryName.view() == b.secondaryName.view() &&
         a.isConnected == b.isConnected;
}

// Calls every subscriber of dispatcher with list; one that fails is traced and the others still
// get the list, so that no device is lost to them for good.
template <class Dispatcher, class Events, class List>
void RaiseToAll(Dispatcher& dispatcher, yzo::result_t (Events::*event)(const List&), const List& list,
                const std::atomic<bool>& shutdown, yzo::ITracer* tracer, const char* name, const char* failure) {
  typename Dispatcher::SubscriberIterator it(dispatcher);
  // The flag is read before each step, so a shutdown during a callback lets that call finish and
  // skips the remaining subscribers.
  while (!shutdown && it.MoveNext()) {
    Events* subscriber = it.Current();
    // The member pointer lets one loop serve three interfaces whose methods differ in name and
    // list type.
    const yzo::result_t r = (subscriber->*event)(list);
    if (yzo::Failed(r))
      YZO_TRACE(tracer, yzo::eTraceError)
          << name << failure << ": subscriber = 0x" << Pointer{subscriber} << ", result = " << yzo::trace::result(r);
  }
}

}  // namespace

// Hashes exactly the three fields that SameDevice compares, so equal devices get equal hashes and
// are found in the same range. Hashing a field that SameDevice ignores would make a known device
// look new. The multiplication makes the order of the fields count, so swapping the two texts
// normally gives another hash.
std::size_t DeviceHistoryCache::IdentityHash(const DeviceInfo& device) noexcept {
  const std::hash<std::u16string_view> text;
  std::size_t h = device.deviceType;
  h = h * 0x9e3779b1u ^ text(device.hardwareId.view());
  return h * 0x9e3779b1u ^ text(device.serialNumber.view());
}

// With A cached and fresh holding A with isConnected flipped plus an unknown B, changed receives A
// and B while newDevices receives only B. Both lists are appended to, so callers pass empty ones.
// A cached device that is absent from fresh is neither touched nor reported.
void DeviceHistoryCache::Update(const DeviceList& fresh, DeviceList& changed, DeviceList& newDevices,
                                const std::atomic<bool>& stop) {
  for (const DeviceInfo& device : fresh) {
    if (stop) return;
    const std::size_t hash = IdentityHash(device);
    DeviceInfo* cached = nullptr;
    // Different devices may share a hash, so each candidate is compared in full; the loop ends at
    // the first match.
    for (auto [it, end] = m_index.equal_range(hash); it != end && !cached; ++it)
      if (SameDevice(m_devices[it->second], device)) cached = &m_devices.begin()[it->second];
    if (!cached) {
      // The index stores positions, not pointers, so its entries stay right when m_devices grows;
      // this works because devices are only appended and never reordered.
      const auto position = m_devices.size();
      m_devices.push_back(device);
      try {
        m_index.emplace(hash, position);
      } catch (...) {
        // Takes the device out again when the index entry could not be made. Left in the list
        // without an entry, it would not be found on the next read and would be added a second
        // time.
        m_devices.resize(position);
        throw;
      }
      changed.push_back(device);
      newDevices.push_back(device);
      continue;
    }
    if (SameRecord(*cached, device)) continue;
    // Recorded before the cache is overwritten: if this append throws, the old record stays and
    // the next read finds the difference again.
    changed.push_back(device);
    *cached = device;
  }
}

using PostponedDispatcher =
    yzo::EventDispatcher2<IDeviceMonitorPostponedEventsSubscription, IDeviceMonitorPostponedEvents>;
using HistoryDispatcher = yzo::EventDispatcher2<IDevicesHistoryEventsSubscription, IDevicesHistoryEvents>;
using StateDispatcher =
    yzo::EventDispatcher2<device_control::IDeviceStateEventsSubscription, device_control::IDeviceStateEvents>;

// The subscriber lists, the queue and the cache, held by the dispatcher and by its worker.
class DeviceMonitorEventsDispatcher::Impl final
    : public yzo::SimpleObjectBase<PostponedDispatcher, HistoryDispatcher, StateDispatcher> {
 public:
  Impl(yzo::intrusive_ptr<device_control::IDeviceControlFacade> deviceList, yzo::intrusive_ptr<yzo::ITracer> tracer)
      : m_tracer(std::move(tracer)), m_deviceList(std::move(deviceList)) {}

  yzo::result_t QueueChange(const DeviceChangeEvent& event);
  yzo::result_t Subscribe(IDeviceMonitorPostponedEvents* subscriber) override;
  yzo::result_t Unsubscribe(IDeviceMonitorPostponedEvents* subscriber) override;
  yzo::result_t Subscribe(IDevicesHistoryEvents* subscriber) override;
  yzo::result_t Unsubscribe(IDevicesHistoryEvents* subscriber) override;
  yzo::result_t Subscribe(device_control::IDeviceStateEvents* subscriber) override;
  yzo::result_t Unsubscribe(device_control::IDeviceStateEvents* subscriber) override;

  yzo::result_t Monitor() noexcept;
  void UpdateCachedHistoryAndGetDiffs(DeviceList& changed, DeviceList& newDevices);
  // Sets the shutdown flag under the queue lock and wakes the worker.
  void Shutdown() noexcept;

 private:
  // One burst: false when the worker is to end.
  bool RunCycle(const DeviceChangeEvents& batch);
  // Each calls every subscriber of its list; a subscriber's failure is traced and the walk goes on.
  void RaiseDeviceMonitorPostponedEvents(const DeviceChangeEvents& events);
  void RaiseDeviceStateEvents(const DeviceList& devices);
  void RaiseDevicesHistoryEvents(const DeviceList& devices);

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<device_control::IDeviceControlFacade> m_deviceList;
  // Guards m_history, which the worker, the dispatcher's constructor and new history subscribers
  // all reach. It is never taken together with m_queueLock, so the two need no locking order.
  yzo::CriticalSection m_historyLock;
  DeviceHistoryCache m_history;
  // Guards m_queue and the setting of m_shutdown; m_queueChanged is waited on with it.
  yzo::Mutex m_queueLock;
  yzo::ConditionVariable m_queueChanged;
  // Goes from false to true once and is never reset. It is atomic because the subscriber loops,
  // the cache update and the entry checks read it without m_queueLock.
  std::atomic<bool> m_shutdown{false};
  DeviceChangeEvents m_queue;
};

// The worker's body, holding what it touches: the dispatcher may go while it delivers.
class DeviceMonitorEventsDispatcher::Worker final : public yzo::SimpleObjectBase<yzo::IRunnable> {
 public:
  explicit Worker(yzo::intrusive_ptr<Impl> impl) noexcept : m_impl(std::move(impl)) {}
  yzo::result_t Run() override { return m_impl->Monitor(); }

 private:
  yzo::intrusive_ptr<Impl> m_impl;
};

// Impl is built from m_deviceControlFacade and m_tracer, so both must stay declared before m_impl
// in the class: members are initialised in order of declaration, whatever the order written here.
DeviceMonitorEventsDispatcher::DeviceMonitorEventsDispatcher(yzo::IServiceLocator* locator)
    : m_deviceControlFacade(yzo::GetInterface<device_control::IDeviceControlFacade>(locator)),
      m_locator(locator),
      m_tracer(yzo::GetInterface<yzo::ITracer>(locator)),
      m_impl(yzo::MakeSimpleObject<Impl>(m_deviceControlFacade, m_tracer)) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor;
  YZO_CHECK_RESULT(m_worker.Start(yzo::MakeSimpleObject<Worker>(m_impl).get()));
  try {
    // Both lists are discarded; the call serves only to fill the cache, so that the worker's later
    // reads have something to be compared with.
    DeviceList changed, newDevices;
    m_impl->UpdateCachedHistoryAndGetDiffs(changed, newDevices);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the worker started
    // above has to be stopped and joined here before the exception goes on.
    m_impl->Shutdown();
    m_worker.Join();
    throw;
  }
}

DeviceMonitorEventsDispatcher::~DeviceMonitorEventsDispatcher() {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDestructor << " begin.";
  // Monitor leaves its loop only once the shutdown flag is set, so joining first would wait for a
  // worker that has no reason to end.
  m_impl->Shutdown();
  m_worker.Join();
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kDestructor << " end.";
}

yzo::result_t DeviceMonitorEventsDispatcher::OnDeviceChanged(const DeviceChangeEvent& event) {
  return m_impl->QueueChange(event);
}

// Shares the queue with OnDeviceChanged; from here on nothing records which of the two
// notifications a change came from.
yzo::result_t DeviceMonitorEventsDispatcher::OnDeviceInterfaceChanged(const DeviceChangeEvent& event) {
  return m_impl->QueueChange(event);
}

yzo::result_t DeviceMonitorEventsDispatcher::Subscribe(IDeviceMonitorPostponedEvents* subscriber) {
  return m_impl->Subscribe(subscriber);
}

yzo::result_t DeviceMonitorEventsDispatcher::Unsubscribe(IDeviceMonitorPostponedEvents* subscriber) {
  return m_impl->Unsubscribe(subscriber);
}

yzo::result_t DeviceMonitorEventsDispatcher::Subscribe(IDevicesHistoryEvents* subscriber) {
  return m_impl->Subscribe(subscriber);
}

yzo::result_t DeviceMonitorEventsDispatcher::Unsubscribe(IDevicesHistoryEvents* subscriber) {
  return m_impl->Unsubscribe(subscriber);
}

yzo::result_t DeviceMonitorEventsDispatcher::Subscribe(device_control::IDeviceStateEvents* subscriber) {
  return m_impl->Subscribe(subscriber);
}

yzo::result_t DeviceMonitorEventsDispatcher::Unsubscribe(device_control::IDeviceStateEvents* subscriber) {
  return m_impl->Unsubscribe(subscriber);
}

void DeviceMonitorEventsDispatcher::Impl::Shutdown() noexcept {
  {
    // The flag is set under the lock the worker holds while testing its wait condition. Without
    // it, the flag and the wake-up could both fall between that test and the sleep, and the worker
    // would sleep on.
    const std::lock_guard<yzo::Mutex> lock(m_queueLock);
    m_shutdown = true;
  }
  m_queueChanged.notify_all();
}

yzo::result_t DeviceMonitorEventsDispatcher::Impl::QueueChange(const DeviceChangeEvent& event) {
  return yzo::CallWithBoundary(m_tracer.get(), kOnDeviceChanged, [&] {
    // Read without the lock as a quick exit. A change that slips past while shutdown begins is
    // queued but not delivered, since Monitor checks the flag before taking a batch.
    if (m_shutdown) {
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnDeviceChanged << " Shutting down. Skip processing system events.";
      return;
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnDeviceChanged << " classGuid = " << BracedGuid{event.classGuid}
                                         << " rawName = " << event.rawName << " action = " << ActionText{event.action};
    {
      // Held just for the append, so the reporting thread waits neither for tracing nor for
      // subscribers.
      const std::lock_guard<yzo::Mutex> lock(m_queueLock);
      m_queue.push_back(event);
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kOnDeviceChanged << " notify.";
    // One wake-up is enough because a single worker waits on this condition.
    m_queueChanged.notify_one();
  });
}

yzo::result_t DeviceMonitorEventsDispatcher::Impl::Subscribe(IDeviceMonitorPostponedEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribe, [&] {
    // After shutdown the worker makes no more calls, so the subscriber is refused with eNotReady
    // instead of joining a list that stays silent.
    if (m_shutdown) {
      YZO_TRACE(m_tracer, yzo::eTraceError)
          << kSubscribe << kPostponedList << " Shutting down. Failed to subscribe the subscriber = 0x"
          << Pointer{subscriber};
      return yzo::eNotReady;
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribe << kPostponedList << " subscriber = 0x" << Pointer{subscriber};
    return PostponedDispatcher::Subscribe(subscriber);
  });
}

// Unlike a history subscriber, a state subscriber receives no initial list; it hears only of
// differences found by later cycles.
yzo::result_t DeviceMonitorEventsDispatcher::Impl::Subscribe(device_control::IDeviceStateEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribe, [&] {
    if (m_shutdown) {
      YZO_TRACE(m_tracer, yzo::eTraceError)
          << kSubscribe << kStateList << " Shutting down. Failed to subscribe the subscriber = 0x"
          << Pointer{subscriber};
      return yzo::eNotReady;
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribe << kStateList << " subscriber = 0x" << Pointer{subscriber};
    return StateDispatcher::Subscribe(subscriber);
  });
}

yzo::result_t DeviceMonitorEventsDispatcher::Impl::Subscribe(IDevicesHistoryEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kSubscribe, [&] {
    if (m_shutdown) {
      YZO_TRACE(m_tracer, yzo::eTraceError)
          << kSubscribe << kHistoryList << " Shutting down. Failed to subscribe the subscriber = 0x"
          << Pointer{subscriber};
      return yzo::eNotReady;
    }
    DeviceList history;
    {
      // The lock covers only the reading of the list. The subscriber is called after its release,
      // so a slow one does not hold up the worker's cache update.
      yzo::CriticalSectionGuard guard(m_historyLock);
      history = m_history.Devices();
    }
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribe << kHistoryList << " subscriber = 0x" << Pointer{subscriber};
    const yzo::result_t subscribed = HistoryDispatcher::Subscribe(subscriber);
    // Checked before the first delivery, so a subscriber that was refused is not called.
    if (yzo::Failed(subscribed))
      throw yzo::ResultCodeException(kSource, __LINE__, subscribed, std::string(kSubscribe) + " failed on Subscribe");
    if (!history.empty()) {
      YZO_TRACE(m_tracer, yzo::eTraceInfo) << kSubscribe << " call IDevicesHistoryEvents::OnChanged."
                                           << " New devices: " << Devices{history};
      // Runs on the subscribing thread, before Subscribe returns, whereas later lists arrive on
      // the worker.
      const yzo::result_t r = subscriber->OnChanged(history);
      if (yzo::Failed(r))
        throw yzo::ResultCodeException(kSource, __LINE__, r, std::string(kSubscribe) + " failed on OnChanged");
    }
    return yzo::eOk;
  });
}

// The Unsubscribe overloads do not test m_shutdown, so subscribers can still leave while the
// dispatcher is stopping.
yzo::result_t DeviceMonitorEventsDispatcher::Impl::Unsubscribe(IDeviceMonitorPostponedEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kUnsubscribe, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kUnsubscribe << kPostponedList << " subscriber = 0x" << Pointer{subscriber};
    return PostponedDispatcher::Unsubscribe(subscriber);
  });
}

yzo::result_t DeviceMonitorEventsDispatcher::Impl::Unsubscribe(IDevicesHistoryEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kUnsubscribe, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kUnsubscribe << kHistoryList << " subscriber = 0x" << Pointer{subscriber};
    return HistoryDispatcher::Unsubscribe(subscriber);
  });
}

yzo::result_t DeviceMonitorEventsDispatcher::Impl::Unsubscribe(device_control::IDeviceStateEvents* subscriber) {
  return yzo::CallWithBoundary(m_tracer.get(), kUnsubscribe, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kUnsubscribe << kStateList << " subscriber = 0x" << Pointer{subscriber};
    return StateDispatcher::Unsubscribe(subscriber);
  });
}

// Repeats wait, gather and deliver until shutdown. For example, with an idle worker and changes at
// 0, 400 and 1200 ms, the first two form a batch taken at about 1000 ms; the third stays queued
// and opens the next window once the worker is back at its wait.
yzo::result_t DeviceMonitorEventsDispatcher::Impl::Monitor() noexcept {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kMonitor << " begin.";
  for (bool running = true; running;) {
    // An error ends only its cycle: the batch is not offered again, and the next change starts
    // the next one.
    yzo::CallWithBoundary(m_tracer.get(), kMonitor, [&] {
      DeviceChangeEvents batch;
      {
        std::unique_lock<yzo::Mutex> lock(m_queueLock);
        // The condition is tested before sleeping, so changes queued during the previous cycle
        // start a new one at once, and a spurious wake-up has no effect.
        m_queueChanged.wait(lock, [&] { return m_shutdown || !m_queue.empty(); });
        // The burst window: changes reported meanwhile join the batch.
        m_queueChanged.wait_for(lock, kBurstWindow, [&] { return m_shutdown.load(); });
        if (m_shutdown) {
          // The return below leaves only the lambda; clearing running is what ends the outer loop.
          running = false;
          return;
        }
        // The swap hands over the whole queue and leaves an empty one behind, so delivery can go
        // on without the lock while new changes collect.
        batch.swap(m_queue);
      }
      // If RunCycle throws, this assignment does not happen and running stays true, which keeps
      // the worker alive.
      running = RunCycle(batch);
    });
  }
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kMonitor << " end.";
  return yzo::eOk;
}

// The batch goes out before the device list is read, so postponed subscribers get it even when
// that read fails; the other two kinds then get nothing for this cycle. One added device reported
// by three notifications gives a batch of three, but a single entry in changed and in newDevices.
bool DeviceMonitorEventsDispatcher::Impl::RunCycle(const DeviceChangeEvents& batch) {
  RaiseDeviceMonitorPostponedEvents(batch);
  if (m_shutdown) return false;
  DeviceList changed, newDevices;
  UpdateCachedHistoryAndGetDiffs(changed, newDevices);
  RaiseDeviceStateEvents(changed);
  if (m_shutdown) return false;
  // Whatever the batch's actions: a device that joined the cache is never new again.
  RaiseDevicesHistoryEvents(newDevices);
  return true;
}

void DeviceMonitorEventsDispatcher::Impl::UpdateCachedHistoryAndGetDiffs(DeviceList& changed, DeviceList& newDevices) {
  DeviceList fresh;
  // Called before the lock is taken, so a slow read of the device list does not block a history
  // subscriber. A failure throws here with the cache untouched.
  const yzo::result_t r = m_deviceList->GetDevices(device_control::kAllDevices, &fresh);
  if (yzo::Failed(r))
    throw yzo::ResultCodeException(kSource, __LINE__, r, std::string(kUpdate) + " failed on GetDevices");
  yzo::CriticalSectionGuard guard(m_historyLock);
  m_history.Update(fresh, changed, newDevices, m_shutdown);
}

void DeviceMonitorEventsDispatcher::Impl::RaiseDeviceMonitorPostponedEvents(const DeviceChangeEvents& events) {
  if (events.empty()) return;
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRaisePostponed << " call IDeviceMonitorPostponedEvents::OnChanged."
                                       << " Changed devices: " << EventList{events};
  // Impl has three dispatcher bases; the cast picks the one whose subscribers are to be walked and
  // fixes the template's Dispatcher type.
  RaiseToAll(static_cast<PostponedDispatcher&>(*this), &IDeviceMonitorPostponedEvents::OnChanged, events, m_shutdown,
             m_tracer.get(), kRaisePostponed, " failed OnChanged");
}

void DeviceMonitorEventsDispatcher::Impl::RaiseDeviceStateEvents(const DeviceList& devices) {
  // Often empty: a burst of system changes may leave each device record as it was, and then no
  // subscriber is called.
  if (devices.empty()) return;
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRaiseStates << " call IDeviceStateEvents::OnDevicesStatesChanged."
                                       << " Changed devices: " << Devices{devices};
  RaiseToAll(static_cast<StateDispatcher&>(*this), &device_control::IDeviceStateEvents::OnDevicesStatesChanged, devices,
             m_shutdown, m_tracer.get(), kRaiseStates, " failed OnDevicesStatesChanged");
}

void DeviceMonitorEventsDispatcher::Impl::RaiseDevicesHistoryEvents(const DeviceList& devices) {
  if (devices.empty()) return;
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kRaiseHistory << " call IDevicesHistoryEvents::OnChanged. "
                                       << " New devices: " << Devices{devices};
  // These devices also went to the state subscribers just before, since whatever Update puts into
  // newDevices is put into changed as well.
  RaiseToAll(static_cast<HistoryDispatcher&>(*this), &IDevicesHistoryEvents::OnChanged, devices, m_shutdown,
             m_tracer.get(), kRaiseHistory, " failed on OnChanged");
}

}  // namespace product::facade
