#include "yzo/types/interface_vector.h"

#include <gtest/gtest.h>

#include "host/framework/host_allocator.h"

namespace {

struct IItem : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0f000201;
};

class Item : public yzo::SimpleObjectBase<IItem> {
 public:
  // Release returns the count after its own decrement, so the pair reads the count without
  // changing it. The caller must hold a reference, or the Release would destroy the object.
  std::uint32_t Refs() {
    AddRef();
    return Release();
  }
};

using Items = yzo::types::interface_vector_t<IItem>;

// What a host does with the vector it is handed: it appends referenced objects, one per element.
void FillAsAHost(Items& items, yzo::intrusive_ptr<Item> (&objects)[3]) {
  for (auto& object : objects) {
    object->AddRef();  // the reference the host hands over
    // attach takes over the reference added above without adding another, which gives the 2
    // expected later: one for the array, one for the vector.
    items.emplace_back(yzo::intrusive_ptr<IItem>::attach(object.get()));
  }
}

TEST(InterfaceVector, ReleasesEachObjectOnceWhenDestroyed) {
  auto allocator = refhost::Make<refhost::Allocator>();
  yzo::intrusive_ptr<Item> objects[3] = {yzo::MakeSimpleObject<Item>(), yzo::MakeSimpleObject<Item>(),
                                         yzo::MakeSimpleObject<Item>()};
  {
    Items items{yzo::abi_v1_allocator(allocator.get())};
    FillAsAHost(items, objects);
    // The elements are the plain interface pointers.
    for (std::uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(reinterpret_cast<IItem* const*>(items.data())[i], static_cast<IItem*>(objects[i].get()));
    for (auto& object : objects) EXPECT_EQ(object->Refs(), 2u);

    Items copy(items);
    for (auto& object : objects) EXPECT_EQ(object->Refs(), 3u);
    copy.clear();
    for (auto& object : objects) EXPECT_EQ(object->Refs(), 2u);
    // Drops elements 1 and 2 and releases them, leaving only the array's reference; element 0
    // keeps its 2.
    items.resize(1);
    EXPECT_EQ(objects[0]->Refs(), 2u);
    EXPECT_EQ(objects[2]->Refs(), 1u);
  }
  for (auto& object : objects) EXPECT_EQ(object->Refs(), 1u);
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

}  // namespace
