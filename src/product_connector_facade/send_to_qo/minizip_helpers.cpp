#include "product_connector_facade/send_to_qo/minizip_helpers.h"

#include <windows.h>

#include <boost/regex/pending/unicode_iterator.hpp>

#include <algorithm>
#include <memory>
#include <string>

#include "yzo/check.h"

namespace product::minizip {

namespace {

constexpr char kSource[] = "minizip_helpers";
constexpr std::uint32_t kLineWrite = 88;
constexpr std::uint32_t kLineTell = 121;
constexpr std::uint32_t kLineNameLength = 233;
constexpr std::uint32_t kLineOpenEntry = 237;
constexpr std::uint32_t kLineSourceSize = 243;
constexpr std::uint32_t kLineSourcePosition = 248;
constexpr std::uint32_t kLineRead = 266;
constexpr std::uint32_t kLineShortRead = 267;
constexpr std::uint32_t kLineWriteEntry = 270;
constexpr std::uint32_t kLineClose = 281;

constexpr std::uint32_t kChunk = 512;
constexpr int kLevel = 6;
constexpr int kMemoryLevel = 8;
// The language-encoding bit: names are UTF-8.
constexpr uLong kFlagBase = 0x0800;
// An entry's name length is a 16-bit field of its headers, which minizip fills without a check.
constexpr std::size_t kMaxNameBytes = 0xFFFF;

// Surrogate pairs are combined; an unpaired surrogate or a code point above U+10FFFF throws.
std::string ToUtf8(const std::wstring& name) {
  using Utf16 = boost::u16_to_u32_iterator<std::wstring::const_iterator, char32_t>;
  using Utf8 = boost::u32_to_u8_iterator<Utf16, char>;
  return std::string(Utf8(Utf16(name.begin(), name.begin(), name.end())),
                     Utf8(Utf16(name.end(), name.begin(), name.end())));
}

struct HeapBuffer {
  void operator()(void* block) const noexcept { ::HeapFree(::GetProcessHeap(), 0, block); }
};

}  // namespace

MiniZip::MiniZip(yzo::IIO* output) : m_output(output) {
  m_functions.zopen64_file = &Open;
  m_functions.zwrite_file = &Write;
  m_functions.ztell64_file = &Tell;
  m_functions.zseek64_file = &Seek;
  m_functions.zclose_file = &CloseStream;
  // The writer itself: a file function keeps the output's failure in it.
  m_functions.opaque = this;
  if (m_output) m_archive = zipOpen2_64(m_output.get(), APPEND_STATUS_CREATE, nullptr, &m_functions);
}

MiniZip::~MiniZip() {
  if (m_archive) zipClose(m_archive, nullptr);
}

void MiniZip::Close() {
  if (!m_archive) return;
  const int result = zipClose(std::exchange(m_archive, nullptr), nullptr);
  RaiseOutputFailure();
  YZO_CHECK_MSG_AT(kSource, kLineClose, result == ZIP_OK, "Failed to zipClose with error: " + std::to_string(result));
}

void MiniZip::RaiseOutputFailure() {
  if (m_outputFailure) std::rethrow_exception(std::exchange(m_outputFailure, nullptr));
}

void MiniZip::CloseEntry() noexcept { zipCloseFileInZip(m_archive); }

void MiniZip::AddFile(const std::wstring& name, yzo::IIO* source) {
  const std::string utf8 = ToUtf8(name);
  if (utf8.size() > kMaxNameBytes)
    throw yzo::InvalidArgumentException(
        kSource, kLineNameLength,
        ("an entry name of " + std::to_string(utf8.size()) + " bytes does not fit in a zip header").c_str());
  const zip_fileinfo info{};
  const int opened =
      zipOpenNewFileInZip4_64(m_archive, utf8.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, kLevel, 0,
                              -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0, 0, kFlagBase, 0);
  RaiseOutputFailure();
  YZO_CHECK_MSG_AT(kSource, kLineOpenEntry, opened == ZIP_OK,
                   "Failed to zipOpenNewFileInZip4_64 with error: " + std::to_string(opened));
  {
    // The entry is closed on every way out; the failure that ended the copy is the one raised.
    const struct EntryCloser {
      MiniZip* writer;
      ~EntryCloser() { writer->CloseEntry(); }
    } closer{this};
    std::uint64_t size = 0;
    YZO_CHECK_RESULT_AT(kSource, kLineSourceSize, source->GetSize(&size));
    if (size == 0) return;
    std::uint64_t position = 0;
    YZO_CHECK_RESULT_AT(kSource, kLineSourcePosition, source->GetPosition(&position));
    std::uint64_t remaining = size > position ? size - position : 0;
    if (remaining == 0) return;
    const std::unique_ptr<void, HeapBuffer> buffer(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, kChunk));
    if (!buffer) throw std::bad_alloc();
    while (remaining != 0) {
      const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, remaining));
      std::uint32_t read = 0;
      YZO_CHECK_RESULT_AT(kSource, kLineRead, source->Read(buffer.get(), chunk, &read));
      YZO_CHECK_MSG_AT(kSource, kLineShortRead, read >= chunk, "Read from input stream failed.");
      const int written = zipWriteInFileInZip(m_archive, buffer.get(), read);
      RaiseOutputFailure();
      YZO_CHECK_MSG_AT(kSource, kLineWriteEntry, written >= 0,
                       "Failed to zipWriteInFileInZip with error: " + std::to_string(written));
      remaining -= read;
    }
  }
  // Closing the entry writes its sizes and checksum: a failure of the output then is the call's.
  RaiseOutputFailure();
}

