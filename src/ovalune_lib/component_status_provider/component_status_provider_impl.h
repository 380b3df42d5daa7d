#pragma once
// product::facade::component_status_provider::ComponentStatusProviderImpl: the product's component
// list and each component's status on the clients' scale, asked of the component information
// provider on every call; it keeps no state.
#include "contracts/components.h"
#include "yzo/object.h"
#include "yzo/trace.h"

namespace product::facade::component_status_provider {

// A component information status on the clients' scale; another value throws
// yzo::CheckFailedException "Invalid status: <value>".
enComponentStatus ToComponentStatus(std::uint32_t infoStatus);

// The ids written as "[ a, b,]".
struct ComponentIdList {
  const component_info::ComponentIds& ids;
};
yzo::TraceStream& operator<<(yzo::TraceStream& s, ComponentIdList list) noexcept;

class ComponentStatusProviderImpl : public yzo::object::Ifaces<IComponentStatusProvider> {
 public:
  // Takes the tracer and the component information provider (0x22928cf0).
  explicit ComponentStatusProviderImpl(yzo::IServiceLocator* locator);

  yzo::result_t GetComponentList(component_info::ComponentIds& ids) override;
  yzo::result_t GetComponentStatus(const yzo::types::basic_string_t<char>& id, std::uint32_t& status) override;

 private:
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  yzo::intrusive_ptr<component_info::IComponentInfoProvider> m_infoProvider;
};

}  // namespace product::facade::component_status_provider
