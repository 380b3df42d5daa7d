// The zip writer over a stream in memory, read back with minizip's unzip: entries, names, the
// fixed header fields, the copy in chunks, and failures of the sources and of the output raised
// once minizip has returned.
#include "product_connector_facade/send_to_qo/minizip_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "fixtures/zip_reader.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "yzo/exception.h"

namespace {

using product::minizip::MiniZip;

// A stream in memory; its operations can fail on demand, and reads can deliver fewer bytes than
// asked. It records the size of every read.
class ScriptedStream final : public refhost::HostObject<yzo::IIO> {
 public:
  enum class Operation { kRead, kWrite, kSeek, kGetPosition, kGetSize };

  explicit ScriptedStream(std::string content = {}) : bytes(std::move(content)) {}

  // A test sets failures per operation here. Each operation checks its own point first and returns
  // the code before it changes anything, so a failed call leaves bytes, position and recorded
  // sizes as they were.
  refhost::FailurePoints<Operation>& failures() noexcept { return m_failures; }

  yzo::result_t Read(void* buffer, std::uint32_t size, std::uint32_t* read) override {
    if (const yzo::result_t code = m_failures[Operation::kRead].Check()) return code;
    readSizes.push_back(size);
    const std::uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
    // The smallest of three limits wins: with 512 asked, a cap of 100 and 700 bytes left, 100 are
    // delivered. The call still succeeds, so only the returned count tells the caller of a short
    // read.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>({size, readCap, left}));
    std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    *read = n;
    return yzo::eOk;
  }
  yzo::result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* written) override {
    if (const yzo::result_t code = m_failures[Operation::kWrite].Check()) return code;
    // The buffer grows only when the write passes its end; otherwise bytes are overwritten in
    // place. Minizip needs this, as it goes back to a finished entry's local header to fill in
    // checksum and sizes.
    if (bytes.size() < position + size) bytes.resize(position + size);
    std::memcpy(bytes.data() + position, buffer, size);
    position += size;
    *written = size;
    return yzo::eOk;
  }
  yzo::result_t Seek(std::uint32_t origin, std::int64_t offset, std::uint64_t* newPosition) override {
    if (const yzo::result_t code = m_failures[Operation::kSeek].Check()) return code;
    // Any origin other than begin or current counts from the end. The sum is signed, so a negative
    // offset moves backwards.
    const std::int64_t base = origin == eSeekBegin ? 0 : origin == eSeekCurrent ? position : bytes.size();
    position = static_cast<std::uint64_t>(base + offset);
    if (newPosition) *newPosition = position;
    return yzo::eOk;
  }
  yzo::result_t GetPosition(std::uint64_t* out) override {
    if (const yzo::result_t code = m_failures[Operation::kGetPosition].Check()) return code;
    *out = position;
    return yzo::eOk;
  }
  yzo::result_t GetSize(std::uint64_t* size) override {
    if (const yzo::result_t code = m_failures[Operation::kGetSize].Check()) return code;
    *size = bytes.size();
    return yzo::eOk;
  }
  yzo::result_t SetSize(std::uint64_t) override { return yzo::eNotImplemented; }
  yzo::result_t Flush() override { return yzo::eOk; }

  std::string bytes;
  std::uint64_t position = 0;
  std::uint32_t readCap = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> readSizes;

 private:
  // Being private, it rules out instances on the stack and a plain delete; streams are made with
  // Make and held by a Ref.
  ~ScriptedStream() override = default;
  refhost::FailurePoints<Operation> m_failures;
};

using Stream = refhost::Ref<ScriptedStream>;

std::string Pattern(std::size_t size) {
  std::string out(size, '\0');
  // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is
  // 1793 & 0xFF = 1 and byte 512 is 2. Without it all chunks of 512 bytes would be equal, and a
  // swapped or repeated chunk would go unnoticed.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return out;
}

// The failure an AddFile (or Close) raised: its class, site, result and text.
struct Raised {
  bool thrown = false;
  std::string what;
  std::string file;
  std::uint32_t line = 0;
  yzo::result_t result = 0;
  std::u16string text;
};

