/*
 * Supplies the consent and reputation code with trace texts, the agreement checker's two-entry
 * choice list, the tray's forms of product records and the current network mode. The free
 * functions keep no state between calls. NonRecursiveMutex does: it pairs a Windows slim lock with
 * the holder's thread id, so that a second entry by the same thread ends in an exception rather
 * than a deadlock.
 */
#include "product_tray_facade_lib/zun_helpers.h"

#include <algorithm>

#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/object.h"

namespace product::facade::tray {
namespace {
constexpr char kSource[] = "zun_helpers";
constexpr char kNetworkStatusFailed[] =
    "[product::facade::tray::helpers::ZunNetworkTypeGetter::ZunNetworkTypeGetter]: failed "
    "IZunNetworkInfoProvider::GetNetworkStatus";
}  // namespace

std::string ToString(ZunMode mode) {
  if (mode == Global) return "Global";
  if (mode == Private) return "Private";
  std::string text = "Global";
  if (mode & Private) text += "|Private";
  return text;
}

std::string ToString(ZunAgreementAcceptVerdict verdict) {
  switch (verdict) {
    case ZunAgreementAcceptVerdict::DoNotChange: return "DoNotChange";
    case ZunAgreementAcceptVerdict::Accepted: return "Accepted";
    case ZunAgreementAcceptVerdict::Discarded: return "Discarded";
  }
  const auto bits = static_cast<std::uint32_t>(verdict);
  // A combined value matches no case above: 3 has both bits set and reads
  // "DoNotChange|Accepted|Discarded".
  std::string text = "DoNotChange";
  if (bits & 1) text += "|Accepted";
  if (bits & 2) text += "|Discarded";
  return text;
}

yzo::types::vector_t<ZunServiceChoice> MakeZunServiceChoices(const ZunAgreement& agreement,
                                                             std::uint32_t requestsAccepted,
                                                             std::uint32_t statisticsAccepted) {
  yzo::types::vector_t<ZunServiceChoice> choices;
  ZunServiceChoice& requests = choices.emplace_back();
  requests.service = eZunServiceRequests;
  requests.agreementId = agreement.requestsAgreementId;
  requests.accepted = requestsAccepted;
  // The first entry must be filled before this line, because growing the vector may move its
  // elements and leave the earlier reference dangling.
  ZunServiceChoice& statistics = choices.emplace_back();
  statistics.service = eZunServiceStatistics;
  statistics.agreementId = agreement.statisticsAgreementId;
  statistics.accepted = statisticsAccepted;
  return choices;
}

namespace convert {

tray::ModuleInfo ModuleInfo(const ModuleInformation& information) {
  tray::ModuleInfo info;
  info.moduleKey = information.moduleKey;
  info.path = information.path;
  std::copy(std::begin(information.fixed), std::end(information.fixed), info.fixed);
  // The tray orders the texts differently: source texts 0, 2, 3, 1 become 0, 1, 2, 3, so the
  // source's second text ends up last.
  info.texts[0] = information.texts[0];
  info.texts[1] = information.texts[2];
  info.texts[2] = information.texts[3];
  info.texts[3] = information.texts[1];
  std::copy(std::begin(information.values), std::end(information.values), info.values);
  return info;
}

tray::ModuleSignatureInfo ModuleSignatureInfo(const ModuleSignatureInformation& information) { return information; }

tray::ZunReputationInfo ZunReputationInfo(const ModuleZunInfo& info) {
  tray::ZunReputationInfo reputation;
  reputation.field1 = info.field1;
  reputation.field2 = info.field8;
  reputation.field3 = static_cast<std::uint32_t>(info.field2);
  reputation.field4 = info.field3;
  reputation.field5 = info.field4;
  std::copy(std::begin(info.field5), std::end(info.field5), reputation.field6);
  reputation.list = info.field6;
  return reputation;
}

}  // namespace convert

namespace helpers {

ZunNetworkTypeGetter::ZunNetworkTypeGetter(yzo::IServiceLocator* locator) {
  const auto provider = yzo::GetInterface<IZunNetworkInfoProvider>(locator);
  bool isPrivate = false;
  const yzo::result_t r = provider->GetNetworkStatus(&isPrivate);
  // A failed query throws, so a getter that exists holds a mode the provider reported, not the
  // Global default.
  if (yzo::Failed(r)) yzo::ThrowCheckResultFailed(kSource, 40, r, kNetworkStatusFailed);
  m_mode = isPrivate ? Private : Global;
}

}  // namespace helpers

void NonRecursiveMutex::lock() {
  const DWORD self = ::GetCurrentThreadId();
  // Relaxed order is enough: only this thread ever stores its own id, so another thread's store
  // cannot make the comparison true.
  if (m_owner.load(std::memory_order_relaxed) == self)
    throw yzo::ResultCodeException(kSource, 60, yzo::eInvalidState, "lock already held by this thread");
  ::AcquireSRWLockExclusive(&m_lock);
  m_owner.store(self, std::memory_order_relaxed);
}

void NonRecursiveMutex::unlock() noexcept {
  // Cleared while the lock is still held; after the release it could wipe out the id that the next
  // holder has just stored.
  m_owner.store(0, std::memory_order_relaxed);
  ::ReleaseSRWLockExclusive(&m_lock);
}

}  // namespace product::facade::tray
