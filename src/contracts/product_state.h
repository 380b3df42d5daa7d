#pragma once
// The product's state as product components report it and trays show it: the four state bit
// sets, the tray-state code, and the interfaces of the product state synchroniser, of the
// tray-warning settings a reporting component passes and of the synchroniser's subscribers.
// ITrayWarnings and IThreatsStateEvent are asked for by no caller; their ids are ours.
#include <cstdint>

#include "yzo/enum_value.h"
#include "yzo/interfaces.h"

// The bit sets, one per category; 0 means the category has nothing to report. Bits not named
// here may arrive: they have no name, no priority and no tray-state code of their own.
enum enProductState : std::uint32_t {
  eProductOk = 0,
  eProductNews = 0x1,
  eProductNotAutoRun = 0x2,
  eProductAdminPolicy = 0x4,
  eProductNotProtected = 0x8,
  eTasksDisabledByPolicy = 0x10,
  eProductIsBeta = 0x20,
  eProductNeedRestart_Obsolete = 0x40,
  eProductNoEula = 0x80,
  eProductEndOfSupport = 0x100,
};

enum enProtectionState : std::uint32_t {
  eProtectionOk = 0,
  eFirewallBlockAll = 0x1,
  eTasksNotRunning = 0x4,
  eTasksDisabled = 0x8,
  eTasksMalfunction = 0x10,
  eProtectionNotRunning = 0x20,
  eProtectionDisabled = 0x40,
  eProtectionSafeMode = 0x80,
  eProtectionNotInstalled = 0x100,
  eHighRiskTasksNotRunning = 0x200,
  eHighRiskTasksDisabled = 0x400,
  eNotImportantTasksDisabled = 0x800,
};

enum enUpdateState : std::uint32_t {
  eUpdateOk = 0,
  eUpdateNotAuto = 0x1,
  eSomeBasesNeedUpdate = 0x2,
  eBasesVeryOldGrace = 0x4,
  eBasesVeryOld = 0x8,
  eBasesOldGrace = 0x10,
  eBasesOld = 0x20,
  eUpdateNeedReboot = 0x40,
  eBasesCorrupted = 0x80,
  eUpdateNeedConfirmation = 0x100,
  eCriticalUpdateNeedConfirmation = 0x200,
  eNotAllComponentsAreUpdated = 0x400,
};

enum enThreatsState : std::uint32_t {
  eThreatsOk = 0,
  eAntiSpamNeedTraining = 0x1,
  eThreatsNeedReboot = 0x2,
  eThreatsMalwareUntreated = 0x4,
  eThreatsRiskwareUntreated = 0x8,
};

namespace product::state {
// The tray-state code: 0 when no category has anything to report, otherwise the code of one bit
// of one category (the product's codes from 0, protection's from 64, updates' from 96, threats'
// from 128).
enum Enum : std::uint32_t {};
}  // namespace product::state

namespace product::facade {

// The user's tray-warning settings, implemented by the component that reports the state.
struct ITrayWarnings : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xe145d94a;
  // 0 when the warning of the code is enabled, 1 when the user switched it off.
  virtual yzo::result_t IsWarningEnabled(const yzo::enum_value_t<product::state::Enum, unsigned int, 0>* state) = 0;
};

struct IBasesDateProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3c987dae;
  // Announces the anti-malware bases date that the bases-info provider reports now.
  virtual yzo::result_t RefreshBasesDate() = 0;
};

struct IProductStateProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xac829c2c;
  // Announces the current tray-state code again.
  virtual yzo::result_t RefreshProductState() = 0;
  virtual yzo::result_t GetState(product::state::Enum* state) = 0;
  // The icon type (0 to 3) of the current code.
  virtual yzo::result_t GetIcon(std::uint32_t* iconType) = 0;
};

struct IProductStateDispatcher : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xd7ad05bb;
  // The four values are an enProductState, an enProtectionState, an enThreatsState and an
  // enUpdateState; trayWarnings is not kept beyond the call.
  virtual yzo::result_t ChangeState(std::uint32_t productState, std::uint32_t protectionState,
                                    std::uint32_t threatsState, std::uint32_t updatesState,
                                    ITrayWarnings* trayWarnings) = 0;
};

// What subscribers of the product state implement; the synchroniser raises its events by calling
// its own implementation, which passes them on.
struct IProductStateEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa92ed58f;
  virtual yzo::result_t OnStateChanged(const product::state::Enum* state) = 0;
  // The date is opaque: compared for equality and passed on unchanged.
  virtual yzo::result_t OnBasesDateChanged(const std::uint64_t* basesDate) = 0;
};

struct IProductStateEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x03f797b0;
  virtual yzo::result_t Subscribe(IProductStateEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IProductStateEvents* subscriber) = 0;
};

struct IThreatsStateProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5e2e4737;
  // Announces the last reported threats state again.
  virtual yzo::result_t RefreshThreatsState() = 0;
};

struct IThreatsStateEvent : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc24a9632;
  // The state passes by address, as the notifier of a value hands on every value.
  virtual yzo::result_t OnThreatsStateChanged(const enThreatsState& state) = 0;
};

struct IThreatsStateEventSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xe84fb875;
  virtual yzo::result_t Subscribe(IThreatsStateEvent* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IThreatsStateEvent* subscriber) = 0;
};

}  // namespace product::facade