template <class F>
Raised Catch(F&& call) {
  // Stays at its defaults when the call raises nothing, so a test can tell this from the thrown
  // flag alone.
  Raised raised;
  try {
    call();
  } catch (const yzo::Exception& e) {
    raised.thrown = true;
    raised.what = e.what();
    // A missing file name becomes an empty string, as a std::string must not be made from a null
    // pointer.
    raised.file = e.GetFile() ? e.GetFile() : "";
    raised.line = e.GetLine();
    // Only exceptions with a result code fill in the result; for others it stays 0, which is what
    // the short read case expects.
    if (const auto* withResult = dynamic_cast<const yzo::ResultCodeException*>(&e))
      raised.result = withResult->GetResult();
    raised.text = std::u16string(e.GetDisplayText().view());
  } catch (const std::exception& e) {
    // Standard exceptions carry no site, so file, line and result keep their defaults and a
    // comparison with an expected site fails. Types outside both handlers pass through to the
    // test.
    raised.thrown = true;
    raised.what = e.what();
  }
  return raised;
}

class MiniZipTest : public ::testing::Test {
 protected:
  fixtures::ZipArchive Archive(const ScriptedStream& output) {
    const auto path = folder / L"archive.zip";
    // The reader takes a path, so the archive goes to disk first. The temporary stream is closed
    // at the end of the statement, which makes the file complete before it is read; binary mode
    // keeps line-feed bytes unchanged.
    std::ofstream(path, std::ios::binary) << output.bytes;
    return fixtures::ReadZip(path);
  }

  TempFolder folder{L"minizip"};
  Stream output = refhost::Make<ScriptedStream>();
};

TEST_F(MiniZipTest, EntriesHoldTheirBytesUnderUtf8NamesWithTheFixedFields) {
  const std::string data = Pattern(1300);
  Stream chunked = refhost::Make<ScriptedStream>(data);
  Stream empty = refhost::Make<ScriptedStream>();
  Stream atEnd = refhost::Make<ScriptedStream>("read before");
  // The position is at the end of a stream that is not empty. What counts is the rest from the
  // current position, here nothing, and not the size of 11.
  atEnd->position = atEnd->bytes.size();
  Stream tail = refhost::Make<ScriptedStream>("0123456789");
  tail->position = 4;
  {
    MiniZip zip(output.get());
    zip.AddFile(L"a.bin", chunked.get());
    zip.AddFile(L"empty", empty.get());
    zip.AddFile(L"at end", atEnd.get());
    zip.AddFile(L"Gr\u00fc\u00dfe \u20ac\U0001F600.txt", tail.get());
    zip.Close();
  }
  // 1300 bytes are copied as 512 + 512 + 276. The last request is cut to what remains, and no
  // further read is made to find the end.
  EXPECT_EQ(chunked->readSizes, (std::vector<std::uint32_t>{512, 512, 276}));
  // With nothing left to copy the source is not read at all, yet the entry is still written.
  EXPECT_TRUE(empty->readSizes.empty());
  EXPECT_TRUE(atEnd->readSizes.empty());
  EXPECT_EQ(atEnd->position, atEnd->bytes.size());  // neither rewound before nor after
  // Copying began at 4, where the caller had left the stream, and stopped behind the last byte;
  // the entry holds "456789".
  EXPECT_EQ(tail->position, 10u);

  const auto archive = Archive(*output);
  ASSERT_TRUE(archive.opened);
  EXPECT_EQ(archive.error, "");
  ASSERT_EQ(archive.entries.size(), 4u);
  // The last name is split in two literals because the letter e after \x9f would be read as
  // another hex digit. The emoji, a surrogate pair in the wide name, has to come out as one
  // four-byte sequence.
  const std::string names[] = {"a.bin", "empty", "at end",
                               "Gr\xc3\xbc\xc3\x9f"
                               "e \xe2\x82\xac\xf0\x9f\x98\x80.txt"};
  const std::string contents[] = {data, "", "", "456789"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const fixtures::ZipEntry& e = archive.entries[i];
    EXPECT_EQ(e.name, names[i]);
    EXPECT_EQ(e.data, contents[i]);
    // Bit 11, 0x0800, marks the name as UTF-8. No other bit is set, so the sizes stand in the
    // local header and no data descriptor follows the entry.
    EXPECT_EQ(e.central.flag, 0x0800u);
    EXPECT_EQ(e.central.compression_method, 8u);
    EXPECT_EQ(e.central.version, 0u);
    EXPECT_EQ(e.central.version_needed, 20u);
    EXPECT_EQ(e.central.dosDate, 0x00200000u);           // date 0x0020, time 0
    EXPECT_EQ(e.central.internal_fa, i == 3 ? 1u : 0u);  // minizip marks what deflate found to be text
    EXPECT_EQ(e.central.external_fa, 0u);
    EXPECT_EQ(e.central.size_file_extra, 0u);
    EXPECT_EQ(e.central.size_file_comment, 0u);
    // The same fields stand a second time in the local header before the data. Some readers use
    // one copy and some the other, so both are checked.
    EXPECT_EQ(e.localFlag, 0x0800u);
    EXPECT_EQ(e.localMethod, 8u);
    EXPECT_EQ(e.localVersionNeeded, 20u);
    EXPECT_EQ(e.localTime, 0u);
    EXPECT_EQ(e.localDate, 0x0020u);
    EXPECT_EQ(e.localExtraLength, 0u);
  }
}

