/*
 * Fetches localized texts from the "ProductServices" object, which the constructor borrows from
 * the legacy task manager and the destructor gives back. Each text is produced by a legacy call
 * that writes into a string object supplied by TextFromStringObject. LocalizeError has no legacy
 * call of its own for the text: it packs its arguments into a record and goes through
 * LocalizeStruct.
 */
#include "product_connector_facade/localization/varnel_localizer_impl.h"

#include <utility>

#include "common/localized_error_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "platform/varnel_root.h"
#include "platform/varnel_string.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/trace.h"

namespace product_connector_facade {

namespace {

constexpr char kSource[] = "varnel_localizer_impl";

using text_t = yzo::types::basic_string_t<char16_t>;

constexpr char kConstructor[] = "product_connector_facade::VarnelLocalizerImpl::VarnelLocalizerImpl";
constexpr char kLocalizeString[] = "product_connector_facade::VarnelLocalizerImpl::LocalizeString";
constexpr char kLocalizeStruct[] = "product_connector_facade::VarnelLocalizerImpl::LocalizeStruct";
constexpr char kLocalizeError[] = "product_connector_facade::VarnelLocalizerImpl::LocalizeError";
constexpr char kProductServices[] = "ProductServices";
constexpr char kProfileErrorKey[] = "s_ProfileError(Component, ErrorCode)";
// Must match the record type that LocalizeError serializes, because LocalizeStruct uses this id to
// rebuild the record from the bytes.
constexpr std::uint32_t kLocalizedGuiErrorInfoId = cLocalizedGuiErrorInfo::kSerId;

// The table pointer is untyped and the cast is unchecked, so pass only the object obtained under
// kProductServices.
const varnel::ProductServicesTable& ProductServicesOps(VarnelObject service) noexcept {
  return *static_cast<const varnel::ProductServicesTable*>(service->ownTable);
}

}  // namespace

VarnelLocalizerImpl::VarnelLocalizerImpl(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator), shared_utils::ScopedTmProvider(locator) {
  // The result is kept rather than checked at once, so the opening trace line is written even when
  // the look-up fails.
  m_lookupResult = varnel::TaskManagerOps(GetTaskManager())
                       .GetService(GetTaskManager(), 0, 0, kProductServices, &m_productServices, 0);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kConstructor << " begin.";
  // The look-up's own result says more than a missing object.
  YZO_CHECK_LEGACY(m_lookupResult);
  // Covers a look-up that reports success but yields no object; the methods use the pointer
  // without testing it.
  YZO_CHECK(m_productServices != nullptr);
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kConstructor << " end.";
}

// The task manager that lent the object takes it back. GetTaskManager still works here because
// base classes are destroyed after this body.
VarnelLocalizerImpl::~VarnelLocalizerImpl() {
  if (m_productServices)
    varnel::TaskManagerOps(GetTaskManager()).ReleaseService(GetTaskManager(), 0, m_productServices);
}

yzo::result_t VarnelLocalizerImpl::LocalizeString(const yzo::types::basic_string_t<char>& key, text_t& text) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kLocalizeString << " begin.";
    vn_yzo::TextFromStringObject(text, [&](VarnelObject object) {
      return ProductServicesOps(m_productServices).LocalizeText(m_productServices, key.c_str(), object);
    });
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kLocalizeString << " end.";
  });
}

yzo::result_t VarnelLocalizerImpl::LocalizeStruct(std::uint32_t structId,
                                                  const yzo::types::vector_t<std::uint8_t>& structure,
                                                  const yzo::types::basic_string_t<char>& key, text_t& text) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kLocalizeStruct << " begin.";
    // The shared pointer keeps the record alive during the legacy call, which receives only a raw
    // pointer. Bytes that do not fit structId fail before any text is requested.
    const std::shared_ptr<cSerializable> record = DeserializeVarnelStruct(structId, structure);
    vn_yzo::TextFromStringObject(text, [&](VarnelObject object) {
      return ProductServicesOps(m_productServices).LocalizeStruct(m_productServices, key.c_str(), record.get(), object);
    });
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kLocalizeStruct << " end.";
  });
}

yzo::result_t VarnelLocalizerImpl::LocalizeError(std::uint32_t errorCode,
                                                 const yzo::types::basic_string_t<char>& component, text_t& text) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kLocalizeError << " begin.";
    cLocalizedGuiErrorInfo error;
    error.m_nErrorCode = errorCode;
    // The component name arrives as narrow text and is converted with kCodePageText; a failed
    // conversion ends the call before the record is serialized.
    YZO_CHECK_LEGACY(error.m_sComponent.AssignText(component.c_str(), varnel::kCodePageText, 0));
    const yzo::types::basic_string_t<char> key(kProfileErrorKey);
    // LocalizeStruct has its own boundary and reports failure as a result code, so the code must
    // be checked here or the error would be lost. It writes straight into the caller's text.
    YZO_CHECK_RESULT(LocalizeStruct(kLocalizedGuiErrorInfoId, SerializeVarnelStruct(error), key, text));
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kLocalizeError << " end.";
  });
}

}  // namespace product_connector_facade
