/*
 * Puts the descriptor serializer behind binary and XML interfaces that report by result code.
 * Binary calls go straight to the serializer and copy its bytes into a block from the caller's
 * allocator. XML calls pass through a storage: to write, create one, serialize into it and then
 * flush it, since text reaches the caller's string at the flush. To read, create the storage once
 * the string is complete, then deserialize from it. Each storage holds a reference to the
 * services, whose live count and failure points it uses.
 */
#include "host/framework/serializer_services.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace refhost {

namespace {

using emergency_container::eXmlStorageRead;
using emergency_container::eXmlStorageWrite;
using emergency_container::IXmlStorage;

// A storage over a caller's string, made by SerializerServices.
class XmlStorage final : public HostObject<IXmlStorage> {
 public:
  // The string is borrowed, not owned. A write storage uses the pointer at each Flush, so the
  // string must still exist then; a read storage uses it just in this constructor.
  XmlStorage(Ref<SerializerServices> services, std::atomic<std::size_t>& live,
             yzo::types::basic_string_t<char16_t>* text, std::uint32_t mode)
      : m_services(std::move(services)), m_live(live), m_text(text), m_mode(mode) {
    // Copied before the count goes up: if the copy throws, the destructor does not run, and an
    // earlier increment would never be undone.
    if (mode == eXmlStorageRead) m_content.assign(text->data(), text->size());
    m_live.fetch_add(1);
  }

  bool Writing() const noexcept { return m_mode == eXmlStorageWrite; }
  // Compared by identity in OwnStorage, without taking another reference.
  SerializerServices* Owner() const noexcept { return m_services.get(); }
  std::u16string& Content() noexcept { return m_content; }

  yzo::result_t Reserved1() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved2() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved5() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved6() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved7() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved8() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved9() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved10() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved11() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved12() override { return yzo::eNotImplemented; }

  // A read storage has nothing to write.
  yzo::result_t Flush() override {
    if (!Writing()) return yzo::eInvalidState;
    if (const yzo::result_t failure = m_services->failures()[SerializerServices::Operation::kFlush].Check())
      return failure;
    try {
      // Replaces the whole string and keeps the content, so a second Flush writes the current text
      // again rather than appending to it.
      m_text->assign(m_content.data(), static_cast<std::uint32_t>(m_content.size()));
      return yzo::eOk;
    } catch (const std::bad_alloc&) {
      return yzo::eOutOfMemory;
    }
  }

 private:
  // The counter lives inside the services. This body runs before m_services is released, so the
  // counter still exists when it is lowered.
  ~XmlStorage() override { m_live.fetch_sub(1); }

  Ref<SerializerServices> m_services;
  std::atomic<std::size_t>& m_live;
  yzo::types::basic_string_t<char16_t>* m_text;
  std::uint32_t m_mode;
  std::u16string m_content;
};

// The host storage behind an interface, when these services made it.
XmlStorage* OwnStorage(IXmlStorage* storage, const SerializerServices* services) {
  // A null storage also gives null from the cast, so callers need no check of their own. The owner
  // test matters because another services object makes storages of the same class.
  auto* own = dynamic_cast<XmlStorage*>(storage);
  return own && own->Owner() == services ? own : nullptr;
}

}  // namespace

SerializerServices::~SerializerServices() = default;

std::uint32_t SerializerServices::LastStorageMode() const {
  // Pairs with the lock in CreateStorage, which may store the mode on another thread.
  std::lock_guard lock(m_mutex);
  return m_lastMode;
}

yzo::result_t SerializerServices::Reserved1() { return yzo::eNotImplemented; }
yzo::result_t SerializerServices::Reserved2() { return yzo::eNotImplemented; }
yzo::result_t SerializerServices::Reserved3() { return yzo::eNotImplemented; }

yzo::result_t SerializerServices::Serialize(const void* record, const yzo::SerObjDescriptor* descriptor,
                                            yzo::IAllocator* allocator, void** buffer, std::uint32_t* size) {
  if (!record || !descriptor || !allocator || !buffer || !size) return yzo::eInvalidArgument;
  std::vector<std::uint8_t> bytes;
  // ToBytes fills a local vector, and buffer and size are assigned after the allocation and copy
  // succeed. A call that fails therefore leaves both outputs untouched.
  if (const yzo::result_t r = m_serializer.ToBytes(record, descriptor, bytes); yzo::Failed(r)) return r;
  void* block = nullptr;
  if (!bytes.empty()) {
    block = allocator->Alloc(static_cast<std::uint32_t>(bytes.size()));
    if (!block) return yzo::eOutOfMemory;
    std::memcpy(block, bytes.data(), bytes.size());
  }
  *buffer = block;
  *size = static_cast<std::uint32_t>(bytes.size());
  return yzo::eOk;
}

yzo::result_t SerializerServices::Deserialize(const void* data, std::uint32_t size, void** record,
                                              const yzo::SerObjDescriptor* descriptor) {
  // The record is filled in place, not allocated: *record must already point to a constructed
  // record of the descriptor's type. Size 0 with null data gets past this test, but FromBytes
  // refuses it for want of a type id.
  if (!record || !*record || !descriptor || (size && !data)) return yzo::eInvalidArgument;
  return m_serializer.FromBytes(data, size, *record, descriptor);
}

yzo::result_t SerializerServices::CreateStorage(yzo::types::basic_string_t<char16_t>* text, std::uint32_t mode,
                                                IXmlStorage** storage) {
  if (!text || !storage || (mode != eXmlStorageWrite && mode != eXmlStorageRead)) return yzo::eInvalidArgument;
  // Comes after the argument check, so a call with bad arguments does not consult the failure
  // point.
  if (const yzo::result_t failure = m_failures[Operation::kCreateStorage].Check()) return failure;
  {
    // The lock covers just the mode; allocating the storage and copying its text happen outside
    // it.
    std::lock_guard lock(m_mutex);
    m_lastMode = mode;
  }
  try {
    // The storage is given a reference to these services, which keeps them alive for as long as it
    // exists. Detaching then passes the storage's own reference to the caller.
    auto made = Make<XmlStorage>(Ref<SerializerServices>(this), m_liveStorages, text, mode);
    *storage = made.detach();
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t SerializerServices::Serialize(IXmlStorage* storage, const void* record,
                                            const yzo::SerObjDescriptor* descriptor) {
  XmlStorage* own = OwnStorage(storage, this);
  // Refuses null, foreign and read-mode storages alike. The XML stays in the storage's content
  // until Flush.
  if (!own || !own->Writing()) return yzo::eInvalidArgument;
  return m_serializer.ToXml(record, descriptor, own->Content());
}

yzo::result_t SerializerServices::Deserialize(IXmlStorage* storage, void** record,
                                              const yzo::SerObjDescriptor* descriptor) {
  XmlStorage* own = OwnStorage(storage, this);
  // The mirror of the writing case: a write storage is refused even if it already holds serialized
  // text.
  if (!own || own->Writing() || !record || !*record) return yzo::eInvalidArgument;
  return m_serializer.FromXml(own->Content(), *record, descriptor);
}

}  // namespace refhost
