/*
 * Turns each tray event into one line of text in an EventLog and answers eOk. The log has its own
 * mutex, so events may arrive on several threads while a reader copies the lines. The password
 * tray also keeps tokens, under a second mutex that is not held together with the log's.
 */
#include "host/product/trays.h"

#include <cstdio>

namespace refhost {
namespace {

std::string Flag(bool value) { return value ? "true" : "false"; }

// Writes lowercase digits without padding, so 26 becomes 0x1a and 0 becomes 0x0. The longest
// result, 0x and eight digits with the terminator, takes 11 of the 16 characters.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(value));
  return text;
}

}  // namespace

void EventLog::Add(std::string line) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.push_back(std::move(line));
}

// Returns a copy made under the lock, so the caller can walk it while new events are added.
std::vector<std::string> EventLog::Lines() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

void EventLog::Clear() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}

// The copied Refs hold the tokens on their own, so they stay valid after the tray is gone.
std::vector<Ref<IAuthorizationToken>> PasswordTray::Tokens() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_tokens;
}

// Tokens are appended without a check for duplicates, so one handed over twice is listed twice.
// Clear empties only the log; the tokens stay until the tray is destroyed.
void PasswordTray::Keep(IAuthorizationToken* token) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_tokens.emplace_back(token);
}

// Context 3, request 7, permission 2 and task Exit give the line "OnAuthorizationRequired 3 7 2
// Exit". The task name comes last, so spaces in it do not shift the numbers.
yzo::result_t PasswordTray::OnAuthorizationRequired(std::uint32_t callerContext, std::uint32_t requestId,
                                                    const std::uint32_t& permission,
                                                    const yzo::types::basic_string_t<char>& taskName) {
  m_log.Add("OnAuthorizationRequired " + std::to_string(callerContext) + " " + std::to_string(requestId) + " " +
            std::to_string(permission) + " " + std::string(taskName.view()));
  return yzo::eOk;
}

yzo::result_t PasswordTray::OnStoreToken(IAuthorizationToken* token, bool storeToken) {
  // The token is kept before the line is logged, so whoever sees the line already finds the token
  // in Tokens().
  Keep(token);
  m_log.Add("OnStoreToken " + Flag(storeToken));
  return yzo::eOk;
}

yzo::result_t PasswordTray::OnTokenExpired(std::uint32_t callerContext, std::uint32_t requestId,
                                           const std::uint32_t& permission, bool storeToken) {
  m_log.Add("OnTokenExpired " + std::to_string(callerContext) + " " + std::to_string(requestId) + " " +
            std::to_string(permission) + " " + Flag(storeToken));
  return yzo::eOk;
}

yzo::result_t PasswordTray::OnUserTokenCreated(IAuthorizationToken* token) {
  Keep(token);
  m_log.Add("OnUserTokenCreated");
  return yzo::eOk;
}

yzo::result_t PasswordTray::OnAuthorizationSucceeded(std::uint32_t requestId) {
  m_log.Add("OnAuthorizationSucceeded " + std::to_string(requestId));
  return yzo::eOk;
}

yzo::result_t PasswordTray::OnAuthorizationFailed(std::uint32_t requestId) {
  m_log.Add("OnAuthorizationFailed " + std::to_string(requestId));
  return yzo::eOk;
}

yzo::result_t PasswordTray::OnAuthorizationCanceled(std::uint32_t requestId) {
  m_log.Add("OnAuthorizationCanceled " + std::to_string(requestId));
  return yzo::eOk;
}

yzo::result_t MessageBoxTray::OnShowMessageBox(std::uint32_t param1, std::uint32_t param2, std::uint32_t param3,
                                               std::uint32_t param4) {
  m_log.Add("OnShowMessageBox " + std::to_string(param1) + " " + std::to_string(param2) + " " + std::to_string(param3) +
            " " + std::to_string(param4));
  return yzo::eOk;
}

yzo::result_t SettingsTray::OnActivated() {
  m_log.Add("OnActivated");
  return yzo::eOk;
}

yzo::result_t SettingsTray::OnInactivated() {
  m_log.Add("OnInactivated");
  return yzo::eOk;
}

// The state is the one number written in hexadecimal here; 16 is logged as "OnStateChanged 0x10".
yzo::result_t SettingsTray::OnStateChanged(const std::uint32_t& state) {
  m_log.Add("OnStateChanged " + Hex(state));
  return yzo::eOk;
}

yzo::result_t SettingsTray::OnChangedDumpWriting(const bool& enabled) {
  m_log.Add("OnChangedDumpWriting " + Flag(enabled));
  return yzo::eOk;
}

}  // namespace refhost
