#pragma once
// One watched key of a registry monitor: its key handle, its change event and its callback.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "tovzel_common/registry_monitor/registry_monitor.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace registry_monitor::detail {

// Shared between the monitor's table and its thread's wait list. Only the monitor's thread arms
// it; any thread may mark it deleted.
class RegistryObserver {
 public:
  // Copies the settings and opens (or creates) the key; the notification is not registered yet.
  // Throws yzo::CheckFailedException for an empty path or callback, flags without a change kind
  // and an unknown root name, yzo::CheckResultFailedException when an event cannot be made or the
  // key cannot be opened (registry_observer, lines 50 to 67).
  RegistryObserver(const ObserverSettings& settings, yzo::intrusive_ptr<IWinRegistryWrapper> wrapper);
  RegistryObserver(const RegistryObserver&) = delete;
  RegistryObserver& operator=(const RegistryObserver&) = delete;
  // Closes the key through the wrapper, then the events.
  ~RegistryObserver();

  // The observer's address.
  std::uint32_t GetId() const noexcept { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)); }
  const yzo::types::basic_string_t<char>& GetPath() const noexcept { return m_path; }
  HANDLE GetChangeEvent() const noexcept { return m_changeEvent.get(); }
  HANDLE GetDoneEvent() const noexcept { return m_doneEvent.get(); }

  bool IsArmed() const noexcept { return m_armed; }
  // Registers the change event for the key's next change; success marks the observer armed, a
  // failure leaves the mark as it was.
  yzo::result_t Arm() noexcept;

  // True for the call that marked it.
  bool MarkDeleted() noexcept { return m_deleted.exchange(1) == 0; }
  bool IsDeleted() const noexcept { return m_deleted.load() != 0; }
  // The monitor's thread has let the observer go.
  void SetDone() noexcept { ::SetEvent(m_doneEvent.get()); }

  void InvokeCallback() const { m_callback(); }

 private:
  yzo::types::basic_string_t<char> m_path;
  std::function<void()> m_callback;
  std::uint32_t m_flags;
  bool m_openExisting;
  yzo::intrusive_ptr<IWinRegistryWrapper> m_wrapper;
  yzo::unique_handle m_changeEvent;
  HKEY m_key = nullptr;
  bool m_armed = false;
  std::atomic<std::uint32_t> m_deleted{0};
  yzo::unique_handle m_doneEvent;
};

}  // namespace registry_monitor::detail
