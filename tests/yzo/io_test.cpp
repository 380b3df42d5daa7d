/*
 * Exercises the IIO streams over strings in memory and over files on disk. Small helpers wrap
 * reading, seeking and asking for position and size, so both kinds are checked through the same
 * interface. Memory streams are created first and bound to their text by Init; file streams come
 * from OpenFileIO or, one level lower, from FileHandle. The file tests share a fixture with one
 * temporary path, and one test redirects CreateFileW to produce chosen Windows errors.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/framework/host_allocator.h"
#include "host/windows/import_patch.h"
#include "yzo/file_io.h"
#include "yzo/memory_io.h"

namespace {

using yzo::IIO;
using yzo::memory_io::detail::MemoryIO;
using Narrow = yzo::types::basic_string_t<char>;

template <class X>
using SimpleObject = yzo::Object<X, yzo::SimpleObjectFactory>;

// Hands back a raw pointer with a count of one, which the caller has to Release. The object is not
// yet bound to a text; that takes Init.
template <class X>
SimpleObject<X>* Create() {
  SimpleObject<X>* object = nullptr;
  EXPECT_EQ(yzo::SimpleObjectFactory::CreateInstance(nullptr, &object), yzo::eOk);
  return object;
}

struct ReadResult {
  yzo::result_t result;
  std::string bytes;
};
ReadResult ReadBytes(IIO* io, std::uint32_t size) {
  std::string buffer(size, '\0');
  // If Read succeeded without setting the count, the buffer would grow to 0xdead bytes and the
  // comparison in the test would fail.
  std::uint32_t done = 0xdead;
  const yzo::result_t r = io->Read(buffer.data(), size, &done);
  buffer.resize(yzo::Succeeded(r) ? done : 0);
  return {r, buffer};
}

std::uint64_t Position(IIO* io) {
  std::uint64_t position = 0;
  EXPECT_EQ(io->GetPosition(&position), yzo::eOk);
  return position;
}

std::uint64_t Size(IIO* io) {
  std::uint64_t size = 0;
  EXPECT_EQ(io->GetSize(&size), yzo::eOk);
  return size;
}

// Also checks that the position Seek reports is the one GetPosition gives afterwards.
std::uint64_t SeekTo(IIO* io, std::uint32_t origin, std::int64_t offset) {
  std::uint64_t position = 0xdead;
  EXPECT_EQ(io->Seek(origin, offset, &position), yzo::eOk);
  EXPECT_EQ(position, Position(io));
  return position;
}

TEST(MemoryIO, Utf16TextIsReadInWholeUnits) {
  auto* io = Create<MemoryIO<std::u16string>>();
  ASSERT_EQ(io->Init(std::u16string_view(u"ab")), yzo::eOk);
  // Sizes and positions are in bytes, so two UTF-16 units make 4.
  EXPECT_EQ(Size(io), 4u);
  // One byte is less than a unit, so nothing is read.
  EXPECT_EQ(ReadBytes(io, 1).bytes, "");
  // A position inside a unit is rounded up to the next one: 1 becomes 2. The seek from the end
  // below does the same, as 4 - 3 = 1 also ends at 2.
  EXPECT_EQ(SeekTo(io, IIO::eSeekBegin, 1), 2u);
  // Three bytes are asked for at position 2 and one whole unit is left, so two bytes come back.
  const ReadResult read = ReadBytes(io, 3);
  EXPECT_EQ(read.result, yzo::eOk);
  EXPECT_EQ(read.bytes, std::string("b\0", 2));
  EXPECT_EQ(Position(io), 4u);
  EXPECT_EQ(SeekTo(io, IIO::eSeekEnd, -3), 2u);
  EXPECT_EQ(SeekTo(io, IIO::eSeekCurrent, -5), 0u);

  // Starts at 7 to show that a refused write still sets the count to 0.
  std::uint32_t written = 7;
  EXPECT_EQ(io->Write("x", 1, &written), yzo::eNotSupported);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(io->SetSize(2), yzo::eNotSupported);
  EXPECT_EQ(io->Flush(), yzo::eOk);
  io->Release();
}

TEST(MemoryIO, ReadOnlyNarrowTextAndPositionsPastTheEnd) {
  const std::string text = "abcd";
  auto* io = Create<MemoryIO<const std::string*>>();
  ASSERT_EQ(io->Init(&text), yzo::eOk);
  // Seeking before the start stops at 0 instead of failing.
  EXPECT_EQ(SeekTo(io, IIO::eSeekBegin, -5), 0u);
  EXPECT_EQ(SeekTo(io, 7, 3), 3u);  // an unknown origin counts from the start
  EXPECT_EQ(ReadBytes(io, 10).bytes, "d");
  // 4 + 10 = 14: a position past the end is kept, and reading there succeeds with no bytes.
  EXPECT_EQ(SeekTo(io, IIO::eSeekEnd, 10), 14u);
  const ReadResult past = ReadBytes(io, 2);
  EXPECT_EQ(past.result, yzo::eOk);
  EXPECT_EQ(past.bytes, "");
  EXPECT_EQ(io->Write("x", 1, nullptr), yzo::eNotSupported);
  EXPECT_EQ(io->SetSize(4), yzo::eNotSupported);
  EXPECT_EQ(io->Init(static_cast<const std::string*>(nullptr)), yzo::eInvalidArgument);
  io->Release();
}

TEST(MemoryIO, SizeableTextGrowsWithZerosAndResizes) {
  Narrow text("abcd");
  auto* io = Create<MemoryIO<Narrow*>>();
  // A write before Init has no text to go to and is refused.
  EXPECT_EQ(io->Write("x", 1, nullptr), yzo::eInvalidState);
  ASSERT_EQ(io->Init(&text), yzo::eOk);

  // Seeking past the end does not change the text. The write at 10 does: positions 4 to 9 are
  // filled with zeros, then XY follows, so the size is 4 + 6 + 2 = 12.
  EXPECT_EQ(SeekTo(io, IIO::eSeekBegin, 10), 10u);
  EXPECT_EQ(ReadBytes(io, 4).bytes, "");
  std::uint32_t written = 0;
  EXPECT_EQ(io->Write("XY", 2, &written), yzo::eOk);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(std::string(text.view()), std::string("abcd\0\0\0\0\0\0XY", 12));
  EXPECT_EQ(Position(io), 12u);

  SeekTo(io, IIO::eSeekBegin, 1);
  EXPECT_EQ(io->Write("BC", 2, nullptr), yzo::eOk);
  EXPECT_EQ(std::string(text.view()).substr(0, 4), "aBCd");

  EXPECT_EQ(io->SetSize(12), yzo::eOk);
  EXPECT_EQ(text.size(), 12u);
  EXPECT_EQ(io->SetSize(2), yzo::eOk);
  EXPECT_EQ(text.view(), "aB");
  // 2^32 is one more than a 32-bit size can hold; the request is refused before the text is
  // touched.
  EXPECT_EQ(io->SetSize(std::uint64_t(1) << 32), yzo::eOutOfMemory);
  EXPECT_EQ(text.view(), "aB");
  // The position itself still fits 32 bits, but writing one byte there would need a size of 2^32.
  SeekTo(io, IIO::eSeekBegin, 0xFFFFFFFF);
  EXPECT_EQ(io->Write("z", 1, nullptr), yzo::eOutOfMemory);
  io->Release();
}

TEST(MemoryIO, AFailedGrowthLeavesTheTextAsItWas) {
  auto allocator = refhost::Make<refhost::Allocator>();
  // The text gets its own allocator so that its growth can be made to fail.
  Narrow text("abcd", yzo::abi_v1_allocator(allocator.get()));
  auto* io = Create<MemoryIO<Narrow*>>();
  ASSERT_EQ(io->Init(&text), yzo::eOk);
  SeekTo(io, IIO::eSeekEnd, 0);
  // Appending 16 bytes to 4 needs new storage, and from here each allocation is refused. Text,
  // position and written count must then look as if nothing had been stored.
  allocator->failures().FailAll();
  std::uint32_t written = 5;
  EXPECT_EQ(io->Write("0123456789abcdef", 16, &written), yzo::eOutOfMemory);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(text.view(), "abcd");
  EXPECT_EQ(Position(io), 4u);
  allocator->failures().Stop();
  io->Release();
}

TEST(StreamObjects, AnswerTheirInterfacesAndHoldTheModuleLock) {
  const std::uint32_t locks = g_moduleLockCount.load();
  IIO* const objects[] = {Create<MemoryIO<std::u16string>>(), Create<yzo::detail::FileIO>()};
  EXPECT_EQ(g_moduleLockCount.load(), locks + 2);
  for (IIO* object : objects) {
    void* out = nullptr;
    // Each successful query adds a reference, for id 0 as well, so the Release after it returns to
    // the 1 from creation.
    EXPECT_EQ(object->QueryInterface(IIO::iid, &out), yzo::eOk);
    EXPECT_EQ(out, object);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->QueryInterface(0, &out), yzo::eOk);
    EXPECT_EQ(object->Release(), 1u);
    // A value other than null, to show that a failed query on these objects clears the out
    // pointer.
    out = &out;
    EXPECT_EQ(object->QueryInterface(11, &out), yzo::eNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
  }
  EXPECT_EQ(g_moduleLockCount.load(), locks);
}

// CreateFileW failing with a chosen last error.
struct FailingCreate {
  // Static because Create has to keep the exact signature of CreateFileW and so cannot be handed
  // the error as an argument.
  static inline DWORD error = 0;
  static HANDLE WINAPI Create(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    ::SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
};

// Gives each test a path in the temporary folder with no file there. The process id in the name
// keeps test programs running side by side apart.
class FileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring path = std::wstring(folder) + L"io_test_" + std::to_wstring(::GetCurrentProcessId()) + L".bin";
    m_path.assign(path.begin(), path.end());
    ::DeleteFileW(Wide());
  }
  // The streams are locals of the test body and closed by now, so their handles do not block the
  // deletion.
  void TearDown() override { ::DeleteFileW(Wide()); }

  // On Windows wchar_t is a 16-bit unit like char16_t, so the same buffer serves both kinds of
  // call.
  const wchar_t* Wide() const { return reinterpret_cast<const wchar_t*>(m_path.c_str()); }

  yzo::intrusive_ptr<IIO> Open(std::uint32_t flags, std::uint32_t mode, yzo::result_t expected = yzo::eOk) {
    // Points at itself just to be something other than null; a failed opening must overwrite it
    // with null.
    IIO* io = reinterpret_cast<IIO*>(&io);
    EXPECT_EQ(yzo::OpenFileIO(nullptr, m_path.c_str(), flags, mode, &io), expected);
    if (yzo::Failed(expected)) {
      EXPECT_EQ(io, nullptr);
    }
    // Takes over the reference from OpenFileIO; after an expected failure the result is an empty
    // pointer.
    return yzo::intrusive_ptr<IIO>::attach(io);
  }

  std::u16string m_path;
};

TEST_F(FileStream, ReadsWritesSeeksAndSizesAFile) {
  auto io = Open(yzo::eFileRead | yzo::eFileWrite, yzo::eFileCreateAlways);
  ASSERT_TRUE(io);
  std::uint32_t written = 0;
  ASSERT_EQ(io->Write("hello world", 11, &written), yzo::eOk);
  EXPECT_EQ(written, 11u);
  EXPECT_EQ(Size(io.get()), 11u);
  EXPECT_EQ(SeekTo(io.get(), IIO::eSeekBegin, 0), 0u);
  EXPECT_EQ(ReadBytes(io.get(), 5).bytes, "hello");
  EXPECT_EQ(Position(io.get()), 5u);
  // 11 - 5 = 6, so the read of 100 bytes below gets only the five that are left.
  EXPECT_EQ(SeekTo(io.get(), IIO::eSeekEnd, -5), 6u);
  EXPECT_EQ(ReadBytes(io.get(), 100).bytes, "world");
  const ReadResult atEnd = ReadBytes(io.get(), 4);
  EXPECT_EQ(atEnd.result, yzo::eOk);
  EXPECT_EQ(atEnd.bytes, "");

  EXPECT_EQ(io->SetSize(5), yzo::eOk);
  EXPECT_EQ(Size(io.get()), 5u);
  EXPECT_EQ(io->SetSize(4096), yzo::eOk);
  EXPECT_EQ(Size(io.get()), 4096u);
  EXPECT_EQ(io->Flush(), yzo::eOk);
  // Files are stricter than memory streams, which count an unknown origin from the start and stop
  // at 0 for a negative position; here both are errors.
  EXPECT_EQ(io->Seek(3, 0, nullptr), yzo::eInvalidArgument);
  EXPECT_TRUE(yzo::Failed(io->Seek(IIO::eSeekBegin, -1, nullptr)));
}

TEST_F(FileStream, TheLastReleaseClosesTheFile) {
  auto io = Open(yzo::eFileWrite, yzo::eFileCreateNew);
  ASSERT_TRUE(io);
  // Opened without sharing: a second opening is refused while the stream lives.
  Open(yzo::eFileRead | yzo::eFileShareRead, yzo::eFileOpenExisting, 0x80010104);
  // Creating anew is refused because the file exists, hence a different result from the sharing
  // conflict above.
  Open(yzo::eFileWrite, yzo::eFileCreateNew, 0x80010105);
  // Drops the only reference, which closes the handle; the opening below would be refused
  // otherwise.
  io.reset();
  auto reader = Open(yzo::eFileRead | yzo::eFileShareRead, yzo::eFileOpenExisting);
  ASSERT_TRUE(reader);
  // Written to through a read-only handle: Windows' error comes back as the result.
  EXPECT_EQ(reader->Write("x", 1, nullptr), yzo::eAccessDenied);
}

TEST_F(FileStream, MissingFilesAndWindowsErrorsThatMapToSuccess) {
  const std::uint32_t locks = g_moduleLockCount.load();
  // SetUp removed the file, and neither mode creates one. The failed openings must not leave an
  // object holding the module lock.
  Open(yzo::eFileRead, yzo::eFileOpenExisting, 0x80010102);
  Open(yzo::eFileRead, yzo::eFileTruncateExisting, 0x80010102);
  EXPECT_EQ(g_moduleLockCount.load(), locks);

  // From here this module's calls to CreateFileW reach FailingCreate, so it comes after the
  // openings that need the real function.
  auto patch = refhost::ImportPatch::Apply(::GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW",
                                           reinterpret_cast<void*>(&FailingCreate::Create));
  ASSERT_TRUE(patch);
  yzo::detail::FileHandle handle;
  // Converted directly, these last errors would look like success although there is no handle, so
  // Create has to answer with an unspecified platform error instead.
  for (const DWORD error : {DWORD(0), DWORD(0x20000000)}) {
    FailingCreate::error = error;
    EXPECT_EQ(handle.Create(Wide(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0), yzo::ePlatformUnspecified) << error;
    EXPECT_FALSE(handle.IsValid());
  }
  FailingCreate::error = ERROR_ACCESS_DENIED;
  EXPECT_EQ(handle.Create(Wide(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0), yzo::eAccessDenied);
}

TEST_F(FileStream, EndOfFileBySeekingKeepsThePosition) {
  yzo::detail::FileHandle file;
  ASSERT_EQ(file.Create(Wide(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0), yzo::eOk);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file.Get(), "0123456789", 10, &written, nullptr));
  // Moves away from 10, where the write ended, and from 6, the new end, so that a position left at
  // either would show.
  ASSERT_EQ(file.Seek(IIO::eSeekBegin, 3, nullptr), yzo::eOk);

  EXPECT_EQ(file.SetEndOfFileAt(6), yzo::eOk);
  std::uint64_t position = 0;
  EXPECT_EQ(file.GetPosition(&position), yzo::eOk);
  EXPECT_EQ(position, 3u);
  LARGE_INTEGER size;
  ASSERT_TRUE(::GetFileSizeEx(file.Get(), &size));
  EXPECT_EQ(size.QuadPart, 6);

  // A handle held already is closed before the next one is opened.
  EXPECT_EQ(file.Create(Wide(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0), yzo::eOk);
}

TEST(FileOpenMode, CreationDispositions) {
  EXPECT_EQ(yzo::detail::ToCreationDisposition(yzo::eFileCreateAlways), DWORD(CREATE_ALWAYS));
  EXPECT_EQ(yzo::detail::ToCreationDisposition(yzo::eFileCreateNew), DWORD(CREATE_NEW));
  EXPECT_EQ(yzo::detail::ToCreationDisposition(yzo::eFileOpenAlways), DWORD(OPEN_ALWAYS));
  EXPECT_EQ(yzo::detail::ToCreationDisposition(yzo::eFileOpenExisting), DWORD(OPEN_EXISTING));
  EXPECT_EQ(yzo::detail::ToCreationDisposition(yzo::eFileTruncateExisting), DWORD(TRUNCATE_EXISTING));
  // Values outside the known modes are passed on unchanged, 0 as 0 and 9 as 9, not replaced by a
  // default.
  EXPECT_EQ(yzo::detail::ToCreationDisposition(0), 0u);
  EXPECT_EQ(yzo::detail::ToCreationDisposition(9), 9u);
}

}  // namespace
