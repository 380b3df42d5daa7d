#pragma once
// product::facade::component_info::ComponentInfoProviderImpl: the product's components, those the
// settings storage records and five named ones without a profile there, each described on demand
// by the data providers. The list is rebuilt by every GetComponentList; GetComponentInfo knows the
// ids of the last list only.
#include <string_view>

#include "contracts/components.h"
#include "ovalune_lib/component_info/component_collector.h"
#include "ovalune_lib/component_info/component_data_providers.h"
#include "platform/varnel_task_manager.h"
#include "yzo/object.h"
#include "yzo/sync.h"

namespace product::facade::component_info {

// "{8-4-4-4-12}" with the braces optional, pairs of hexadecimal digits of either case, each pair one
// byte in text order; any other text throws std::runtime_error("Invalid GUID.").
GUID ParseGuid(std::string_view text);

class ComponentInfoProviderImpl : public yzo::object::Ifaces<IComponentInfoProvider> {
 public:
  // Opens the legacy "ProductServices" object (its failure is kept, not raised) and builds the data
  // providers; the component map starts empty.
  explicit ComponentInfoProviderImpl(yzo::IServiceLocator* locator);
  ~ComponentInfoProviderImpl();

  // A failing collection leaves the last map as it was. Errors give their codes untraced.
  yzo::result_t GetComponentList(ComponentIds& ids) override;
  yzo::result_t GetComponentInfo(const yzo::types::basic_string_t<char>& id, ComponentInfo& info) override;

 private:
  // The profile's display name through "ProductServices".
  data_providers::text_t ProfileDisplayName(const cProfile& profile) const;
  // The data providers; a failure to make them closes "ProductServices" before it leaves.
  data_providers::ComponentDataProviders MakeDataProviders(yzo::IServiceLocator* locator);
  void CloseProductServices() noexcept;

  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<yzo::IServiceLocator> m_locator;
  shared_utils::ScopedTmProvider m_taskManager;
  VarnelObject m_productServices = nullptr;
  varnel::result_t m_productServicesResult = 0;
  data_providers::ComponentDataProviders m_dataProviders;
  ComponentMap m_components;
  // Serialises the storage walk and the data providers' work.
  yzo::CriticalSection m_lock;
};

}  // namespace product::facade::component_info
