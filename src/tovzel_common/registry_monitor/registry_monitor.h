#pragma once
// Watching registry keys: a monitor calls a callback on its own thread after each change of a
// watched key.
#include <windows.h>

#include <cstdint>
#include <functional>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace registry_monitor {

// Bits of ObserverSettings::flags.
constexpr std::uint32_t kWatchNameChanges = 0x2;   // subkeys added or removed (REG_NOTIFY_CHANGE_NAME)
constexpr std::uint32_t kWatchValueChanges = 0x4;  // values written (REG_NOTIFY_CHANGE_LAST_SET)
constexpr std::uint32_t kWatchSubtree = 0x8;       // the key and every key below it

// What a monitor is asked to watch.
struct ObserverSettings {
  // A root name ("HKLM", "HKEY_LOCAL_MACHINE", "HKCU", ... matched case-sensitively), a backslash
  // and the subkey path; the root name alone watches the root key.
  yzo::types::basic_string_t<char> path;
  // Runs on the monitor's thread after each change.
  std::function<void()> callback;
  // kWatch* bits; at least one of the change kinds.
  std::uint32_t flags = 0;
  // True: the key must exist; false: it is created when missing.
  bool openExisting = true;
};

struct IRegistryMonitor : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xfbba7c9b;
  // Stops the monitor's thread and waits for it to end; no callback runs afterwards.
  virtual yzo::result_t Shutdown() = 0;
  // Starts watching; id (may be null) receives the observer's id.
  virtual yzo::result_t AddObserver(const ObserverSettings& settings, std::uint32_t* id) = 0;
  // Stops watching and waits until the monitor's thread has let the observer go.
  virtual yzo::result_t DeleteObserverAndWait(std::uint32_t id) = 0;
};

struct IRegistryMonitorFactory : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xaeb4490a;
  // A new monitor with one reference for the caller.
  virtual yzo::result_t CreateRegistryMonitor(IRegistryMonitor** monitor) = 0;
};

namespace detail {

// The registry calls of the monitor, each one Win32 call with KEY_NOTIFY access.
struct IWinRegistryWrapper : yzo::IObject {
  // No id of its own: its QueryInterface answers only 0.
  static constexpr yzo::iid_t iid = 0;
  virtual yzo::result_t OpenKey(HKEY root, const char* subKey, HKEY* key) = 0;
  virtual yzo::result_t CreateKey(HKEY root, const char* subKey, HKEY* key) = 0;
  // Registers the event to be set at the key's next change (asynchronous).
  virtual yzo::result_t NotifyChange(HKEY key, bool watchSubtree, std::uint32_t filter, HANDLE event) = 0;
  virtual yzo::result_t CloseKey(HKEY key) = 0;
};

}  // namespace detail
}  // namespace registry_monitor
