#pragma once
// Localized texts of the legacy framework's "ProductServices" object: of a key, of a key filled
// from a legacy structure, and of a component's profile error.
#include "contracts/varnel_abi.h"
#include "contracts/varnel_localizer.h"
#include "platform/varnel_task_manager.h"
#include "yzo/object.h"

namespace product_connector_facade {

class VarnelLocalizerImpl : public yzo::object::Ifaces<IVarnelLocalizer>,
                            private yzo::ComponentServices,
                            private shared_utils::ScopedTmProvider {
 public:
  // Takes "ProductServices" from the legacy task manager; without it the class cannot be made.
  explicit VarnelLocalizerImpl(yzo::IServiceLocator* locator);
  ~VarnelLocalizerImpl();

  yzo::result_t LocalizeString(const yzo::types::basic_string_t<char>& key,
                               yzo::types::basic_string_t<char16_t>& text) override;
  yzo::result_t LocalizeStruct(std::uint32_t structId, const yzo::types::vector_t<std::uint8_t>& structure,
                               const yzo::types::basic_string_t<char>& key,
                               yzo::types::basic_string_t<char16_t>& text) override;
  yzo::result_t LocalizeError(std::uint32_t errorCode, const yzo::types::basic_string_t<char>& component,
                              yzo::types::basic_string_t<char16_t>& text) override;

 private:
  VarnelObject m_productServices = nullptr;
  varnel::result_t m_lookupResult = 0;
};

}  // namespace product_connector_facade
