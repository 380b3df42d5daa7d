#include "emergency_container/encryption_algorithm_provider_impl.h"

#include <string>

#include <boost/algorithm/string/trim.hpp>

#include "contracts/environment_service.h"
#include "emergency_container/utils.h"
#include "yzo/check.h"

namespace emergency_container {

namespace {
constexpr char kSource[] = "encryption_algorithm_provider_impl";
}  // namespace

EncryptionAlgorithmProviderImpl::EncryptionAlgorithmProviderImpl(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator) {}

yzo::result_t EncryptionAlgorithmProviderImpl::GetAlgorithm(std::uint32_t* algorithm) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(algorithm);
    *algorithm = static_cast<std::uint32_t>(EncryptionAlgorithm::Undefined);

    yzo::intrusive_ptr<IEnvironmentService> environment;
    YZO_CHECK_RESULT_AT(kSource, 23, GetLocator()->GetInterface(IEnvironmentService::iid, 0, environment.put_void()));
    YZO_CHECK_AT(kSource, 24, environment);

    // The expansion's result is not looked at: an undefined variable stays as its own name.
    yzo::types::wstring_t value;
    environment->Expand(u"%UseNewDcCrEncryptionScheme%", &value);
    // White space is what the global locale's wide classification calls space.
    std::wstring text(reinterpret_cast<const wchar_t*>(value.data()), value.size());
    boost::algorithm::trim(text);
    *algorithm = static_cast<std::uint32_t>(text == L"1" ? EncryptionAlgorithm::Aes256 : EncryptionAlgorithm::Rc4);
  });
}

yzo::result_t EncryptionAlgorithmProviderImpl::GetAlgorithmByVersion(const std::uint32_t* version,
                                                                     std::uint32_t* algorithm) {
  return yzo::CallWithBoundary(GetTracer(), kTraceTag, [&] {
    EC_REQUIRE_ARGUMENT(version);
    EC_REQUIRE_ARGUMENT(algorithm);
    // Container bytes come from outside: a version that names no algorithm is refused here.
    const std::uint32_t known = *version == 0 ? static_cast<std::uint32_t>(EncryptionAlgorithm::Rc4) : *version;
    *algorithm = static_cast<std::uint32_t>(RequirePacketAlgorithm(known));
  });
}

}  // namespace emergency_container
