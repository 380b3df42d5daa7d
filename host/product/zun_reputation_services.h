#pragma once
// The host's services of the reputation look-up: module information (0x5b90dc68) per path, the
// reputation network's status (0x49a441fe) and the cloud reputation service (0x9d9fc939), which
// answers synchronously inside the call, at once on a thread of its own, when the test releases
// the answers it holds, or never (with a code that says so). Every operation can fail on demand.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contracts/zun_reputation.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"
#include "host/framework/service_locator.h"

namespace refhost {

class ModuleInformationProvider final : public HostObject<product::facade::tray::IModuleInformationProvider> {
 public:
  enum class Operation { kModuleInfo, kSignatureInfo };
  // A path without information answers 0x80010102 from both operations; withSignature false
  // makes only the signature look-up answer it.
  void AddFile(const std::u16string& path, std::uint64_t moduleKey, bool withSignature = true);
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t GetModuleInfoByPath(const char16_t* path, product::facade::tray::ModuleInformation* out) override;
  yzo::result_t Reserved6() override { return yzo::eNotImplemented; }
  yzo::result_t GetModuleSignatureInfoByPath(const char16_t* path,
                                             product::facade::tray::ModuleSignatureInformation* out) override;

 private:
  ~ModuleInformationProvider() override = default;
  struct File {
    std::uint64_t key;
    bool signature;
  };
  mutable std::mutex m_mutex;
  std::map<std::u16string, File> m_files;
  FailurePoints<Operation> m_failures;
};

class ZunNetworkInfoProvider final : public HostObject<product::facade::tray::IZunNetworkInfoProvider> {
 public:
  enum class Operation { kStatus, kEula };
  void SetPrivate(bool isPrivate, std::u16string eula = u"private network terms");
  FailurePoints<Operation>& failures() noexcept { return m_failures; }

  yzo::result_t GetNetworkStatus(bool* isPrivate) override;
  yzo::result_t GetNzunEula(product::facade::tray::wide_text_t* eula) override;

 private:
  ~ZunNetworkInfoProvider() override = default;
  mutable std::mutex m_mutex;
  bool m_private = false;
  std::u16string m_eula;
  FailurePoints<Operation> m_failures;
};

class ModuleZunInfoProvider final : public HostObject<app_ctrl::facade::product::ui::IModuleZunInfoProvider> {
 public:
  enum class Mode { kSynchronous, kOwnThread, kHeld, kNever };
  // How the next queries are answered; kNever returns code (not 0) and calls nothing back.
  void SetMode(Mode mode, yzo::result_t neverCode = yzo::eFalse);
  // The answer given: OnComplete with info and status, or OnError with error when it is set.
  void SetAnswer(const product::facade::tray::ModuleZunInfo& info, std::uint32_t status,
                 std::optional<yzo::result_t> error = std::nullopt);
  // Answers every held query, on the calling thread; the number answered.
  std::size_t ReleaseHeld();
  // Waits for the answers running on threads of their own.
  void JoinThreads();
  std::vector<std::uint64_t> Keys() const;
  FailurePoint& failures() noexcept { return m_failures; }
  // The results of the callbacks, in order.
  std::vector<yzo::result_t> CallbackResults() const;

  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  yzo::result_t GetZunInfoAsync(std::uint64_t moduleKey,
                                app_ctrl::facade::product::ui::IModuleZunInfoCallback* callback) override;

 private:
  ~ModuleZunInfoProvider() override;
  void Answer(Ref<app_ctrl::facade::product::ui::IModuleZunInfoCallback> callback);

  mutable std::mutex m_mutex;
  Mode m_mode = Mode::kSynchronous;
  yzo::result_t m_neverCode = yzo::eFalse;
  product::facade::tray::ModuleZunInfo m_info;
  std::uint32_t m_status = 0;
  std::optional<yzo::result_t> m_error;
  std::vector<Ref<app_ctrl::facade::product::ui::IModuleZunInfoCallback>> m_held;
  std::vector<std::thread> m_threads;
  std::vector<std::uint64_t> m_keys;
  std::vector<yzo::result_t> m_results;
  FailurePoint m_failures;
};

}  // namespace refhost
