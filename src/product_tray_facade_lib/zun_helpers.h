#pragma once
// Helpers of the reputation look-up and the consent classes: the reputation network in use, the
// tray's forms of the product's records, and the plain lock that refuses a second entry from the
// thread that holds it.
#include <windows.h>

#include <atomic>
#include <string>

#include "contracts/zun_agreement.h"
#include "contracts/zun_reputation.h"
#include "yzo/interfaces.h"

namespace product::facade::tray {

// "Global" or "Private"; any other value "Global" and, with bit 0, "|Private".
std::string ToString(ZunMode mode);
// "DoNotChange", "Accepted" or "Discarded"; any other value "DoNotChange" and, with bit 0,
// "|Accepted", with bit 1 "|Discarded".
std::string ToString(ZunAgreementAcceptVerdict verdict);

// The checker's list of the agreement's two services, reputation requests (the agreement's fourth
// text) first, then statistics (its fifth).
yzo::types::vector_t<ZunServiceChoice> MakeZunServiceChoices(const ZunAgreement& agreement,
                                                             std::uint32_t requestsAccepted,
                                                             std::uint32_t statisticsAccepted);

namespace convert {
tray::ModuleInfo ModuleInfo(const ModuleInformation& information);
tray::ModuleSignatureInfo ModuleSignatureInfo(const ModuleSignatureInformation& information);
tray::ZunReputationInfo ZunReputationInfo(const ModuleZunInfo& info);
}  // namespace convert

namespace helpers {

// The network mode, read from IZunNetworkInfoProvider at construction.
class ZunNetworkTypeGetter {
 public:
  explicit ZunNetworkTypeGetter(yzo::IServiceLocator* locator);
  ZunMode GetZunMode() const noexcept { return m_mode; }

 private:
  ZunMode m_mode = Global;
};

}  // namespace helpers

// A plain, non-recursive lock. The thread that holds it and asks again gets a
// yzo::ResultCodeException (0x8000006a) instead of waiting for itself.
class NonRecursiveMutex {
 public:
  NonRecursiveMutex() noexcept { ::InitializeSRWLock(&m_lock); }
  NonRecursiveMutex(const NonRecursiveMutex&) = delete;
  NonRecursiveMutex& operator=(const NonRecursiveMutex&) = delete;

  void lock();
  void unlock() noexcept;
  bool HeldByThisThread() const noexcept { return m_owner.load(std::memory_order_relaxed) == ::GetCurrentThreadId(); }

 private:
  SRWLOCK m_lock;
  std::atomic<DWORD> m_owner{0};
};

}  // namespace product::facade::tray
