#pragma once
// product::facade::ZunAgreementManager: confirms the user's choices about the cloud reputation
// network's two services for the agreement that is current now.
#include "contracts/zun_agreement.h"
#include "yzo/object.h"

namespace product::facade {

class ZunAgreementManager : public yzo::object::Ifaces<IZunAgreementManager>, private yzo::ComponentServices {
 public:
  explicit ZunAgreementManager(yzo::IServiceLocator* locator) : yzo::ComponentServices(locator) {}

  // Reads the current agreement and hands both choices to the agreement checker in one list,
  // reputation requests first; nothing is confirmed when a step before fails.
  yzo::result_t SetChoiceCurrentAgreement(bool requestAccepted, bool statisticsAccepted) override;
};

}  // namespace product::facade
