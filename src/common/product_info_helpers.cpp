#include "common/product_info_helpers.h"

#include <boost/format.hpp>

#include "contracts/product_settings_provider.h"
#include "yzo/exception.h"
#include "yzo/object.h"

namespace {

constexpr char kSource[] = "productinfohelpers";

[[noreturn]] void ThrowWithCode(const char* format, yzo::result_t code, std::uint32_t line) {
  throw GenericException((boost::format(format) % code).str(), kSource, line);
}

}  // namespace

yzo::types::basic_string_t<char16_t> GetMachineId(yzo::IServiceLocator* locator) {
  if (!locator) throw GenericException("The SL is invalid", kSource, 21);

  yzo::intrusive_ptr<IProductSettingsProvider> provider;
  yzo::result_t r = locator->GetInterface(IProductSettingsProvider::iid, 0, provider.put());
  if (yzo::Failed(r) || !provider) ThrowWithCode("Cant get product settings provider: 0x%08x", r, 27);

  yzo::types::basic_string_t<char16_t> machineId;
  r = provider->GetMachineId(&machineId);
  if (yzo::Failed(r)) ThrowWithCode("Cant get machine ID: 0x%08x", r, 33);
  return machineId;
}
