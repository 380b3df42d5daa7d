/*
 * Loads the credits once, during construction, and answers from memory afterwards. The public
 * constructor collects the services in a temporary, and the private one uses them to build the
 * path, open the file, wrap it in a JSON read storage and let the serializer fill m_groups. A
 * failure at any of these steps fails the construction, so an object that exists has read its
 * file. Get needs no lock because the groups do not change after that.
 */
#include "product_tray_facade_lib/team_provider.h"

#include <string_view>

#include "contracts/environment_service.h"
#include "contracts/record_serialization.h"
#include "platform/env_helpers.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/file_io.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product::facade::tray {
namespace {

namespace serialization = yzo::serialization;

constexpr char kSource[] = "team_impl";
constexpr std::uint32_t kLineOpen = 70;
constexpr std::uint32_t kLineStorage = 76;
constexpr std::uint32_t kLineDescriptor = 38;
constexpr std::uint32_t kLineRead = 80;

constexpr char kConstructor[] = "product::facade::tray::TeamProvider::TeamProvider: ";
constexpr char kGet[] = "product::facade::tray::TeamProvider::Get: ";

// A reading storage over the credits file: the form of the product's data files.
constexpr serialization::StorageReadOptions kCreditsFile{0, 0, serialization::eStorageJson};
constexpr std::uint32_t kReplaceRecord = 1;

// With %Skin% as C:\Skin and %Localization% as en, the result is C:\Skin\loc\en\credits.json.
yzo::types::basic_string_t<char16_t> CreditsPath(IEnvironmentService* environment) {
  yzo::types::basic_string_t<char16_t> path;
  AppendPathComponent(path, ExpandEnvironmentString(environment, u"%Skin%").view());
  AppendPathComponent(path, std::u16string_view(u"loc"));
  AppendPathComponent(path, ExpandEnvironmentString(environment, u"%Localization%").view());
  AppendPathComponent(path, std::u16string_view(u"credits.json"));
  return path;
}

}  // namespace

// Members are initialized in the order they are declared, so that order decides which service is
// asked for first and which missing one is reported.
struct TeamProvider::Services {
  explicit Services(yzo::IServiceLocator* locator)
      : descriptors(yzo::GetInterface<serialization::IMetaInformationProvider>(locator)),
        serializer(yzo::GetInterface<serialization::IStructureSerializer>(locator)),
        storages(yzo::GetInterface<serialization::IStorageService>(locator)),
        environment(yzo::GetInterface<IEnvironmentService>(locator)),
        tracer(yzo::GetInterface<yzo::ITracer>(locator)) {}

  yzo::intrusive_ptr<serialization::IMetaInformationProvider> descriptors;
  yzo::intrusive_ptr<serialization::IStructureSerializer> serializer;
  yzo::intrusive_ptr<serialization::IStorageService> storages;
  yzo::intrusive_ptr<IEnvironmentService> environment;
  yzo::intrusive_ptr<yzo::ITracer> tracer;
};

// Delegates because the tracer is needed for the base class, before any constructor body runs. The
// temporary lives until the delegated constructor returns; the services still in it are released
// then.
TeamProvider::TeamProvider(yzo::IServiceLocator* locator) : TeamProvider(locator, Services(locator)) {}

// Only the tracer is moved out; the body goes on using the other services.
TeamProvider::TeamProvider(yzo::IServiceLocator* locator, Services&& services)
    : yzo::TracerProvider(std::move(services.tracer)) {
  const yzo::TraceScope<yzo::eTraceInfo> scope(GetTracer(), kConstructor);
  const yzo::types::basic_string_t<char16_t> path = CreditsPath(services.environment.get());
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kConstructor << "read file with credits = '" << path << "'";

  yzo::IIO* file = nullptr;
  YZO_CHECK_RESULT_AT(
      kSource, kLineOpen,
      yzo::OpenFileIO(locator, path.c_str(), yzo::eFileRead | yzo::eFileShareRead, yzo::eFileOpenExisting, &file));
  // Takes over the reference that the open call handed out, so the file is released on each way
  // out, failures included.
  const auto stream = yzo::intrusive_ptr<yzo::IIO>::attach(file);
  serialization::IStorage* made = nullptr;
  YZO_CHECK_RESULT_AT(
      kSource, kLineStorage,
      services.storages->CreateReadStorage(stream.get(), serialization::eStorageRead, &kCreditsFile, &made));
  // Declared after stream and therefore released before it, so the storage does not outlive the
  // file it reads.
  const auto storage = yzo::intrusive_ptr<serialization::IStorage>::attach(made);
  // A service that answers success without a storage gives nothing to read from.
  YZO_CHECK_AT(kSource, kLineStorage, storage != nullptr);
  const yzo::SerObjDescriptor* descriptor = nullptr;
  YZO_CHECK_RESULT_AT(kSource, kLineDescriptor, services.descriptors->GetDescriptor(kTeamGroupsTypeId, &descriptor));
  // A provider that answers success without a descriptor gives nothing to read with.
  YZO_CHECK_AT(kSource, kLineDescriptor, descriptor != nullptr);
  // The serializer writes straight into m_groups by way of the descriptor, so kTeamGroupsTypeId
  // must describe exactly that vector type.
  YZO_CHECK_RESULT_AT(kSource, kLineRead,
                      services.serializer->Read(serialization::RecordRef{&m_groups, descriptor, nullptr}, storage.get(),
                                                kReplaceRecord, 0));
  YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kConstructor << "number of read groups: " << m_groups.size();
}

yzo::result_t TeamProvider::Get(yzo::types::vector_t<TeamGroup>* groups) {
  return yzo::CallWithBoundary<yzo::eTraceInfo>(GetTracer(), kGet, [&]() -> yzo::result_t {
    if (!groups) return yzo::eInvalidArgument;
    // Copy, then swap: if copying fails, the caller's vector keeps its content.
    yzo::types::vector_t<TeamGroup> copy(m_groups);
    groups->swap(copy);
    return yzo::eOk;
  });
}

}  // namespace product::facade::tray
