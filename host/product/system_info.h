#pragma once
// The host's system information (0xc32cab85): the computer's name, which a test can change or
// make unreadable.
#include <mutex>
#include <string>

#include "contracts/device_control.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class SystemInfo final : public HostObject<ogdmain::ISystemInfo> {
 public:
  // The name a new service reports: the one Windows gives.
  SystemInfo();
  void SetComputerName(std::u16string name);
  std::u16string ComputerName() const;
  // GetComputerName: a failing call answers the code and writes nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved2() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved5() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved6() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved7() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved8() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved9() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved10() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved11() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved12() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved13() override { return yzo::eNotImplemented; }
  yzo::result_t GetComputerName(yzo::types::basic_string_t<char16_t>* name) override;

 private:
  ~SystemInfo() override = default;

  mutable std::mutex m_mutex;
  std::u16string m_name;
  FailurePoint m_failures;
};

}  // namespace refhost
