#pragma once
// The host's environment service (0x6dd4bcbb) over a variable map. Expand replaces each
// %Name% whose name it knows (case-insensitively, as Windows does) and leaves every other
// percent sign and reference in the text, as the real host does.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "contracts/environment_service.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class Environment final : public HostObject<IEnvironmentService> {
 public:
  // name is given without its percent signs.
  void Set(std::u16string_view name, std::u16string_view value);
  void Remove(std::u16string_view name);
  // Expand: a failing call answers the code and writes nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  // The expansion of text alone, without the service's failure mode (for the host's own use).
  std::u16string ExpandText(std::u16string_view text) const;

  // Writes the expansion into out through out's own allocator. A null text or out answers
  // 0x80000046; an allocation failure 0x80000041.
  yzo::result_t Expand(const char16_t* text, yzo::types::basic_string_t<char16_t>* out) override;

 private:
  ~Environment() override;
  static std::u16string Key(std::u16string_view name);

  mutable std::mutex m_mutex;
  std::map<std::u16string, std::u16string> m_variables;
  FailurePoint m_failures;
};

}  // namespace refhost
