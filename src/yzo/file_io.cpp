/*
 * Implements file access over Win32 handles behind the IIO interface. OpenFileIO creates the
 * FileIO object, translates flags and open mode into CreateFileW arguments, and hands the object
 * out only once the file is open. FileIO passes positioning and resizing on to its FileHandle, and
 * reads, writes and flushes through the raw handle itself. Failed Windows calls come back as
 * result codes made from the last error.
 */
#include "yzo/file_io.h"

#include "yzo/windows_error.h"

#include <atomic>

namespace yzo {

namespace {

using SetFileInformationByHandleFn = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// Looked up once for the life of the module: all ones until then, null when kernel32 lacks it.
// Two threads looking it up at once store the same value.
constexpr std::uintptr_t kNotLookedUp = ~std::uintptr_t(0);
std::atomic<std::uintptr_t> g_setFileInformationByHandle{kNotLookedUp};

SetFileInformationByHandleFn GetSetFileInformationByHandle() noexcept {
  std::uintptr_t address = g_setFileInformationByHandle.load(std::memory_order_acquire);
  if (address == kNotLookedUp) {
    // GetModuleHandleW takes no reference on the module, so there is nothing to free afterwards.
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    address = kernel32 ? reinterpret_cast<std::uintptr_t>(::GetProcAddress(kernel32, "SetFileInformationByHandle")) : 0;
    g_setFileInformationByHandle.store(address, std::memory_order_release);
  }
  return reinterpret_cast<SetFileInformationByHandleFn>(address);
}

LARGE_INTEGER ToLargeInteger(std::int64_t value) noexcept {
  LARGE_INTEGER li;
  li.QuadPart = value;
  return li;
}

}  // namespace

namespace detail {

DWORD ToCreationDisposition(std::uint32_t openMode) noexcept {
  switch (openMode) {
    case eFileCreateAlways: return CREATE_ALWAYS;
    case eFileCreateNew: return CREATE_NEW;
    case eFileOpenAlways: return OPEN_ALWAYS;
    case eFileOpenExisting: return OPEN_EXISTING;
    case eFileTruncateExisting: return TRUNCATE_EXISTING;
    // A mode outside the list goes on unchanged, and CreateFileW accepts or refuses it.
    default: return openMode;
  }
}

result_t FileHandle::Create(const wchar_t* name, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                            DWORD disposition, DWORD flagsAndAttributes) noexcept {
  // Closed first: the old handle's sharing must not refuse the new one.
  Close();
  m_handle.reset(::CreateFileW(name, access, shareMode, security, disposition, flagsAndAttributes, nullptr));
  // The failure result comes from the thread's last error, so no other Windows call may be put
  // between CreateFileW and this line.
  return IsValid() ? eOk : windows_helpers::LastErrorFailureResult();
}

// offset is signed, so it can point backwards from the current position or the end. newPosition
// may be null and is written only on success.
result_t FileHandle::Seek(std::uint32_t origin, std::int64_t offset, std::uint64_t* newPosition) noexcept {
  DWORD method;
  switch (origin) {
    case IIO::eSeekBegin: method = FILE_BEGIN; break;
    case IIO::eSeekCurrent: method = FILE_CURRENT; break;
    case IIO::eSeekEnd: method = FILE_END; break;
    default: return eInvalidArgument;
  }
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(Get(), ToLargeInteger(offset), &position, method))
    return windows_helpers::LastErrorFailureResult();
  if (newPosition) *newPosition = static_cast<std::uint64_t>(position.QuadPart);
  return eOk;
}

result_t FileHandle::GetPosition(std::uint64_t* position) noexcept {
  if (!position) return eInvalidArgument;
  // A move by zero from the current position changes nothing and reports where the file stands.
  return Seek(IIO::eSeekCurrent, 0, position);
}

// Setting the end through the handle's information needs no move of the file position. Where
// kernel32 lacks that function, SetEndOfFileAt has to move the position and put it back.
result_t FileHandle::SetSize(std::uint64_t size) noexcept {
  const SetFileInformationByHandleFn setInformation = GetSetFileInformationByHandle();
  if (!setInformation) return SetEndOfFileAt(size);
  FILE_END_OF_FILE_INFO info;
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!setInformation(Get(), FileEndOfFileInfo, &info, sizeof(info))) return windows_helpers::LastErrorFailureResult();
  return eOk;
}

