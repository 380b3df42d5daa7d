#pragma once
// A zip archive written into a yzo::IIO through minizip's caller-supplied file functions: UTF-8
// entry names, every entry deflated at level 6 with the same fixed header fields, the data copied
// from a yzo::IIO source in chunks of 512 bytes.
#include <zip.h>

#include <exception>
#include <string>

#include "yzo/io.h"
#include "yzo/object.h"

namespace product::minizip {

class MiniZip {
 public:
  // Opens the archive over output (one reference held); a null output, or an archive minizip
  // cannot open, shows up at the first AddFile.
  explicit MiniZip(yzo::IIO* output);
  MiniZip(const MiniZip&) = delete;
  MiniZip& operator=(const MiniZip&) = delete;
  // Closes the archive when Close did not; a failure then is dropped, never thrown.
  ~MiniZip();

  // Adds an entry named name holding source's bytes from its current position to its end. A
  // failure throws; the entry begun is closed and the writer stays usable.
  void AddFile(const std::wstring& name, yzo::IIO* source);
  // Writes the central directory and closes the archive; a failure of the output throws.
  void Close();

 private:
  static voidpf ZCALLBACK Open(voidpf opaque, const void* filename, int mode);
  static uLong ZCALLBACK Write(voidpf opaque, voidpf stream, const void* buffer, uLong size);
  static ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf stream);
  static long ZCALLBACK Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
  static int ZCALLBACK CloseStream(voidpf opaque, voidpf stream);

  // Raises the output's failure kept by a file function during the minizip call just made.
  void RaiseOutputFailure();
  void CloseEntry() noexcept;

  yzo::intrusive_ptr<yzo::IIO> m_output;
  zlib_filefunc64_def m_functions{};
  // minizip cannot carry an exception back: a file function keeps the first one here and answers
  // minizip's failure, and the writer raises it once minizip has returned.
  std::exception_ptr m_outputFailure;
  zipFile m_archive = nullptr;
};

}  // namespace product::minizip

// zip.c's filler of minizip's fopen-based default file functions, which the DLL's link replaces
// with this one (see minizip_helpers.cpp).
extern "C" void __wrap_fill_fopen64_filefunc(zlib_filefunc64_def* functions);
