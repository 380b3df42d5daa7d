#pragma once
// The host's statistics of the administration connection (IBlStatisticsProvider, 0xb4d8464f):
// properties by name with typed values — UTF-16 texts, 64-bit integers (seconds since 1970 for
// the times), and values of other types to reach a caller's type checks. A new provider has no
// connection and no property.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "contracts/product_information.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class AdministrationStatistics final : public HostObject<IBlStatisticsProvider> {
 public:
  void SetText(const std::string& name, std::u16string_view value);
  // A 64-bit integer (type code 6).
  void SetInteger(const std::string& name, std::int64_t value);
  // A 32-bit integer (type code 5).
  void SetInteger32(const std::string& name, std::int32_t value);
  void Remove(const std::string& name);
  // The properties a connected server reports: server name, host path, policy name and profiles,
  // and both times.
  void Connect();
  // GetProperty: a failing call answers the code and leaves the value empty.
  FailurePoint& failures() noexcept { return m_failures; }

  // A missing property answers 0x8000004c and leaves the value empty; a null name or value
  // 0x80000046.
  yzo::result_t GetProperty(const yzo::types::basic_string_t<char>& name, yzo::types::variant_t* value) override;

 private:
  ~AdministrationStatistics() override = default;

  mutable std::mutex m_mutex;
  std::map<std::string, yzo::types::variant_t, std::less<>> m_properties;
  FailurePoint m_failures;
};

}  // namespace refhost