// A failing source ends its entry, which is closed; the next entry goes into the same archive.
TEST_F(MiniZipTest, SourceFailuresEndTheEntryAndLeaveTheWriterUsable) {
  struct Case {
    const char* name;
    ScriptedStream::Operation failing;
    bool shortRead;
    const char* what;
    // The line recorded in the exception tells which check failed. These numbers follow the
    // writer's source, so they have to change when its lines move.
    std::uint32_t line;
    yzo::result_t result;
    const char16_t* text;
  };
  const Case cases[] = {
      {"size", ScriptedStream::Operation::kGetSize, false, "CheckResultFailedException", 243, 0x80000045, u""},
      {"position", ScriptedStream::Operation::kGetPosition, false, "CheckResultFailedException", 248, 0x80000045, u""},
      {"read", ScriptedStream::Operation::kRead, false, "CheckResultFailedException", 266, 0x80000045, u""},
      {"short read", ScriptedStream::Operation::kRead, true, "CheckFailedException", 267, 0,
       u"Read from input stream failed."},
  };
  const std::string data = Pattern(700);
  std::vector<std::string> expectedNames;
  {
    MiniZip zip(output.get());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Stream source = refhost::Make<ScriptedStream>(data);
      if (c.shortRead)
        source->readCap = 100;
      else
        source->failures()[c.failing].FailAll(0x80000045);
      const std::wstring name(c.name, c.name + std::strlen(c.name));
      const Raised raised = Catch([&] { zip.AddFile(name, source.get()); });
      ASSERT_TRUE(raised.thrown);
      EXPECT_EQ(raised.what, c.what);
      EXPECT_EQ(raised.file, "minizip_helpers");
      EXPECT_EQ(raised.line, c.line);
      EXPECT_EQ(raised.result, c.result);
      // An empty expected text is found in any string, so this compares something only in the
      // short read case.
      EXPECT_NE(raised.text.find(c.text), std::u16string::npos);
      Stream good = refhost::Make<ScriptedStream>(data);
      // The same writer takes a sound source right after the failure, which works only if the
      // failed entry was closed.
      zip.AddFile(name + L" after", good.get());
      expectedNames.push_back(c.name);
      expectedNames.push_back(std::string(c.name) + " after");
    }
    zip.Close();
  }
  const auto archive = Archive(*output);
  ASSERT_TRUE(archive.opened);
  EXPECT_EQ(archive.error, "");
  ASSERT_EQ(archive.entries.size(), expectedNames.size());
  for (std::size_t i = 0; i < expectedNames.size(); ++i) {
    SCOPED_TRACE(expectedNames[i]);
    EXPECT_EQ(archive.entries[i].name, expectedNames[i]);
    // Even indexes are the failed entries. They are present, since the entry is opened before the
    // source is asked for anything, and empty, since the 100 bytes of the short read are not
    // written either.
    EXPECT_EQ(archive.entries[i].data, i % 2 ? data : std::string());
  }
}

