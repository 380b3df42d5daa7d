#pragma once
// The host's launcher of the product's main window (0x63183d54): it records each start, with
// the Windows session and the arguments it was given, instead of starting a process.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/product_actions.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class GuiLauncher final : public HostObject<IGuiLauncher> {
 public:
  struct Start {
    std::uint32_t sessionId;
    std::vector<std::u16string> arguments;
  };

  // The starts so far, oldest first.
  std::vector<Start> Starts() const;
  // StartGui: a failing call answers the code and records nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }
  yzo::result_t StartGui(std::uint32_t sessionId,
                         const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& arguments) override;

 private:
  ~GuiLauncher() override = default;

  mutable std::mutex m_mutex;
  std::vector<Start> m_starts;
  FailurePoint m_failures;
};

}  // namespace refhost
