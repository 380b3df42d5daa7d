/*
 * Pins down the descriptor tables of the updater records and the code reached through them: the
 * vector helper that resizes the file list, the operations that create, copy, move and destroy
 * records, and round trips through the host serializer. The helper and the operations are mostly
 * taken from the descriptors, so the tests run what a user of those tables would get. Memory
 * shortage is simulated by an allocator whose failures are switched on and off, and its count of
 * live blocks shows at the end whether everything was returned.
 */
#include "common/updater_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/framework/host_allocator.h"
#include "host/framework/serializer.h"
#include "yzo/serialization.h"

namespace {

using updater::FileInfo;
using updater::UpdateInfo;
using FileVector = yzo::types::vector_t<FileInfo>;

struct FieldRow {
  std::uint32_t type;
  const char* name;
  std::uint32_t flags;
  std::uint32_t offset;
  std::uint32_t size;
};

// Walks the table up to its end marker. A table with too many fields stops at the range assertion
// before rows is read out of bounds, and one with too few is caught by the count after the loop.
void ExpectFields(const yzo::SerObjDescriptor& descriptor, const std::vector<FieldRow>& rows) {
  std::size_t i = 0;
  for (const yzo::SerFieldDescriptor* f = descriptor.fields; !yzo::IsSerFieldTableEnd(*f); ++f, ++i) {
    ASSERT_LT(i, rows.size());
    EXPECT_EQ(f->type, rows[i].type) << rows[i].name;
    EXPECT_STREQ(f->name, rows[i].name);
    EXPECT_EQ(f->flags, rows[i].flags) << rows[i].name;
    EXPECT_EQ(f->offset, rows[i].offset) << rows[i].name;
    EXPECT_EQ(f->size, rows[i].size) << rows[i].name;
    EXPECT_EQ(f->reserved5 | f->reserved6 | f->reserved8, 0u);
    // A vector helper has to be present exactly when the vector flag is set.
    EXPECT_EQ(f->vectorHelper != nullptr, (f->flags & yzo::eSerFlagVector) != 0) << rows[i].name;
  }
  EXPECT_EQ(i, rows.size());
  const yzo::SerFieldDescriptor& end = descriptor.fields[rows.size()];
  EXPECT_EQ(end.type | end.offset | end.size, 0u);
  EXPECT_EQ(end.name, nullptr);
}

TEST(UpdaterDescriptors, DescribeTheRecordsByteForByte) {
  const yzo::SerObjDescriptor& file = updater::kFileInfoDescriptor;
  EXPECT_EQ(file.typeId, 0x224bc44fu);
  EXPECT_STREQ(file.name, "FileInfo");
  EXPECT_EQ(file.size, 152u);
  EXPECT_EQ(updater::g_fileInfoDescriptor, &file);
  // The offsets include alignment gaps: apply_reaction ends at 68 + 32 = 100, but the 8-byte
  // apply_period starts at 104. fix_name ends at 116 + 32 = 148, which is rounded up to the record
  // size of 152.
  ExpectFields(file, {{0x40, "filename", 0, 0, 32},
                      {0x40, "path", 0, 32, 32},
                      {0x12, "status", 0, 64, 4},
                      {0x40, "apply_reaction", 0, 68, 32},
                      {0x27, "apply_period", 0, 104, 8},
                      {0x12, "file_type", 0, 112, 4},
                      {0x40, "fix_name", 0, 116, 32}});

  const yzo::SerObjDescriptor& update = updater::kUpdateInfoDescriptor;
  EXPECT_EQ(update.size, 56u);
  // The files field carries the type id of FileInfo, 0x224bc44f, which ties the vector to its
  // element type. The sizes add up without gaps: 16 + 32 + 8 = 56.
  ExpectFields(
      update,
      {{0x224bc44f, "files", 0x12000, 0, 16}, {0x40, "component", 0, 16, 32}, {0x27, "release_date", 0, 48, 8}});
}

TEST(UpdaterRecords, Defaults) {
  const FileInfo named(u"a.dll", u"bin");
  EXPECT_EQ(named.filename, u"a.dll");
  EXPECT_EQ(named.path, u"bin");
  const FileInfo empty;
  EXPECT_TRUE(empty.filename.empty() && empty.path.empty() && empty.apply_reaction.empty() && empty.fix_name.empty());
  EXPECT_EQ(empty.status | empty.file_type, 0u);
  EXPECT_EQ(empty.apply_period, 0u);
  const UpdateInfo update;
  EXPECT_TRUE(update.files.empty() && update.component.empty());
  EXPECT_EQ(update.release_date, 0u);
}

// Field 0 is files, the only field of UpdateInfo with a vector helper, so the dereference depends
// on the field order.
yzo::SerVectorHelper& FilesHelper() { return *updater::kUpdateInfoDescriptor.fields[0].vectorHelper; }

TEST(RecordVectorHelper, ResizeFollowsTheGrowthRules) {
  yzo::SerVectorHelper& helper = FilesHelper();
  FileVector files;
  ASSERT_EQ(helper.Resize(&files, 1), yzo::eOk);
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(files.capacity(), 4u);

  struct Case {
    std::uint32_t from, to, capacity;
  } const cases[] = {{10, 15, 20}, {10, 30, 30}, {10, 10, 10}, {3, 0, 3}};
  for (const Case& c : cases) {
    FileVector v;
    // Fixes the starting capacity at exactly c.from. Resize alone may choose more, as with the
    // capacity of 4 for a single element above.
    v.reserve(c.from);
    ASSERT_EQ(helper.Resize(&v, c.from), yzo::eOk);
    v[0].filename = u"first";
    const FileInfo* block = v.data();
    EXPECT_EQ(helper.Resize(&v, c.to), yzo::eOk);
    EXPECT_EQ(v.size(), c.to);
    EXPECT_EQ(v.capacity(), c.capacity) << c.from << " -> " << c.to;
    if (c.to > 0) {
      EXPECT_EQ(v[0].filename, u"first");
    }
    // Without growth the elements must not move, so pointers to them stay valid.
    if (c.to <= c.from) {
      EXPECT_EQ(v.data(), block);
    }
    for (std::uint32_t i = 1; i < c.to; ++i) EXPECT_TRUE(v[i].filename.empty() && v[i].status == 0);
  }
}

TEST(RecordVectorHelper, FailuresLeaveTheVectorAsItWas) {
  yzo::SerVectorHelper& helper = FilesHelper();
  auto allocator = refhost::Make<refhost::Allocator>();
  {
    // The inner scope destroys the vector before the live blocks are counted.
    FileVector files{yzo::abi_v1_allocator(allocator.get())};
    ASSERT_EQ(helper.Resize(&files, 2), yzo::eOk);
    files[1].path = u"kept";
    allocator->failures().FailAll();
    // Growing from 2 to 5 needs a new block, so the forced failure is hit. Size and contents have
    // to survive it.
    EXPECT_EQ(helper.Resize(&files, 5), yzo::eOutOfMemory);
    allocator->failures().Stop();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].path, u"kept");
    // More elements than 32 bits of bytes can hold.
    EXPECT_EQ(helper.Resize(&files, 28256364), yzo::eOutOfMemory);
    EXPECT_EQ(files.size(), 2u);
  }
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST(RecordVectorHelper, SizesElementsAndArguments) {
  yzo::SerVectorHelper& helper = FilesHelper();
  FileVector files;
  files.emplace_back(yzo::types::wstring_t(u"one"));
  files.emplace_back(yzo::types::wstring_t(u"two"));
  std::uint32_t count = 0;
  EXPECT_EQ(helper.Size(&files, &count), yzo::eOk);
  EXPECT_EQ(count, 2u);
  void* element = nullptr;
  EXPECT_EQ(helper.Element(&files, 1, &element), yzo::eOk);
  // The address points into the vector itself, not to a copy.
  EXPECT_EQ(element, &files[1]);
  // Index 2 equals the size and is the first one out of range.
  EXPECT_EQ(helper.Element(&files, 2, &element), yzo::eInvalidArgument);
  const yzo::SerObjDescriptor* descriptor = nullptr;
  EXPECT_EQ(helper.ElementDescriptor(&descriptor), yzo::eOk);
  EXPECT_EQ(descriptor, &updater::kFileInfoDescriptor);
  std::uint32_t size = 0;
  EXPECT_EQ(helper.ElementSize(&size), yzo::eOk);
  EXPECT_EQ(size, 152u);

  EXPECT_EQ(helper.Resize(nullptr, 1), yzo::eInvalidArgument);
  EXPECT_EQ(helper.Size(nullptr, &count), yzo::eInvalidArgument);
  EXPECT_EQ(helper.Size(&files, nullptr), yzo::eInvalidArgument);
  EXPECT_EQ(helper.Element(nullptr, 0, &element), yzo::eInvalidArgument);
  EXPECT_EQ(helper.Element(&files, 0, nullptr), yzo::eInvalidArgument);
  EXPECT_EQ(helper.ElementDescriptor(nullptr), yzo::eInvalidArgument);
  EXPECT_EQ(helper.ElementSize(nullptr), yzo::eInvalidArgument);

  // Without a registered element descriptor the element type is unknown.
  const yzo::SerObjDescriptor* none = nullptr;
  yzo::SerVectorHelperImpl<FileVector> unregistered(&none);
  // Preset to a valid descriptor, so that the null written by the failing call can be seen.
  descriptor = &updater::kFileInfoDescriptor;
  EXPECT_EQ(unregistered.ElementDescriptor(&descriptor), yzo::eNotFound);
  EXPECT_EQ(descriptor, nullptr);

  // Stands in for fields that are not vectors: valid arguments are refused as well.
  yzo::NoSerVectorHelperImpl<void> noVector;
  EXPECT_EQ(noVector.Resize(&files, 0), yzo::eNotSupported);
  EXPECT_EQ(noVector.Size(&files, &count), yzo::eNotSupported);
  EXPECT_EQ(noVector.Element(&files, 0, &element), yzo::eNotSupported);
  EXPECT_EQ(noVector.ElementDescriptor(&descriptor), yzo::eNotSupported);
  EXPECT_EQ(noVector.ElementSize(&size), yzo::eNotSupported);
}