TEST_F(MiniZipTest, NamesThatAreNoUtf16TextOpenNoEntry) {
  {
    MiniZip zip(output.get());
    Stream source = refhost::Make<ScriptedStream>("x");
    // A high surrogate followed by a letter, a low surrogate alone and a high surrogate at the end
    // of the name: none of them has a UTF-8 form. The first literal is split so that the b is not
    // taken as a hex digit.
    for (const std::wstring& name : {std::wstring(L"a\xD800"
                                                  L"b"),
                                     std::wstring(L"\xDC00"), std::wstring(L"z\xD83D")}) {
      EXPECT_TRUE(Catch([&] { zip.AddFile(name, source.get()); }).thrown);
    }
    // The name is checked before the source is touched, so the same stream can still deliver its
    // byte to the valid entry.
    EXPECT_TRUE(source->readSizes.empty());
    zip.AddFile(L"valid", source.get());
    zip.Close();
  }
  const auto archive = Archive(*output);
  ASSERT_TRUE(archive.opened);
  // The three refused names left no empty entries behind, unlike failures of a source.
  ASSERT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.entries[0].name, "valid");
}

// A name's length is a 16-bit field of the headers: up to 65,535 bytes of UTF-8 the entry is
// written and read back whole; from 65,536 on it is refused before an entry is opened, and the
// archive goes on.
TEST_F(MiniZipTest, NamesUpToTheHeadersLengthFieldAreKeptAndLongerOnesRefused) {
  struct Case {
    const char* name;
    std::wstring entry;
    bool refused;
  };
  // The limit counts UTF-8 bytes, not characters: 21,846 characters of three bytes make 65,538,
  // three more than the field can hold, although the wide name is far shorter than 65,535.
  const Case cases[] = {
      {"600 characters", std::wstring(600, L'n'), false},
      {"65,535 bytes", std::wstring(65535, L'm'), false},
      {"65,536 bytes", std::wstring(65536, L'o'), true},
      {"21,846 characters of three bytes", std::wstring(21846, L'\u4e00'), true},
      {"70,000 characters", std::wstring(70000, L'p'), true},
  };
  std::vector<std::string> kept;
  {
    MiniZip zip(output.get());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Stream source = refhost::Make<ScriptedStream>("data");
      const Raised raised = Catch([&] { zip.AddFile(c.entry, source.get()); });
      EXPECT_EQ(raised.thrown, c.refused);
      if (!c.refused) {
        // Narrowing character by character is enough, as the accepted names consist of ASCII
        // letters only.
        kept.push_back(std::string(c.entry.begin(), c.entry.end()));
        continue;
      }
      EXPECT_EQ(raised.what, "InvalidArgumentException");
      EXPECT_EQ(raised.result, 0x80000046u);
      EXPECT_EQ(raised.file, "minizip_helpers");
      // A refused name costs the source nothing: it is turned down before the first read.
      EXPECT_TRUE(source->readSizes.empty());
    }
    zip.Close();
  }
  const auto archive = Archive(*output);
  ASSERT_TRUE(archive.opened);
  EXPECT_EQ(archive.error, "");
  ASSERT_EQ(archive.entries.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(archive.entries[i].name, kept[i]);
    EXPECT_EQ(archive.entries[i].data, "data");
  }
}

