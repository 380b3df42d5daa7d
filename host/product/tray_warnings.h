#pragma once
// The tray-warning settings that a product component passes with its state (ITrayWarnings): the
// codes whose warning the user switched off, and, for failure paths, answers other than 0 and 1.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "contracts/product_state.h"
#include "host/framework/host_object.h"

namespace refhost {

class TrayWarnings final : public HostObject<product::facade::ITrayWarnings> {
 public:
  // The warning of code is switched off (answer 1) or on again (answer 0).
  void SwitchOff(std::uint32_t code, bool off = true);
  // code is answered with result, whatever is switched off.
  void Answer(std::uint32_t code, yzo::result_t result);
  // The codes asked about, in order.
  std::vector<std::uint32_t> Asked() const;
  void ClearAsked();

  // A null state answers 0x80000046.
  yzo::result_t IsWarningEnabled(const yzo::enum_value_t<product::state::Enum, unsigned int, 0>* state) override;

 private:
  ~TrayWarnings() override = default;

  mutable std::mutex m_mutex;
  std::set<std::uint32_t> m_off;
  std::map<std::uint32_t, yzo::result_t> m_answers;
  std::vector<std::uint32_t> m_asked;
};

}  // namespace refhost