// The first file sets every field to something other than its default, and the second keeps the
// defaults apart from its name, so both kinds pass through copies and serialization.
UpdateInfo SampleUpdate() {
  UpdateInfo update;
  update.component = u"bases";
  update.release_date = 0x01DB2C3D4E5F6071;
  FileInfo first(u"kernel.dat", u"%Bases%");
  first.status = 3;
  first.apply_reaction = u"restart";
  // Larger than 32 bits can hold, so a cut to 32 bits would show in the comparisons.
  first.apply_period = 36000000000;
  first.file_type = 2;
  // Contains characters that XML has to escape.
  first.fix_name = u"fix <1> & \"2\"";
  update.files.push_back(first);
  update.files.emplace_back(yzo::types::wstring_t(u"second.dat"));
  return update;
}

void ExpectSameUpdate(const UpdateInfo& a, const UpdateInfo& b) {
  EXPECT_EQ(a.component, b.component);
  EXPECT_EQ(a.release_date, b.release_date);
  // Fatal, because the loop indexes both vectors by the size of the first.
  ASSERT_EQ(a.files.size(), b.files.size());
  for (std::uint32_t i = 0; i < a.files.size(); ++i) {
    const FileInfo &x = a.files[i], &y = b.files[i];
    EXPECT_TRUE(x.filename == y.filename && x.path == y.path && x.status == y.status &&
                x.apply_reaction == y.apply_reaction && x.apply_period == y.apply_period &&
                x.file_type == y.file_type && x.fix_name == y.fix_name)
        << i;
  }
}

