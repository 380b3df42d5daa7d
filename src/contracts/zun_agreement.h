#pragma once
// The user's agreement to the cloud reputation network's services: the host's agreement provider
// and checker, and the module's manager that confirms the user's two choices.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

// The agreement in force now: five texts, of which the module reads the fourth (the agreement of
// reputation requests) and the fifth (that of statistics); what the first three hold is the host's.
struct ZunAgreement {
  yzo::types::basic_string_t<char16_t> texts[3];
  yzo::types::basic_string_t<char16_t> requestsAgreementId;
  yzo::types::basic_string_t<char16_t> statisticsAgreementId;
};
static_assert(sizeof(ZunAgreement) == 5 * 32);

enum enZunService : std::uint32_t { eZunServiceRequests = 0, eZunServiceStatistics = 1 };

struct ZunServiceChoice {
  std::uint32_t service = 0;  // an enZunService
  yzo::types::basic_string_t<char16_t> agreementId;
  std::uint32_t choice = 2;  // 0 declined, 1 accepted; 2 until it is set
};
static_assert(sizeof(ZunServiceChoice) == 40);
static_assert(offsetof(ZunServiceChoice, agreementId) == 4 && offsetof(ZunServiceChoice, choice) == 36);

struct IZunAgreementProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xaf06100c;
  // slot 3
  virtual yzo::result_t GetCurrentZunAgreement(ZunAgreement* agreement) = 0;
};

struct IZunAgreementChecker : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x77381d49;
  // slots 3 and 4: the module never calls them.
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  // slot 5
  virtual yzo::result_t ConfirmZunServices(const yzo::types::vector_t<ZunServiceChoice>& choices) = 0;
};

namespace product::facade {

struct IZunAgreementManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x97e8418f;
  virtual yzo::result_t SetChoiceCurrentAgreement(bool requestAccepted, bool statisticsAccepted) = 0;
};

}  // namespace product::facade
