#pragma once
// The host's anti-malware bases-info provider (0xb44e3135): the bases date and load state it
// reports, and a failure mode.
#include <cstdint>
#include <mutex>

#include "contracts/bases_info.h"
#include "host/framework/host_object.h"

namespace refhost {

class BasesInfoProvider final : public HostObject<antimalware::IAVBasesInfoProvider> {
 public:
  // The bases of a new provider are loaded, dated kDefaultDate.
  static constexpr std::uint64_t kDefaultDate = 0x01DA3C5E7F000000;

  void SetBases(std::uint64_t date, std::uint32_t state);
  // GetBasesInfo answers code and writes nothing until StopFailing.
  void FailWith(yzo::result_t code);
  void StopFailing();
  std::uint32_t Calls() const;

  // A null info answers 0x80000046; the reserved words are left as the caller set them.
  yzo::result_t GetBasesInfo(antimalware::BasesInfo* info) override;

 private:
  ~BasesInfoProvider() override = default;

  mutable std::mutex m_mutex;
  std::uint64_t m_date = kDefaultDate;
  std::uint32_t m_state = antimalware::kBasesLoaded;
  yzo::result_t m_failure = yzo::eOk;
  std::uint32_t m_calls = 0;
};

}  // namespace refhost
