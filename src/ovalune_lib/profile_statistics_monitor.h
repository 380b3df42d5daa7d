#pragma once
// product::facade::ProfileStatisticsMonitor: hands the statistics of product profiles to
// subscribed clients, each at its own interval in whole seconds, and once on request. One worker
// thread, started by the first subscription, ticks about once a second while anybody subscribes.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contracts/product_settings_service.h"
#include "contracts/profile_statistics.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/thread.h"
#include "yzo/unique_any.h"

namespace product::facade {

class ProfileStatisticsMonitor
    : public yzo::object::Ifaces<IProfileStatisticsMonitorController, IProfileStatisticsMonitorEventsSubscription> {
 public:
  // Takes the product settings service (the statistics source) and the tracer; no thread yet.
  explicit ProfileStatisticsMonitor(yzo::IServiceLocator* locator);
  // Stops and joins the worker (after the tick in progress, if any). Released inside a tick's
  // OnStatistics, on the worker itself, it only stops the tick and detaches: the worker leaves
  // after that call and lets the registry and the services go.
  ~ProfileStatisticsMonitor();

  // A subscriber holds one subscription; a second Subscribe is refused with 0x80010105 and a
  // failed Subscribe leaves any subscription as it was.
  yzo::result_t Subscribe(IProfileStatisticsMonitorEvents* subscriber, const yzo::types::basic_string_t<char>& profile,
                          std::uint32_t interval) override;
  yzo::result_t Unsubscribe(IProfileStatisticsMonitorEvents* subscriber) override;
  yzo::result_t Refresh(IProfileStatisticsMonitorEvents* subscriber) override;

  // The registry of subscriptions (the name is spelled so), guarded by its own lock; ticks run
  // under it.
  class SubscriberInfoContianer {
   public:
    explicit SubscriberInfoContianer(yzo::intrusive_ptr<yzo::ITracer> tracer);
    ~SubscriberInfoContianer();

    HANDLE SubscribersPresentEvent() const noexcept { return m_subscribersPresent.get(); }
    // False when the subscriber is registered already (under any profile).
    bool Add(IProfileStatisticsMonitorEvents* subscriber, const yzo::types::basic_string_t<char>& profile,
             std::uint64_t interval);
    // The references of the removed subscription go to released, for the caller to let go of
    // after the lock.
    void Remove(IProfileStatisticsMonitorEvents* subscriber,
                std::vector<yzo::intrusive_ptr<IProfileStatisticsMonitorEvents>>& released);
    // The subscriber's profile, or false when it is not registered.
    bool FindProfile(IProfileStatisticsMonitorEvents* subscriber, yzo::types::basic_string_t<char>& profile);
    // One tick of step units: every due subscriber gets its profile's statistics, fetched at
    // most once per profile; a profile whose fetch fails is skipped for this tick. Once stop is
    // set, no further subscriber is called.
    void Notify(IProductSettingsService& source, std::uint64_t step, const std::atomic<bool>& stop);
    // Whether the calling thread runs a tick now (its subscribers may not change the registry).
    bool IsNotifyingThread() const noexcept { return m_notifyingThread == ::GetCurrentThreadId(); }

   private:
    struct Entry {
      std::uint64_t interval;
      std::uint64_t remaining;
      yzo::intrusive_ptr<IProfileStatisticsMonitorEvents> subscriber;
    };
    struct Profile {
      yzo::types::basic_string_t<char> name;
      std::vector<Entry> entries;
    };

    yzo::intrusive_ptr<yzo::ITracer> m_tracer;
    yzo::unique_handle m_subscribersPresent;
    yzo::CriticalSection m_lock;
    std::map<std::string, Profile> m_profiles;
    std::map<IProfileStatisticsMonitorEvents*,
             std::pair<std::string, yzo::intrusive_ptr<IProfileStatisticsMonitorEvents>>>
        m_subscribers;
    DWORD m_notifyingThread = 0;
  };

 private:
  class Worker;
  struct Services;
  // What the worker touches, held by the monitor and by the worker.
  struct Core {
    explicit Core(Services&& services);
    yzo::result_t Monitor() noexcept;

    yzo::intrusive_ptr<yzo::ITracer> tracer;
    yzo::intrusive_ptr<IProductSettingsService> settingsCompatibilityFacade;
    SubscriberInfoContianer subscribers;
    yzo::unique_handle stopEvent;
    std::atomic<bool> stopping{false};
  };
  void StartMonitoring();

  std::shared_ptr<Core> m_core;
  // Aliases of the core's, for the operations.
  yzo::ITracer* const m_tracer;
  IProductSettingsService& m_settingsCompatibilityFacade;
  SubscriberInfoContianer& m_subscribers;
  yzo::Mutex m_startLock;
  bool m_started = false;
  yzo::ModuleThread m_worker;
};

}  // namespace product::facade
