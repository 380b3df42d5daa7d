/*
 * Passes each query on to the component information provider and turns its answer into the form
 * clients use. Both query methods do their work in a lambda under yzo::CallWithBoundary: a failed
 * provider call or an unmapped status is thrown inside it, while the caller receives a
 * yzo::result_t. The constructor obtains the tracer and the provider that the later calls rely on.
 */
#include "ovalune_lib/component_status_provider/component_status_provider_impl.h"

#include "yzo/boundary.h"
#include "yzo/exception.h"
#include "yzo/trace.h"

namespace product::facade::component_status_provider {
namespace {

constexpr char kSource[] = "component_status_provider_impl";
constexpr char kConstructor[] =
    "product::facade::component_status_provider::ComponentStatusProviderImpl::ComponentStatusProviderImpl: ";
constexpr char kGetComponentList[] =
    "product::facade::component_status_provider::ComponentStatusProviderImpl::GetComponentList: ";
constexpr char kGetComponentStatus[] =
    "product::facade::component_status_provider::ComponentStatusProviderImpl::GetComponentStatus: ";

}  // namespace

// The cases are spelled out instead of cast, so the two enumerations can be numbered
// independently. A new provider status needs a case here; until then GetComponentStatus fails for
// a component in that state.
enComponentStatus ToComponentStatus(std::uint32_t infoStatus) {
  using Info = component_info::ComponentInfo;
  switch (infoStatus) {
    case Info::eRunning: return eComponentRunning;
    case Info::eStopped: return eComponentStopped;
    case Info::eDisabled: return eComponentDisabled;
    case Info::eFailed: return eComponentFailed;
    case Info::eNotInstalled: return eComponentNotInstalled;
    case Info::eUnknown: return eComponentUnknown;
    default: throw yzo::CheckFailedException(kSource, __LINE__) << "Invalid status: " << infoStatus;
  }
}

yzo::TraceStream& operator<<(yzo::TraceStream& s, ComponentIdList list) noexcept {
  s << '[';
  // A comma follows each id, the last one included; an empty list gives "[]".
  for (const auto& id : list.ids) s << ' ' << id << ',';
  return s << ']';
}

ComponentStatusProviderImpl::ComponentStatusProviderImpl(yzo::IServiceLocator* locator)
    : m_tracer(yzo::GetInterface<yzo::ITracer>(locator)),
      m_infoProvider(yzo::GetInterface<component_info::IComponentInfoProvider>(locator)) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << kConstructor;
}

yzo::result_t ComponentStatusProviderImpl::GetComponentList(component_info::ComponentIds& ids) {
  return yzo::CallWithBoundary(m_tracer.get(), kGetComponentList, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetComponentList;
    // The provider fills ids directly; its result is checked before the trace, so a failed call
    // logs no list.
    const yzo::result_t r = m_infoProvider->GetComponentList(ids);
    if (yzo::Failed(r))
      throw yzo::CheckResultFailedException(kSource, __LINE__, r) << "IComponentInfoProvider->GetComponentList failed.";
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetComponentList << "components:" << ComponentIdList{ids};
  });
}

yzo::result_t ComponentStatusProviderImpl::GetComponentStatus(const yzo::types::basic_string_t<char>& id,
                                                              std::uint32_t& status) {
  return yzo::CallWithBoundary(m_tracer.get(), nullptr, [&] {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetComponentStatus << "componentId:" << id;
    component_info::ComponentInfo info;
    const yzo::result_t r = m_infoProvider->GetComponentInfo(id, info);
    if (yzo::Failed(r))
      throw yzo::CheckResultFailedException(kSource, __LINE__, r)
          << "Cannot IComponentInfoProvider->GetComponentInfo for " << id.view() << " failed.";
    // Assigned last, after the lookup and the conversion have both succeeded, so a failure in
    // either leaves the caller's status as it was.
    status = ToComponentStatus(info.status);
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << kGetComponentStatus << "componentId: " << id << ", status: " << status;
  });
}

}  // namespace product::facade::component_status_provider