TEST(RecordOperations, CreateCopyAssignMoveDestroy) {
  yzo::ISerObjOperations& ops = *updater::kUpdateInfoDescriptor.impl;
  const UpdateInfo source = SampleUpdate();
  auto allocator = refhost::Make<refhost::Allocator>();

  // Create takes the memory for the record from the given allocator and copies the source into it.
  void* copy = ops.Create(&source, allocator.get());
  ASSERT_NE(copy, nullptr);
  ExpectSameUpdate(*static_cast<UpdateInfo*>(copy), source);

  UpdateInfo target;
  target.component = u"old";
  EXPECT_EQ(ops.Assign(copy, &target), yzo::eOk);
  ExpectSameUpdate(target, source);

  UpdateInfo moved;
  EXPECT_TRUE(ops.Move(&target, &moved));
  ExpectSameUpdate(moved, source);
  // The file list is handed over rather than copied, which leaves the source's list empty.
  EXPECT_TRUE(target.files.empty());

  // Destroy ends the record's life but does not give back its memory, so Free has to follow, in
  // this order.
  ops.Destroy(copy);
  allocator->Free(copy);
  EXPECT_EQ(allocator->LiveBlocks(), 0u);

  allocator->failures().FailAll();
  // Create returns no result code, so a null pointer is how it reports the shortage.
  EXPECT_EQ(ops.Create(nullptr, allocator.get()), nullptr);
  allocator->failures().Stop();

  alignas(8) unsigned char place[sizeof(UpdateInfo)];
  // A null source gives a default record. The storage belongs to the caller here, so Destroy is
  // not followed by Free.
  EXPECT_EQ(ops.Construct(place, nullptr), yzo::eOk);
  EXPECT_TRUE(reinterpret_cast<UpdateInfo*>(place)->files.empty());
  ops.Destroy(place);
}

