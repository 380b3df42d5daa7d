#pragma once
// Trays as the module's session-routed and plain event sources see them: sinks that write down
// every event they get, in order, as a line of text (numbers in decimal, flags as true/false).
// The password tray keeps every token handed to it, as a tray keeps a stored token.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/debug_information.h"
#include "contracts/message_box.h"
#include "contracts/password_checker.h"
#include "contracts/password_protection.h"
#include "host/framework/host_object.h"

namespace refhost {

// The lines a tray wrote down.
class EventLog {
 public:
  void Add(std::string line);
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class PasswordTray final : public HostObject<product::facade::tray::IPasswordCheckerAuthorizationEvents,
                                             product::facade::tray::IPasswordCheckerResultEvents> {
 public:
  // "OnAuthorizationRequired <context> <request> <permission> <task>", "OnStoreToken <store>",
  // "OnTokenExpired <context> <request> <permission> <store>", "OnUserTokenCreated",
  // "OnAuthorizationSucceeded <request>", "OnAuthorizationFailed <request>",
  // "OnAuthorizationCanceled <request>".
  std::vector<std::string> Events() const { return m_log.Lines(); }
  void Clear() { m_log.Clear(); }
  // The tokens of OnStoreToken and OnUserTokenCreated, in order.
  std::vector<Ref<IAuthorizationToken>> Tokens() const;

  yzo::result_t OnAuthorizationRequired(std::uint32_t callerContext, std::uint32_t requestId,
                                        const std::uint32_t& permission,
                                        const yzo::types::basic_string_t<char>& taskName) override;
  yzo::result_t OnStoreToken(IAuthorizationToken* token, bool storeToken) override;
  yzo::result_t OnTokenExpired(std::uint32_t callerContext, std::uint32_t requestId, const std::uint32_t& permission,
                               bool storeToken) override;
  yzo::result_t OnUserTokenCreated(IAuthorizationToken* token) override;
  yzo::result_t OnAuthorizationSucceeded(std::uint32_t requestId) override;
  yzo::result_t OnAuthorizationFailed(std::uint32_t requestId) override;
  yzo::result_t OnAuthorizationCanceled(std::uint32_t requestId) override;

 private:
  ~PasswordTray() override = default;
  void Keep(IAuthorizationToken* token);

  EventLog m_log;
  mutable std::mutex m_mutex;
  std::vector<Ref<IAuthorizationToken>> m_tokens;
};

class MessageBoxTray final : public HostObject<product::facade::tray::IMessageBoxProviderEvents> {
 public:
  // "OnShowMessageBox <param1> <param2> <param3> <param4>"
  std::vector<std::string> Events() const { return m_log.Lines(); }

  yzo::result_t OnShowMessageBox(std::uint32_t param1, std::uint32_t param2, std::uint32_t param3,
                                 std::uint32_t param4) override;

 private:
  ~MessageBoxTray() override = default;
  EventLog m_log;
};

class SettingsTray final : public HostObject<product::facade::tray::IPasswordProtectionStateEvents,
                                             product::facade::tray::IDebugInformationEvents> {
 public:
  // "OnActivated", "OnInactivated", "OnStateChanged 0x<state>", "OnChangedDumpWriting <enabled>"
  std::vector<std::string> Events() const { return m_log.Lines(); }
  void Clear() { m_log.Clear(); }

  yzo::result_t OnActivated() override;
  yzo::result_t OnInactivated() override;
  yzo::result_t OnStateChanged(const std::uint32_t& state) override;
  yzo::result_t OnChangedDumpWriting(const bool& enabled) override;

 private:
  ~SettingsTray() override = default;
  EventLog m_log;
};

}  // namespace refhost
