/*
 * Checks one watch's settings, opens its key and registers for the key's next change. The
 * constructor does everything but the registration, which Arm makes with the key and change event
 * the constructor left. A registration reports a single change, so Arm has to be called again for
 * the next one.
 */
#include "tovzel_common/registry_monitor/registry_observer.h"

#include <string_view>

#include "tovzel_common/registry_monitor/monitor_event.h"
#include "yzo/check.h"

namespace registry_monitor::detail {
namespace {

constexpr char kSource[] = "registry_observer";

struct RootName {
  std::string_view name;
  ULONG_PTR key;
};
constexpr RootName kRootNames[] = {
    {"HKEY_LOCAL_MACHINE", 0x80000002},  {"HKLM", 0x80000002}, {"HKEY_CURRENT_USER", 0x80000001}, {"HKCU", 0x80000001},
    {"HKEY_USERS", 0x80000003},          {"HKU", 0x80000003},  {"HKEY_CLASSES_ROOT", 0x80000000}, {"HKCR", 0x80000000},
    {"HKEY_CURRENT_CONFIG", 0x80000005}, {"HKCC", 0x80000005},
};

// Root names are matched exactly, case included; null for any other name.
HKEY FindRoot(std::string_view name) noexcept {
  for (const auto& root : kRootNames)
    if (root.name == name) return reinterpret_cast<HKEY>(root.key);
  return nullptr;
}

}  // namespace

RegistryObserver::RegistryObserver(const ObserverSettings& settings, yzo::intrusive_ptr<IWinRegistryWrapper> wrapper)
    : m_path(settings.path),
      m_callback(settings.callback),
      m_flags(settings.flags),
      m_openExisting(settings.openExisting),
      m_wrapper(std::move(wrapper)) {
  YZO_CHECK_AT(kSource, 50, !m_path.empty());
  YZO_CHECK_AT(kSource, 51, static_cast<bool>(m_callback));
  // Flags with neither change kind would register a notification that Windows refuses.
  YZO_CHECK_AT(kSource, 52, (m_flags & (kWatchNameChanges | kWatchValueChanges)) != 0);

  m_changeEvent = CreateMonitorEvent(false, kSource, 55);
  m_doneEvent = CreateMonitorEvent(true, kSource, 56);

  // HKLM\Software\A gives separator 4, root HKLM and sub-key Software\A; plain HKLM has no
  // separator, so the whole text is the root name and the sub-key is empty.
  const std::string_view path = m_path.view();
  const std::size_t separator = path.find('\\');
  const HKEY root = FindRoot(path.substr(0, separator));
  YZO_CHECK_AT(kSource, 59, root != nullptr);
  const yzo::types::basic_string_t<char> subKey(separator == path.npos ? std::string_view()
                                                                       : path.substr(separator + 1));

  // Must stay the last step that can throw: the destructor does not run for a constructor that
  // throws, so an open m_key would leak.
  if (m_openExisting)
    YZO_CHECK_RESULT_AT(kSource, 63, m_wrapper->OpenKey(root, subKey.c_str(), &m_key));
  else
    YZO_CHECK_RESULT_AT(kSource, 67, m_wrapper->CreateKey(root, subKey.c_str(), &m_key));
}

RegistryObserver::~RegistryObserver() {
  // Closing the key signals the event of a pending notification, so m_changeEvent must still be
  // open here.
  if (m_key) m_wrapper->CloseKey(m_key);
}

yzo::result_t RegistryObserver::Arm() noexcept {
  // Not 0, since the constructor refused flags without a change kind.
  const std::uint32_t filter = ((m_flags & kWatchNameChanges) ? REG_NOTIFY_CHANGE_NAME : 0u) |
                               ((m_flags & kWatchValueChanges) ? REG_NOTIFY_CHANGE_LAST_SET : 0u);
  const yzo::result_t result =
      m_wrapper->NotifyChange(m_key, (m_flags & kWatchSubtree) != 0, filter, m_changeEvent.get());
  // Not cleared again: IsArmed tells that a registration once succeeded, not that one is pending.
  if (yzo::Succeeded(result)) m_armed = true;
  return result;
}

}  // namespace registry_monitor::detail
