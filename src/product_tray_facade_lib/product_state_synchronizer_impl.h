#pragma once
// product::facade::ProductStateSynchronizerImpl: turns the state bits that product components
// report into the one tray-state code, its icon and the bases date that every tray shows, and
// keeps and re-announces the last threats state reported.
#include <cstdint>

#include "contracts/bases_info.h"
#include "contracts/product_state.h"
#include "contracts/varnel_abi.h"
#include "product_tray_facade_lib/product_state_model.h"
#include "product_tray_facade_lib/value_notifier.h"
#include "yzo/event_dispatcher.h"
#include "yzo/object.h"
#include "yzo/sync.h"

struct cProfile;

namespace product::facade {

using ThreatsStateNotifier = TValueNotifier<enThreatsState, IThreatsStateEventSubscription, IThreatsStateEvent,
                                            &IThreatsStateEvent::OnThreatsStateChanged>;

class ProductStateSynchronizerImpl
    : public yzo::object::Combine<
          yzo::object::Ifaces<IBasesDateProvider, IProductStateProvider, IProductStateDispatcher, IProductStateEvents,
                              IThreatsStateProvider>,
          yzo::EventDispatcher2<IProductStateEventsSubscription, IProductStateEvents>, ThreatsStateNotifier> {
 public:
  // Takes the task-manager provider (only to get the task manager), the bases-info provider and
  // the tracer, in that order; starts with code 0, bases date 0 and threats state 0.
  explicit ProductStateSynchronizerImpl(yzo::IServiceLocator* locator);

  yzo::result_t RefreshBasesDate() override;
  yzo::result_t RefreshProductState() override;
  yzo::result_t GetState(product::state::Enum* state) override;
  yzo::result_t GetIcon(std::uint32_t* iconType) override;
  // Hands the raw threats value to the threats subscribers, removes the switched-off warnings and
  // the old-bases warnings that the update schedule makes moot, stores the chosen code and
  // announces it when it changed; with nothing to warn about, may announce the bases date.
  yzo::result_t ChangeState(std::uint32_t productState, std::uint32_t protectionState, std::uint32_t threatsState,
                            std::uint32_t updatesState, ITrayWarnings* trayWarnings) override;
  // Passed on to every subscriber; the synchroniser raises its events through these.
  yzo::result_t OnStateChanged(const product::state::Enum* state) override;
  yzo::result_t OnBasesDateChanged(const std::uint64_t* basesDate) override;
  yzo::result_t RefreshThreatsState() override;

 private:
  struct Services;
  explicit ProductStateSynchronizerImpl(Services&& services);

  using StateDispatcher = yzo::EventDispatcher2<IProductStateEventsSubscription, IProductStateEvents>;

  yzo::result_t SetProductState(product::state::Enum code);
  product::state::Enum GetProductState();
  yzo::result_t ProcessChangingState(const product::state::Enum* code, const std::uint32_t* severity);
  std::uint64_t GetActualBasesDate();
  // The task manager's GetProfileInfo: the profile's data in the form of record's type.
  varnel::result_t ReadProfile(const char* name, cSerializable* record) const noexcept;

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  // Guards the current code and the last announced bases date, never held while tracing or raising.
  yzo::CriticalSection m_stateLock;
  product::state::Enum m_state{};
  std::uint64_t m_basesDate = 0;
  yzo::intrusive_ptr<antimalware::IAVBasesInfoProvider> m_basesInfo;
  // Kept for the object's life; legacy handles are not reference-counted and never closed.
  VarnelObject m_taskManager = nullptr;
};

}  // namespace product::facade
