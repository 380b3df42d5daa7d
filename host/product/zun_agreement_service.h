#pragma once
// The host's agreement provider (0xaf06100c) and checker (0x77381d49) of the cloud reputation
// network: the current agreement's five texts, and the choices confirmed, oldest first. The
// checker keeps each service's accepted or declined choice with its agreement id (a choice of 2
// leaves the earlier one standing) and asks for the user when a service has none: as a clean
// setup while no service ever had one, as a changed agreement when a kept choice is for another
// agreement id than the current one.
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/zun_agreement.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class ZunAgreementService final : public HostObject<IZunAgreementProvider, IZunAgreementChecker> {
 public:
  struct Choice {
    std::uint32_t service;
    std::u16string agreementId;
    std::uint32_t accepted;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  enum class Operation { kGetAgreement, kCheck, kConfirm };

  void SetAgreement(std::array<std::u16string, 5> texts);
  // Every list of choices confirmed so far.
  std::vector<std::vector<Choice>> Confirmed() const;
  // The choice kept per service (accepted 0 or 1), as CheckZunAgreement judges by it.
  std::map<std::uint32_t, Choice> Kept() const;
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  yzo::result_t GetCurrentZunAgreement(ZunAgreement* agreement) override;
  yzo::result_t CheckZunAgreement(bool* changed) override;
  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t ConfirmZunServices(const yzo::types::vector_t<ZunServiceChoice>& choices) override;

 private:
  mutable std::mutex m_mutex;
  std::array<std::u16string, 5> m_texts;
  std::vector<std::vector<Choice>> m_confirmed;
  std::map<std::uint32_t, Choice> m_kept;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost
