/*
 * Answers localization calls that arrive through a table of C functions. Each table function looks
 * its handle up in a global map and forwards to the object found, where both operations meet in
 * Localize. That records the call, picks the template, fills its placeholders from the record and
 * stores the result in the caller's text object through the runtime. One lock guards the global
 * map, and one in each object guards its templates, names and recorded calls.
 */
#include "host/legacy/product_services.h"

#include <cstdio>
#include <mutex>

#include "host/legacy/legacy_text.h"
#include "host/legacy/records.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"

namespace refhost::legacy {

namespace {

constexpr varnel::result_t kNotFound = 0x8000d002;
constexpr std::uint32_t kGuiErrorInfo = 0x130500;
constexpr std::uint32_t kErrorCodeOffset = 84;
constexpr std::uint32_t kComponentOffset = 88;
constexpr std::uint32_t kProfileBase = 0x160c00;
constexpr std::uint32_t kProfileNameOffset = 24;

// The service objects alive, by handle: the table's functions find their object here.
std::mutex g_servicesLock;
std::map<VarnelObject, ProductServices*> g_services;

// Null for a handle that is not registered, which the table functions answer with kNoRuntime.
ProductServices* ServiceOf(VarnelObject self) {
  const std::lock_guard<std::mutex> lock(g_servicesLock);
  const auto found = g_services.find(self);
  return found == g_services.end() ? nullptr : found->second;
}

varnel::result_t __cdecl LocalizeTextOp(VarnelObject self, const char* key, VarnelObject text) {
  ProductServices* service = ServiceOf(self);
  return service ? service->LocalizeText(key, text) : kNoRuntime;
}
varnel::result_t __cdecl LocalizeStructOp(VarnelObject self, const char* key, const cSerializable* record,
                                          VarnelObject text) {
  ProductServices* service = ServiceOf(self);
  return service ? service->LocalizeStruct(key, record, text) : kNoRuntime;
}

constexpr varnel::ProductServicesTable kTable{&LocalizeTextOp, &LocalizeStructOp};

void Replace(std::u16string& text, std::u16string_view name, std::u16string_view value) {
  // The search goes on behind the inserted value, so a value that contains its own placeholder is
  // not expanded again and the loop ends.
  for (std::size_t at = text.find(name); at != text.npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

std::u16string Hex32(std::uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "0x%08x", value);
  // The text is exactly ten characters, "0x" and eight digits: 300 gives 0x0000012c.
  return std::u16string(digits, digits + 10);
}

}  // namespace

// The task manager gets the table in the initializer list, but the object enters the map last,
// once its templates and names are complete. A call that comes in between gets kNoRuntime.
ProductServices::ProductServices(Runtime& runtime)
    : m_runtime(runtime), m_handle(runtime.taskManager().AddService("ProductServices", &kTable)) {
  m_templates["s_ProfileError(Component, ErrorCode)"] = u"{Component} failed with the error {ErrorCode}";
  m_templates["s_ProductName"] = u"Ovalune Endpoint Protection";
  m_templates["switch(name, \"ProfileName\")"] = u"{ProfileDisplayName}";
  m_displayNames = {
      {u"File_Monitoring", u"File Threat Protection"},
      {u"Web_Monitoring", u"Web Threat Protection"},
      {u"Mail_Monitoring", u"Mail Threat Protection"},
      {u"Firewall", u"Firewall"},
      {u"HipsTask", u"Host Intrusion Prevention"},
      {u"DeviceControl", u"Device Control"},
      {u"WebControl", u"Web Control"},
      {u"ZUN", u"Cloud Reputation Network"},
      {u"FDE", u"Full Disk Encryption"},
      {u"Bitlocker", u"BitLocker Management"},
      {u"CloudControl", u"Cloud Control"},
      {u"RemovableDeviceEncryption", u"Removable Drive Encryption"},
      {u"FileEncryption", u"File Level Encryption"},
      {u"AMSI", u"AMSI Protection Provider"},
  };
  const std::lock_guard<std::mutex> lock(g_servicesLock);
  g_services[m_handle] = this;
}

ProductServices::~ProductServices() {
  const std::lock_guard<std::mutex> lock(g_servicesLock);
  g_services.erase(m_handle);
}

void ProductServices::SetTemplate(const std::string& key, std::u16string text) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_templates[key] = std::move(text);
}

void ProductServices::SetProfileDisplayName(const std::string& name, std::u16string text) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Each char is widened on its own, without a code page, so the name has to be ASCII to match a
  // record's UTF-16 name.
  m_displayNames[std::u16string(name.begin(), name.end())] = std::move(text);
}

std::vector<ProductServices::Call> ProductServices::Calls() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

varnel::result_t ProductServices::LocalizeText(const char* key, VarnelObject text) {
  return Localize(Operation::kLocalizeText, key, nullptr, text);
}

varnel::result_t ProductServices::LocalizeStruct(const char* key, const cSerializable* record, VarnelObject text) {
  // Localize takes a null record as the mark of a plain text call, so it must be refused before it
  // gets there.
  if (!record) return varnel::kInvalidArgument;
  return Localize(Operation::kLocalizeStruct, key, record, text);
}

varnel::result_t ProductServices::Localize(Operation operation, const char* key, const cSerializable* record,
                                           VarnelObject text) {
  if (!key || !text) return varnel::kInvalidArgument;
  std::u16string result;
  std::u16string profileName, displayName;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the failure check and the template lookup, so calls that end in either still
    // show up in Calls. Null arguments were refused earlier and leave no entry.
    m_calls.push_back({operation, key, record ? SerIdOf(record) : 0xFFFFFFFF});
    if (const varnel::result_t failure = m_failures[operation].Check()) return failure;
    const auto found = m_templates.find(key);
    if (found == m_templates.end()) return kNotFound;
    result = found->second;
    // Both names are copied out under the lock, since SetProfileDisplayName may change the map;
    // the replacing and the call into the runtime then run without it. The name "FDE" gives "Full
    // Disk Encryption", and a name without an entry gives itself.
    if (record && IsBasedOn(record, kProfileBase)) {
      profileName =
          ViewOf(*reinterpret_cast<const WideStrData*>(reinterpret_cast<const char*>(record) + kProfileNameOffset));
      const auto display = m_displayNames.find(profileName);
      displayName = display == m_displayNames.end() ? profileName : display->second;
    }
  }
  if (record) {
    Replace(result, u"{SerId}", Hex32(SerIdOf(record)));
    // With the component "FDE" and the code 0x8000d002, the profile error template becomes "FDE
    // failed with the error 0x8000d002". The component goes in last, so braces inside it are not
    // taken for the error code's placeholder.
    if (IsBasedOn(record, kGuiErrorInfo)) {
      Replace(result, u"{ErrorCode}", Hex32(WordAt(record, kErrorCodeOffset)));
      const auto* component =
          reinterpret_cast<const WideStrData*>(reinterpret_cast<const char*>(record) + kComponentOffset);
      Replace(result, u"{Component}", ViewOf(*component));
    }
    if (IsBasedOn(record, kProfileBase)) {
      Replace(result, u"{ProfileDisplayName}", displayName);
      Replace(result, u"{ProfileName}", profileName);
    }
  }
  // Resolved last: for an unknown key kNotFound wins over a text handle that is no string.
  Object* object = m_runtime.Resolve(text);
  if (!object || object->kind != ObjectKind::kString) return varnel::kInvalidArgument;
  return m_runtime.SetText(object, std::move(result));
}

}  // namespace refhost::legacy