TEST_F(MiniZipTest, WithoutAnArchiveEveryAddFileFails) {
  MiniZip zip(nullptr);
  Stream source = refhost::Make<ScriptedStream>("x");
  // The second round shows that the first failure changes nothing: each call reports the same
  // error, minizip's code for a bad parameter, at the same line.
  for (int i = 0; i < 2; ++i) {
    const Raised raised = Catch([&] { zip.AddFile(L"a", source.get()); });
    EXPECT_EQ(raised.what, "CheckFailedException");
    EXPECT_EQ(raised.line, 237u);
    EXPECT_NE(raised.text.find(u"Failed to zipOpenNewFileInZip4_64 with error: -102"), std::u16string::npos);
  }
  // Closing a writer that never had an archive raises nothing.
  zip.Close();
}

// A failure of the output inside a minizip call is kept by the file function and raised by the
// writer once minizip has returned; closing in the destructor never throws.
TEST_F(MiniZipTest, OutputFailuresAreRaisedAfterMinizipReturned) {
  struct Case {
    const char* name;
    ScriptedStream::Operation failing;
    std::uint32_t line;
  };
  for (const Case& c : {Case{"write", ScriptedStream::Operation::kWrite, 88},
                        Case{"position", ScriptedStream::Operation::kGetPosition, 121}}) {
    SCOPED_TRACE(c.name);
    Stream out = refhost::Make<ScriptedStream>();
    Stream source = refhost::Make<ScriptedStream>(Pattern(2000));
    // The failure is set before the writer is made, so the output already fails at minizip's first
    // use of that operation.
    out->failures()[c.failing].FailAll(0x80000046);
    MiniZip zip(out.get());
    const Raised raised = Catch([&] { zip.AddFile(L"a", source.get()); });
    EXPECT_EQ(raised.what, "CheckResultFailedException");
    EXPECT_EQ(raised.file, "minizip_helpers");
    EXPECT_EQ(raised.line, c.line);
    // The stream's own result reaches the caller. Minizip's return value could only say that
    // something went wrong, not which code the output gave.
    EXPECT_EQ(raised.result, 0x80000046u);
  }  // each writer closes its archive over the failing output
}

TEST_F(MiniZipTest, CloseRaisesAFailedCentralDirectoryAndTheDestructorDoesNot) {
  Stream source = refhost::Make<ScriptedStream>(Pattern(100));
  {
    MiniZip zip(output.get());
    zip.AddFile(L"a", source.get());
    // Set only after the entry was written without trouble, so the first write to fail is one made
    // by Close.
    output->failures()[ScriptedStream::Operation::kWrite].FailAll(0x80000046);
    const Raised raised = Catch([&] { zip.Close(); });
    EXPECT_EQ(raised.line, 88u);
    EXPECT_EQ(raised.result, 0x80000046u);
    // The failed Close has already given up the archive. A second one neither tries again nor
    // raises the error again, and the destructor has nothing left to do.
    zip.Close();  // closed already: nothing happens
  }
  {
    Stream other = refhost::Make<ScriptedStream>();
    // Declared after its stream and therefore destroyed before it, so the output still exists when
    // the destructor closes the archive.
    MiniZip zip(other.get());
    zip.AddFile(L"a", source.get());
    other->failures()[ScriptedStream::Operation::kWrite].FailAll(0x80000046);
  }  // the destructor's close fails quietly
}

// The DLL has no default file functions: an archive opened without file functions of its own
// gets the module's filler, and does not open, with no file made.
TEST(MiniZipDefaults, AnArchiveWithoutFileFunctionsDoesNotOpen) {
  const TempFolder folder{L"minizip"};
  const std::filesystem::path file = folder / L"default.zip";
  const std::string path = file.string();
  zlib_filefunc64_def functions;
  // Filled with a pattern that is not zero, so a filler that left a pointer unset would leave
  // garbage there and not a null that happens to look right.
  std::memset(&functions, 0xCC, sizeof functions);
  __wrap_fill_fopen64_filefunc(&functions);
  // Create mode would make the file if the functions could open one, so the null result and the
  // missing file together show that nothing reached the disk.
  EXPECT_EQ(zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions), nullptr);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
