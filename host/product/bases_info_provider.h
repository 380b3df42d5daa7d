#pragma once
// The host's anti-malware bases-info provider (0xb44e3135): the bases date and load state it
// reports; its call can fail on demand.
#include <cstdint>
#include <mutex>

#include "contracts/bases_info.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class BasesInfoProvider final : public HostObject<antimalware::IAVBasesInfoProvider> {
 public:
  // The bases of a new provider are loaded, dated kDefaultDate.
  static constexpr std::uint64_t kDefaultDate = 0x01DA3C5E7F000000;

  void SetBases(std::uint64_t date, std::uint32_t state);
  // GetBasesInfo: a failing call answers the code and writes nothing.
  FailurePoint& failures() noexcept { return m_failures; }

  // A null info answers 0x80000046; the reserved words are left as the caller set them.
  yzo::result_t GetBasesInfo(antimalware::BasesInfo* info) override;

 private:
  ~BasesInfoProvider() override = default;

  mutable std::mutex m_mutex;
  std::uint64_t m_date = kDefaultDate;
  std::uint32_t m_state = antimalware::kBasesLoaded;
  FailurePoint m_failures;
};

}  // namespace refhost