// SetEndOfFile cuts or extends the file at the current position, hence the steps: save the
// position, move to size, set the end, move back. They are not atomic, so other use of the same
// handle must not come in between.
result_t FileHandle::SetEndOfFileAt(std::uint64_t size) noexcept {
  std::uint64_t saved = 0;
  result_t r = GetPosition(&saved);
  if (Failed(r)) return r;
  r = Seek(IIO::eSeekBegin, static_cast<std::int64_t>(size), nullptr);
  if (Failed(r)) return r;
  r = ::SetEndOfFile(Get()) ? eOk : windows_helpers::LastErrorFailureResult();
  // The position goes back even when the end could not be moved.
  const result_t restored = Seek(IIO::eSeekBegin, static_cast<std::int64_t>(saved), nullptr);
  // The resize error comes first; a failed restore is reported only when the resize itself worked.
  return Failed(r) ? r : restored;
}

result_t FileIO::Read(void* buffer, std::uint32_t size, std::uint32_t* read) {
  // A null buffer is accepted only together with a size of 0.
  if (!buffer && size) return eInvalidArgument;
  DWORD done = 0;
  if (!::ReadFile(m_file.Get(), buffer, size, &done, nullptr)) return windows_helpers::LastErrorFailureResult();
  // At the end of a file ReadFile succeeds with zero bytes, so a caller has to look at this count
  // to notice the end.
  if (read) *read = done;
  return eOk;
}

result_t FileIO::Write(const void* buffer, std::uint32_t size, std::uint32_t* written) {
  if (!buffer && size) return eInvalidArgument;
  DWORD done = 0;
  if (!::WriteFile(m_file.Get(), buffer, size, &done, nullptr)) return windows_helpers::LastErrorFailureResult();
  if (written) *written = done;
  return eOk;
}

result_t FileIO::Seek(std::uint32_t origin, std::int64_t offset, std::uint64_t* newPosition) {
  return m_file.Seek(origin, offset, newPosition);
}

result_t FileIO::GetPosition(std::uint64_t* position) { return m_file.GetPosition(position); }

result_t FileIO::GetSize(std::uint64_t* size) {
  if (!size) return eInvalidArgument;
  LARGE_INTEGER li;
  if (!::GetFileSizeEx(m_file.Get(), &li)) return windows_helpers::LastErrorFailureResult();
  *size = static_cast<std::uint64_t>(li.QuadPart);
  return eOk;
}

result_t FileIO::SetSize(std::uint64_t size) { return m_file.SetSize(size); }

result_t FileIO::Flush() { return ::FlushFileBuffers(m_file.Get()) ? eOk : windows_helpers::LastErrorFailureResult(); }

}  // namespace detail

result_t OpenFileIO(IServiceLocator* locator, const char16_t* name, std::uint32_t flags, std::uint32_t openMode,
                    IIO** out) noexcept {
  // A null name leaves *out as it was; a failure after this point leaves it null.
  if (!out || !name) return eInvalidArgument;
  *out = nullptr;
  Object<detail::FileIO, SimpleObjectFactory>* file = nullptr;
  // Created before the file is opened, so a failure here leaves no open handle behind.
  result_t r = SimpleObjectFactory::CreateInstance(locator, &file);
  if (Failed(r)) return r;

  // The size is 12 with 32-bit pointers, so a 64-bit build stops here.
  static_assert(sizeof(SECURITY_ATTRIBUTES) == 12);
  // The null descriptor asks for default security, and FALSE keeps child processes from inheriting
  // the handle.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // Each flag adds its own bit: eFileRead with eFileShareRead gives GENERIC_READ and
  // FILE_SHARE_READ. With no share flag, other attempts to open the file for reading, writing or
  // deleting are refused while this handle is open.
  DWORD access = 0;
  if (flags & eFileRead) access |= GENERIC_READ;
  if (flags & eFileWrite) access |= GENERIC_WRITE;
  if (flags & eFileExecute) access |= GENERIC_EXECUTE;
  DWORD share = 0;
  if (flags & eFileShareRead) share |= FILE_SHARE_READ;
  if (flags & eFileShareWrite) share |= FILE_SHARE_WRITE;
  if (flags & eFileShareDelete) share |= FILE_SHARE_DELETE;

  r = file->Handle().Create(reinterpret_cast<const wchar_t*>(name), access, share, &security,
                            detail::ToCreationDisposition(openMode), 0);
  if (Failed(r)) {
    // Gives back the reference from CreateInstance, since the caller receives no object.
    file->Release();
    return r;
  }
  *out = file;
  return eOk;
}

}  // namespace yzo
