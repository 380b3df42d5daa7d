#include "ovalune_lib/zun_agreement_manager.h"

#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

constexpr char kSource[] = "zun_agreement_manager_impl";
constexpr std::uint32_t kLineAgreement = 29;
constexpr std::uint32_t kLineConfirm = 50;
constexpr char kSetChoice[] = "[product::facade::ZunAgreementManager::SetChoiceCurrentAgreement] ";

ZunServiceChoice Choice(enZunService service, const yzo::types::basic_string_t<char16_t>& agreementId, bool accepted) {
  ZunServiceChoice choice;
  choice.service = service;
  choice.agreementId = agreementId;
  choice.choice = accepted ? 1 : 0;
  return choice;
}

}  // namespace

yzo::result_t ZunAgreementManager::SetChoiceCurrentAgreement(bool requestAccepted, bool statisticsAccepted) {
  return yzo::CallWithBoundary(GetTracer(), nullptr, [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetChoice << "request accepted = " << (requestAccepted ? 1 : 0)
                                            << "; statistics accepted = " << (statisticsAccepted ? 1 : 0);
    const auto checker = yzo::GetInterface<IZunAgreementChecker>(GetLocator());
    const auto provider = yzo::GetInterface<IZunAgreementProvider>(GetLocator());
    ZunAgreement agreement;
    YZO_CHECK_RESULT_AT(kSource, kLineAgreement, provider->GetCurrentZunAgreement(&agreement));
    yzo::types::vector_t<ZunServiceChoice> choices;
    choices.push_back(Choice(eZunServiceRequests, agreement.requestsAgreementId, requestAccepted));
    choices.push_back(Choice(eZunServiceStatistics, agreement.statisticsAgreementId, statisticsAccepted));
    YZO_CHECK_RESULT_AT(kSource, kLineConfirm, checker->ConfirmZunServices(choices));
  });
}

}  // namespace product::facade
