/*
 * Turns legacy records into byte vectors and back through the stream operations of the legacy
 * root. Each function first obtains the root table through Root(), which throws while g_root is
 * null, and result codes become exceptions through the check macros.
 */
#include "common/varnel_struct_serialization_utils.h"

#include <new>

#include "platform/varnel_root.h"
#include "yzo/check.h"

namespace {

constexpr char kSource[] = "varnel_struct_serialization_utils";

// The stream form's flags that the module always passes.
constexpr std::uint32_t kStreamFlags = 3;
constexpr std::uint32_t kNoStructId = 0xFFFFFFFF;

const varnel::RootTable& Root() {
  YZO_CHECK_LEGACY(g_root ? 0 : varnel::kNoRoot);
  return varnel::RootOps();
}

}  // namespace

VarnelStructBytes SerializeVarnelStruct(const cSerializable& structure) {
  const varnel::RootTable& root = Root();
  const std::uint32_t serId = structure.GetSerId();
  std::uint32_t size = 0;
  // The first pass has no buffer and just asks for the size; the second fills a vector of that
  // size, so the record must not change in between.
  YZO_CHECK_LEGACY(root.StreamSerialize(g_root, &structure, serId, nullptr, 0, &size, kStreamFlags));
  VarnelStructBytes bytes;
  bytes.resize(size);
  std::uint32_t written = 0;
  YZO_CHECK_LEGACY(root.StreamSerialize(g_root, &structure, serId, bytes.data(), size, &written, kStreamFlags));
  return bytes;
}

std::shared_ptr<cSerializable> DeserializeVarnelStruct(std::uint32_t structId, const VarnelStructBytes& bytes) {
  const varnel::RootTable& root = Root();
  if (structId == kNoStructId) YZO_CHECK_RESULT(yzo::eUnexpected);
  // The probe is created only to learn whether the root knows structId, and is destroyed at once.
  cSerializable* probe = nullptr;
  YZO_CHECK_LEGACY(varnel::CreateSerializable(structId, &probe));
  varnel::DestroySerializable(probe);

  cSerializable* made = nullptr;
  std::uint32_t used = 0;
  const varnel::result_t r = root.StreamDeserialize(g_root, &made, bytes.data(), bytes.size(), &used);
  // Must come before the check below, which throws on failure and would leak a partly built
  // record.
  if (varnel::Failed(r) && made) varnel::DestroySerializable(made);
  YZO_CHECK_LEGACY(r);
  YZO_CHECK(made != nullptr);
  try {
    return std::shared_ptr<cSerializable>(made, [](cSerializable* record) { varnel::DestroySerializable(record); });
  } catch (const std::bad_alloc&) {
    // The owner could not be made: shared_ptr has destroyed the record through the deleter.
    throw;
  }
}

void DeserializeVarnelStructInto(const VarnelStructBytes& bytes, cSerializable** target) {
  YZO_CHECK(target != nullptr);
  std::uint32_t used = 0;
  YZO_CHECK_LEGACY(Root().StreamDeserialize(g_root, target, bytes.data(), bytes.size(), &used));
}
