/*
 * Keeps a map of named, typed values that the setters fill and GetProperty copies out, with
 * m_mutex held around each access to the map. Nothing is stored until a setter or Connect runs, so
 * a lookup before that ends in eNotFound.
 */
#include "host/product/administration_statistics.h"

#include "yzo/boundary.h"

namespace refhost {
namespace {

constexpr yzo::types::variant_t::type_code kInt32 = 5;
constexpr yzo::types::variant_t::type_code kInt64 = 6;

}  // namespace

void AdministrationStatistics::SetText(const std::string& name, std::u16string_view value) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_properties[name] = yzo::types::variant_t(yzo::types::wstring_t(value));
}

void AdministrationStatistics::SetInteger(const std::string& name, std::int64_t value) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // operator[] makes an empty entry for a new name, and set_scalar then gives it type code and
  // value together, so a name that held a text becomes an integer.
  m_properties[name].set_scalar(kInt64, value);
}

void AdministrationStatistics::SetInteger32(const std::string& name, std::int32_t value) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_properties[name].set_scalar(kInt32, value);
}

void AdministrationStatistics::Remove(const std::string& name) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_properties.erase(name);
}

// Each setter locks for itself, so a reader on another thread can see some of these six properties
// before the rest. Other names already in the map stay.
void AdministrationStatistics::Connect() {
  SetText("ServerName", u"admin.corp.example");
  SetText("HostFullPath", u"Managed devices/Office/WS-0042");
  SetText("PolicyName", u"Workstation protection");
  SetText("PolicyProfiles", u"Office hours");
  SetInteger("HostLastSync", 1700000000);
  SetInteger("PolicyTimeStamp", 1699990000);
}

yzo::result_t AdministrationStatistics::GetProperty(const yzo::types::basic_string_t<char>& name,
                                                    yzo::types::variant_t* value) {
  if (!value) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_properties.find(name.view());
  if (it == m_properties.end()) return yzo::eNotFound;
  // A copy that runs out of memory answers 0x80000041.
  return yzo::CallWithBoundary(nullptr, nullptr, [&] { *value = it->second; });
}

}  // namespace refhost
