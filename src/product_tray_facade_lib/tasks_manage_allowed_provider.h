#pragma once
// product::facade::tray::TasksManageAllowedProvider: for each visible task, whether the user may
// start, stop or pause it, decided from the settings of "Product"; recomputed on the profile
// messages and announced for every task whose decision is new or changed. The object forwards
// to an inner, separately counted object that does the work.
#include "contracts/tasks.h"
#include "yzo/object.h"

namespace product::facade::tray {

class TasksManageAllowedProvider : public yzo::object::Ifaces<ITaskManageAllowedController, ITaskManageAllowedEvents,
                                                              ITaskManageAllowedEventsSubscription> {
 public:
  explicit TasksManageAllowedProvider(yzo::IServiceLocator* locator);
  ~TasksManageAllowedProvider();

  yzo::result_t Refresh() override;
  yzo::result_t OnChanged(const yzo::types::basic_string_t<char16_t>& taskName, bool manageAllowed) override;
  yzo::result_t Subscribe(ITaskManageAllowedEvents* subscriber) override;
  yzo::result_t Unsubscribe(ITaskManageAllowedEvents* subscriber) override;

  class PImpl;

 private:
  yzo::intrusive_ptr<PImpl> m_impl;
};

}  // namespace product::facade::tray
