#pragma once
// A Win32 file as a yzo::IIO. Every Win32 failure is returned as its mapped result code; a failed
// call whose last error maps to success still gives a failure code (0x80010100).
#include <windows.h>

#include <cstdint>

#include "yzo/io.h"
#include "yzo/object.h"
#include "yzo/unique_any.h"

namespace yzo {

// Framework open flags: access and sharing bits.
enum enFileOpenFlags : std::uint32_t {
  eFileRead = 0x1,
  eFileWrite = 0x2,
  eFileExecute = 0x4,
  eFileShareRead = 0x10000,
  eFileShareWrite = 0x20000,
  eFileShareDelete = 0x40000,
};

// Framework open modes.
enum enFileOpenMode : std::uint32_t {
  eFileCreateAlways = 1,
  eFileCreateNew = 2,
  eFileOpenAlways = 3,
  eFileOpenExisting = 4,
  eFileTruncateExisting = 5,
};

namespace detail {

// The CreateFileW disposition of an open mode; any other value is passed on unchanged.
DWORD ToCreationDisposition(std::uint32_t openMode) noexcept;

// One Win32 file handle (INVALID_HANDLE_VALUE when closed) and the operations on it; closing
// ignores failures.
class FileHandle {
 public:
  // CreateFileW with these arguments and no template. A handle already held is closed first; the
  // new one is kept even when invalid.
  result_t Create(const wchar_t* name, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security, DWORD disposition,
                  DWORD flagsAndAttributes) noexcept;
  void Close() noexcept { m_handle.reset(); }

  // origin 0 from the start, 1 from the current position, 2 from the end; others 0x80000046.
  result_t Seek(std::uint32_t origin, std::int64_t offset, std::uint64_t* newPosition) noexcept;
  result_t GetPosition(std::uint64_t* position) noexcept;
  // Sets the end of file through SetFileInformationByHandle, or through SetEndOfFileAt where the
  // system lacks it.
  result_t SetSize(std::uint64_t size) noexcept;
  // Moves the end of file to size with SetEndOfFile; the file position is where it was afterwards.
  result_t SetEndOfFileAt(std::uint64_t size) noexcept;

  HANDLE Get() const noexcept { return m_handle.get(); }
  bool IsValid() const noexcept { return m_handle.is_valid(); }

 private:
  unique_hfile m_handle;
};

// The file object; made closed by SimpleObjectFactory::CreateInstance<FileIO> and opened through Handle().
// The last Release closes the handle.
class FileIO : public object::Ifaces<IIO> {
 public:
  explicit FileIO(IServiceLocator*) noexcept {}

  FileHandle& Handle() noexcept { return m_file; }

  result_t Read(void* buffer, std::uint32_t size, std::uint32_t* read) override;
  result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* written) override;
  result_t Seek(std::uint32_t origin, std::int64_t offset, std::uint64_t* newPosition) override;
  result_t GetPosition(std::uint64_t* position) override;
  result_t GetSize(std::uint64_t* size) override;
  result_t SetSize(std::uint64_t size) override;
  result_t Flush() override;

 private:
  FileHandle m_file;
};

}  // namespace detail

// Opens name as a stream: access and sharing from flags (enFileOpenFlags), the disposition from
// openMode (enFileOpenMode), default security. On failure out stays null and the object is gone.
result_t OpenFileIO(IServiceLocator* locator, const char16_t* name, std::uint32_t flags, std::uint32_t openMode,
                    IIO** out) noexcept;

}  // namespace yzo