voidpf ZCALLBACK MiniZip::Open(voidpf, const void* filename, int) { return const_cast<void*>(filename); }

uLong ZCALLBACK MiniZip::Write(voidpf opaque, voidpf stream, const void* buffer, uLong size) {
  auto* writer = static_cast<MiniZip*>(opaque);
  if (writer->m_outputFailure) return 0;
  try {
    std::uint32_t written = 0;
    YZO_CHECK_RESULT_AT(kSource, kLineWrite,
                        static_cast<yzo::IIO*>(stream)->Write(buffer, static_cast<std::uint32_t>(size), &written));
    return written;
  } catch (...) {
    writer->m_outputFailure = std::current_exception();
    return 0;
  }
}

ZPOS64_T ZCALLBACK MiniZip::Tell(voidpf opaque, voidpf stream) {
  auto* writer = static_cast<MiniZip*>(opaque);
  if (writer->m_outputFailure) return static_cast<ZPOS64_T>(-1);
  try {
    std::uint64_t position = 0;
    YZO_CHECK_RESULT_AT(kSource, kLineTell, static_cast<yzo::IIO*>(stream)->GetPosition(&position));
    return position;
  } catch (...) {
    writer->m_outputFailure = std::current_exception();
    return static_cast<ZPOS64_T>(-1);
  }
}

long ZCALLBACK MiniZip::Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  if (origin != ZLIB_FILEFUNC_SEEK_SET && origin != ZLIB_FILEFUNC_SEEK_CUR && origin != ZLIB_FILEFUNC_SEEK_END)
    return -1;
  const yzo::result_t r = static_cast<yzo::IIO*>(stream)->Seek(static_cast<std::uint32_t>(origin),
                                                               static_cast<std::int64_t>(offset), nullptr);
  return yzo::Failed(r) ? -1 : 0;
}

int ZCALLBACK MiniZip::CloseStream(voidpf, voidpf) { return 0; }

}  // namespace product::minizip

// The DLL is linked with --wrap=fill_fopen64_filefunc: zip.c fills minizip's fopen-based file
// functions for an archive opened without file functions of its own, which the module never does.
// This filler takes their place there, so that the C library's file functions stay out of the
// DLL; an archive opened without file functions does not open.
extern "C" void __wrap_fill_fopen64_filefunc(zlib_filefunc64_def* functions) {
  *functions = {};
  functions->zopen64_file = [](voidpf, const void*, int) -> voidpf { return nullptr; };
}
