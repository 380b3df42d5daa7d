/*
 * Reads the machine id in two steps, asking the service locator for the settings provider and then
 * the provider for the string; a failure leaves as an exception.
 */
#include "common/product_info_helpers.h"

#include "contracts/product_settings_provider.h"
#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/object.h"

namespace {

constexpr char kSource[] = "productinfohelpers";

}  // namespace

yzo::types::basic_string_t<char16_t> GetMachineId(yzo::IServiceLocator* locator) {
  if (!locator) throw GenericException("The SL is invalid", kSource, 21);

  yzo::intrusive_ptr<IProductSettingsProvider> provider;
  const yzo::result_t r = locator->GetInterface(IProductSettingsProvider::iid, 0, provider.put_void());
  // A success code without a pointer counts as failure too, since provider is dereferenced below.
  if (yzo::Failed(r) || !provider)
    yzo::ThrowGenericResultFailed(kSource, 27, r, "Cant get product settings provider: ");

  yzo::types::basic_string_t<char16_t> machineId;
  YZO_CHECK_GENERIC_RESULT_MSG_AT(kSource, 33, provider->GetMachineId(&machineId), "Cant get machine ID: ");
  return machineId;
}