// A copy that runs out of memory is a failure, not a record that looks copied.
TEST(RecordOperations, CopiesThatRunOutOfMemoryAnswerTheFailure) {
  yzo::ISerObjOperations& ops = *updater::kUpdateInfoDescriptor.impl;
  auto allocator = refhost::Make<refhost::Allocator>();
  {
    UpdateInfo source;
    // Copying the list takes memory from the allocator of the source list. That is how the
    // shortage reaches Construct and Assign, which have no allocator parameter.
    source.files = FileVector(yzo::abi_v1_allocator(allocator.get()));
    source.files.emplace_back(yzo::types::wstring_t(u"kernel.dat"));
    source.component = u"bases";
    // Switched on only after the source is filled, since filling it needs the same allocator.
    allocator->failures().FailAll();

    alignas(8) unsigned char place[sizeof(UpdateInfo)];
    EXPECT_EQ(ops.Construct(place, &source), yzo::eOutOfMemory);
    // What is left at place is a default record that can be destroyed.
    EXPECT_TRUE(reinterpret_cast<UpdateInfo*>(place)->files.empty());
    // place is used again below, so the record left there has to be destroyed first.
    ops.Destroy(place);

    UpdateInfo target;
    target.component = u"old";
    EXPECT_EQ(ops.Assign(&source, &target), yzo::eOutOfMemory);
    // A failed Assign leaves the target as it was, not with some fields already copied.
    EXPECT_EQ(target.component, yzo::types::wstring_t(u"old"));
    EXPECT_TRUE(target.files.empty());

    allocator->failures().Stop();
    EXPECT_EQ(ops.Construct(place, &source), yzo::eOk);
    ExpectSameUpdate(*reinterpret_cast<UpdateInfo*>(place), source);
    ops.Destroy(place);
    EXPECT_EQ(ops.Assign(&source, &target), yzo::eOk);
    ExpectSameUpdate(target, source);
  }
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
}

TEST(UpdaterRecords, RoundTripThroughTheHostSerializer) {
  const refhost::Serializer serializer;
  const UpdateInfo source = SampleUpdate();

  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(serializer.ToBytes(&source, &updater::kUpdateInfoDescriptor, bytes), yzo::eOk);
  UpdateInfo fromBytes;
  ASSERT_EQ(serializer.FromBytes(bytes.data(), bytes.size(), &fromBytes, &updater::kUpdateInfoDescriptor), yzo::eOk);
  ExpectSameUpdate(fromBytes, source);

  std::u16string xml;
  ASSERT_EQ(serializer.ToXml(&source, &updater::kUpdateInfoDescriptor, xml), yzo::eOk);
  // Elements appear in descriptor order, and each vector entry is wrapped in the name of its
  // element descriptor, FileInfo.
  EXPECT_NE(xml.find(u"<files><FileInfo><filename>kernel.dat</filename><path>%Bases%</path><status>3</status>"),
            std::u16string::npos);
  UpdateInfo fromXml;
  ASSERT_EQ(serializer.FromXml(xml, &fromXml, &updater::kUpdateInfoDescriptor), yzo::eOk);
  ExpectSameUpdate(fromXml, source);

  // One file record on its own.
  ASSERT_EQ(serializer.ToBytes(&source.files[0], &updater::kFileInfoDescriptor, bytes), yzo::eOk);
  FileInfo file;
  // bytes still held the whole update before this, so the read succeeds only because ToBytes
  // replaces the contents instead of appending.
  ASSERT_EQ(serializer.FromBytes(bytes.data(), bytes.size(), &file, &updater::kFileInfoDescriptor), yzo::eOk);
  EXPECT_EQ(file.fix_name, source.files[0].fix_name);
  // The bytes now hold a FileInfo, and reading them with the descriptor of another type has to be
  // refused.
  EXPECT_EQ(serializer.FromBytes(bytes.data(), bytes.size(), &fromXml, &updater::kUpdateInfoDescriptor), 0x8000005du);
}

}  // namespace
