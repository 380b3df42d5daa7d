/*
 * Passes the user's two yes-or-no choices on to the agreement checker, built for the agreement the
 * provider reports at the time of the call. Nothing is kept between calls: both services are
 * looked up anew from the locator.
 */
#include "ovalune_lib/zun_agreement_manager.h"

#include "product_tray_facade_lib/zun_helpers.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product::facade {
namespace {

constexpr char kSource[] = "zun_agreement_manager_impl";
constexpr std::uint32_t kLineAgreement = 29;
constexpr std::uint32_t kLineConfirm = 50;
constexpr char kSetChoice[] = "[product::facade::ZunAgreementManager::SetChoiceCurrentAgreement] ";

}  // namespace

yzo::result_t ZunAgreementManager::SetChoiceCurrentAgreement(bool requestAccepted, bool statisticsAccepted) {
  return yzo::CallWithBoundary(GetTracer(), nullptr, [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetChoice << "request accepted = " << (requestAccepted ? 1 : 0)
                                            << "; statistics accepted = " << (statisticsAccepted ? 1 : 0);
    const auto checker = yzo::GetInterface<IZunAgreementChecker>(GetLocator());
    const auto provider = yzo::GetInterface<IZunAgreementProvider>(GetLocator());
    ZunAgreement agreement;
    YZO_CHECK_RESULT_AT(kSource, kLineAgreement, provider->GetCurrentZunAgreement(&agreement));
    // The choices are made from the agreement just read, so they go with that one even if the
    // provider moves to another before the confirmation.
    const auto choices = tray::MakeZunServiceChoices(agreement, requestAccepted ? 1 : 0, statisticsAccepted ? 1 : 0);
    YZO_CHECK_RESULT_AT(kSource, kLineConfirm, checker->ConfirmZunServices(choices));
  });
}

}  // namespace product::facade
