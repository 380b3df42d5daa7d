#pragma once
// The host's serializer services: the descriptor serializer of serializer.h behind the binary
// serializer (0x239fc1db), the XML storage factory (0x570372fa) and the XML serializer
// (0x16fb48d6), as one object. Each call can be made to fail on demand; the Reserved slots
// answer 0x80000043.
//
// A write storage keeps the XML text the serializer gives it and writes it into its string on
// Flush; a read storage takes a copy of its string when it is made. Storages work only with the
// serializer of the services that made them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "contracts/serializers.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/framework/serializer.h"

namespace refhost {

class SerializerServices final
    : public HostObject<emergency_container::IBinarySerializer, emergency_container::IXmlStorageFactory,
                        emergency_container::IXmlSerializer> {
 public:
  enum class Operation { kCreateStorage, kFlush };

  // The serializer's own steps fail through serializer().failures().
  Serializer& serializer() noexcept { return m_serializer; }
  // A failing CreateStorage makes nothing; a failing storage Flush writes nothing.
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  // Storages made and not released yet.
  std::size_t LiveStorages() const noexcept { return m_liveStorages.load(); }
  // The mode of the last storage made.
  std::uint32_t LastStorageMode() const;

  // IBinarySerializer
  yzo::result_t Reserved1() override;
  // The buffer comes from allocator's Alloc; zero bytes give a null buffer.
  yzo::result_t Serialize(const void* record, const yzo::SerObjDescriptor* descriptor, yzo::IAllocator* allocator,
                          void** buffer, std::uint32_t* size) override;
  yzo::result_t Reserved3() override;
  yzo::result_t Deserialize(const void* data, std::uint32_t size, void** record,
                            const yzo::SerObjDescriptor* descriptor) override;

  // IXmlStorageFactory (Reserved1 and Reserved3 are shared with the other interfaces)
  yzo::result_t Reserved2() override;
  // A mode other than read and write answers 0x80000046.
  yzo::result_t CreateStorage(yzo::types::basic_string_t<char16_t>* text, std::uint32_t mode,
                              emergency_container::IXmlStorage** storage) override;

  // IXmlSerializer
  // A storage in read mode, or one these services did not make, answers 0x80000046.
  yzo::result_t Serialize(emergency_container::IXmlStorage* storage, const void* record,
                          const yzo::SerObjDescriptor* descriptor) override;
  yzo::result_t Deserialize(emergency_container::IXmlStorage* storage, void** record,
                            const yzo::SerObjDescriptor* descriptor) override;

 private:
  ~SerializerServices() override;

  Serializer m_serializer;
  FailurePoints<Operation> m_failures;
  mutable std::mutex m_mutex;
  std::uint32_t m_lastMode = 0;
  std::atomic<std::size_t> m_liveStorages{0};
};

}  // namespace refhost
