#pragma once
// Framework records as text through the host's record services (storage service, structure
// serializer, meta-information provider): the form in which the offline stores keep them.
#include <cstdint>
#include <string>

#include "contracts/record_serialization.h"
#include "yzo/object.h"

namespace product_connector_facade {

// The host's record services and the registered descriptor of one record type, taken once for
// many records. Failures throw yzo::CheckResultFailedException with the failing result (0x80000046
// with the message "service locator is null" for a null locator) and yzo::GetInterfaceException
// for a missing service.
class RecordTextSerializer {
 public:
  RecordTextSerializer(yzo::IServiceLocator* locator, std::uint32_t typeId);

  // The text of record, a record of the type.
  std::string Serialize(const void* record) const;
  // Fills record, a record of the type, from text.
  void Deserialize(const std::string& text, void* record) const;

 private:
  yzo::intrusive_ptr<yzo::serialization::IStorageService> m_storages;
  yzo::intrusive_ptr<yzo::serialization::IStructureSerializer> m_serializer;
  const yzo::SerObjDescriptor* m_descriptor = nullptr;
};

// Whether a failure of Deserialize is the host's reader refusing the text itself (0x80000046, or
// 0x8000005d for a text that does not hold a record of the type), as opposed to a passing failure.
constexpr bool IsMalformedRecordText(yzo::result_t result) noexcept {
  return result == yzo::eInvalidArgument || result == yzo::eTypeMismatch;
}

// One record to text and back, the services taken for it alone; they throw as
// RecordTextSerializer does.
std::string SerializeRecord(yzo::IServiceLocator* locator, std::uint32_t typeId, const void* record);
void DeserializeRecord(yzo::IServiceLocator* locator, std::uint32_t typeId, const std::string& text, void* record);

template <class R>
std::string SerializeRecord(yzo::IServiceLocator* locator, const R& record) {
  return SerializeRecord(locator, R::kTypeId, &record);
}
template <class R>
R DeserializeRecord(yzo::IServiceLocator* locator, const std::string& text) {
  R record;
  DeserializeRecord(locator, R::kTypeId, text, &record);
  return record;
}

}  // namespace product_connector_facade
