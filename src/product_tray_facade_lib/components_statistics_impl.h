#pragma once
// product::facade::tray::ComponentsStatisticsController: counts the product's protection
// components (existing, enabled, paused, running by group), keeps the last count and tells its
// subscribers when a recount on a legacy profile, task or encryption message gives another one.
#include <cstdint>
#include <string>

#include "contracts/components_statistics.h"
#include "contracts/varnel_abi.h"
#include "tovzel_common/varnel_msg_subscriber/varnel_msg_subscriber.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"
#include "yzo/trace.h"

namespace product::facade::tray {

// "PROFILE_STATE_<name>" for a listed state; any other value as "PROFILE_STATE_UNK" followed by
// "|PROFILE_STATE_<name>" for each state whose bits it all holds.
std::string ToString(std::uint32_t profileState);

// "{ enabled: .., running: { zun: .., protectionAndControl: .., encryption: .. }, paused: ..,
// all: .. }" in the stream's current number base.
yzo::TraceStream& operator<<(yzo::TraceStream& stream, const ComponentsStatistics& statistics);

class ComponentsStatisticsController
    : public yzo::object::Combine<
          yzo::object::Ifaces<IComponentsStatisticsController, IComponentsStatisticsEvents>,
          yzo::EventDispatcher2<IComponentsStatisticsEventsSubscription, IComponentsStatisticsEvents>> {
 public:
  // Takes the task manager, listens to the profile and encryption messages at it and makes the
  // first count; a count that fails makes the creation fail.
  explicit ComponentsStatisticsController(yzo::IServiceLocator* locator);

  yzo::result_t RefreshStatistics() override;
  // Traces the record and hands it to every subscriber; always 0.
  yzo::result_t OnChanged(const ComponentsStatistics* statistics) override;

  // Counts anew and stores the count; raises OnChanged when it differs from the kept one.
  yzo::result_t UpdateStatistic();

 private:
  void GetZunStatistics(ComponentsStatistics& statistics);
  void GetEncryptionStatistics(ComponentsStatistics& statistics);
  void GetComponentStatistics(const char* profile, ComponentsStatistics& statistics);
  yzo::result_t SetStatistic(const ComponentsStatistics& statistics);
  ComponentsStatistics GetStatistic();
  int ProfileMsgReceive(const varnel_helpers::varnel_msg_subscriber::MsgData& message);

  // Keeps the module held until the message subscriber has waited for a delivery still running.
  yzo::ObjectModuleAutoLock m_deliveryLock;
  yzo::ComponentServices m_services;
  yzo::CriticalSection m_dataLock;  // guards m_statistics only
  ComponentsStatistics m_statistics{};
  // Legacy handles carry no reference count; the task manager is never closed here.
  VarnelObject m_taskManager = nullptr;
  // Released first: no message reaches the object afterwards.
  yzo::intrusive_ptr<varnel_helpers::varnel_msg_subscriber::VarnelMsgSubscriber> m_subscriber;
};

}  // namespace product::facade::tray
