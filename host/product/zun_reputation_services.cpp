/*
 * Plays three providers: file and signature details by path, the network's private state and its
 * agreement text, and asynchronous reputation answers. The first two look up values set beforehand
 * under their own mutexes. The third records each module key, then answers its callback at once,
 * on a thread of its own, when released, or not at all, depending on the mode. Callbacks run with
 * the mutex free, and their results are collected in the order they finish.
 */
#include "host/product/zun_reputation_services.h"

namespace refhost {

namespace tray = product::facade::tray;
using app_ctrl::facade::product::ui::IModuleZunInfoCallback;

constexpr yzo::result_t kFileNotFound = 0x80010102;

// Adding a path again replaces its key and signature flag. Lookups compare the path exactly, so
// case and separators matter.
void ModuleInformationProvider::AddFile(const std::u16string& path, std::uint64_t moduleKey, bool withSignature) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_files[path] = {moduleKey, withSignature};
}

yzo::result_t ModuleInformationProvider::GetModuleInfoByPath(const char16_t* path, tray::ModuleInformation* out) {
  // Arguments are checked before the failure point, so a call with a null pointer does not reach
  // it.
  if (!path || !out) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kModuleInfo].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_files.find(path);
  if (it == m_files.end()) return kFileNotFound;
  out->moduleKey = it->second.key;
  out->path = path;
  // Apart from key and path, the details are the same for every file: bytes 0 to 31 here, four
  // fixed texts, and the values 1 to 4.
  for (std::uint8_t i = 0; i < 32; ++i) out->fixed[i] = i;
  const char16_t* const texts[] = {u"vendor", u"product", u"version", u"description"};
  for (int i = 0; i < 4; ++i) out->texts[i] = texts[i];
  for (std::uint16_t i = 0; i < 4; ++i) out->values[i] = static_cast<std::uint16_t>(i + 1);
  return yzo::eOk;
}

yzo::result_t ModuleInformationProvider::GetModuleSignatureInfoByPath(const char16_t* path,
                                                                      tray::ModuleSignatureInformation* out) {
  if (!path || !out) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kSignatureInfo].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_files.find(path);
  // A known file added without a signature answers the same code as an unknown path.
  if (it == m_files.end() || !it->second.signature) return kFileNotFound;
  out->value32 = 7;
  // Derived from the key so that a result can be matched to its file: key 21 gives 42. Very large
  // keys wrap around, as the arithmetic is unsigned.
  out->value64 = it->second.key * 2;
  out->texts[0] = u"Signer";
  out->texts[1] = u"Issuer";
  return yzo::eOk;
}

void ZunNetworkInfoProvider::SetPrivate(bool isPrivate, std::u16string eula) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_private = isPrivate;
  m_eula = std::move(eula);
}

yzo::result_t ZunNetworkInfoProvider::GetNetworkStatus(bool* isPrivate) {
  if (!isPrivate) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kStatus].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  *isPrivate = m_private;
  return yzo::eOk;
}

yzo::result_t ZunNetworkInfoProvider::GetNzunEula(tray::wide_text_t* eula) {
  if (!eula) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kEula].Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  *eula = tray::wide_text_t(std::u16string_view(m_eula));
  return yzo::eOk;
}

// The threads use this object through a plain this pointer, and destroying a std::thread that is
// still joinable ends the process, so they are joined before the members go.
ModuleZunInfoProvider::~ModuleZunInfoProvider() { JoinThreads(); }

// neverCode is what GetZunInfoAsync returns in mode kNever; the other modes do not use it.
void ModuleZunInfoProvider::SetMode(Mode mode, yzo::result_t neverCode) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_mode = mode;
  m_neverCode = neverCode;
}

void ModuleZunInfoProvider::SetAnswer(const tray::ModuleZunInfo& info, std::uint32_t status,
                                      std::optional<yzo::result_t> error) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_info = info;
  m_status = status;
  m_error = error;
}

// Copies the answer under the lock and calls back without it, so the callback may enter this
// object again. An error, when set, takes the place of info and status. Held requests get the
// answer set at release time, not the one from when they were made.
void ModuleZunInfoProvider::Answer(Ref<IModuleZunInfoCallback> callback) {
  tray::ModuleZunInfo info;
  std::uint32_t status = 0;
  std::optional<yzo::result_t> error;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    info = m_info;
    status = m_status;
    error = m_error;
  }
  const yzo::result_t r = error ? callback->OnError(*error) : callback->OnComplete(info, status);
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_results.push_back(r);
}

yzo::result_t ModuleZunInfoProvider::GetZunInfoAsync(std::uint64_t moduleKey, IModuleZunInfoCallback* callback) {
  if (!callback) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  Ref<IModuleZunInfoCallback> held(callback);
  Mode mode;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded in each mode, kNever included, but not for calls refused by the failure point.
    m_keys.push_back(moduleKey);
    mode = m_mode;
    switch (mode) {
      // The local reference is dropped on return, so the callback is not called later.
      case Mode::kNever: return m_neverCode;
      case Mode::kHeld: m_held.push_back(std::move(held)); return yzo::eOk;
      // The lambda's own copy of the reference keeps the callback alive. The thread may start at
      // once, but Answer waits for the mutex until this call has left the block.
      case Mode::kOwnThread: m_threads.emplace_back([this, held] { Answer(held); }); return yzo::eOk;
      case Mode::kSynchronous: break;
    }
  }
  // Runs after the lock is released because Answer takes the same non-recursive mutex. The
  // callback has therefore finished before the caller sees eOk.
  Answer(std::move(held));
  return yzo::eOk;
}

std::size_t ModuleZunInfoProvider::ReleaseHeld() {
  std::vector<Ref<IModuleZunInfoCallback>> held;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping empties the list in one step. Requests that callbacks add meanwhile land in the
    // fresh list, wait for the next release and are not in the returned count.
    held.swap(m_held);
  }
  for (auto& callback : held) Answer(std::move(callback));
  return held.size();
}

// Joins without the lock, since each thread needs the mutex in Answer to finish and would
// otherwise block forever. It must not be called from a callback on one of these threads, which
// would then join itself.
void ModuleZunInfoProvider::JoinThreads() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    threads.swap(m_threads);
  }
  for (std::thread& thread : threads) thread.join();
}

std::vector<std::uint64_t> ModuleZunInfoProvider::Keys() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_keys;
}

std::vector<yzo::result_t> ModuleZunInfoProvider::CallbackResults() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_results;
}

}  // namespace refhost
