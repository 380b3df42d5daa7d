/*
 * Sets up the record base and restores a record's defaults in place by destroying and constructing
 * it through its factory.
 */
#include "common/legacy_serializable.h"

cSerializable::cSerializable() noexcept : m_pTable(&varnel::kRecordTable<cSerializable>), m_nHeader(1) {}

namespace varnel {

result_t ReinitRecord(cSerializable* self) noexcept {
  const SerDescriptor* descriptor = nullptr;
  if (Failed(FindSerDescriptor(self->GetSerId(), &descriptor)) || !descriptor || !descriptor->factory) return 0;
  SerFactory* factory = descriptor->factory;
  const std::uint32_t header = self->m_nHeader;
  // The header word is zero during the rebuild and is put back even when Construct fails.
  self->m_nHeader = 0;
  factory->table->Destroy(factory, self);
  const result_t r = factory->table->Construct(factory, self, 0);
  self->m_nHeader = header;
  return r;
}

}  // namespace varnel
