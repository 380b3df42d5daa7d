#pragma once
// The shell extension's classes made through its factory over a reference host: the legacy
// runtime with its scan template, the reputation network's state, the answer services, a UI
// warmer and a tray's crypto-archive window, and a private HKEY_CURRENT_USER.
#include <mutex>
#include <string>
#include <vector>

#include "common/scan_object_records.h"
#include "contracts/shell_extension.h"
#include "contracts/tray_windows.h"
#include "fixtures/legacy_host_fixture.h"
#include "fixtures/private_current_user.h"
#include "host/product/shell_response_services.h"
#include "host/product/warmer.h"
#include "shell_extension/shell_extension_factory.h"

namespace shell_test {

using namespace product::facade::shell_extension;
using product::facade::tray::CryptoArchiveWindowOptions;
using product::facade::tray::ICryptoArchiveEvents;
using wide_text_t = yzo::types::basic_string_t<char16_t>;

// The crypto-archive window of a tray: what it was asked to show, and an answer on demand.
class ArchiveWindow final : public refhost::HostObject<ICryptoArchiveEvents> {
 public:
  struct Shown {
    std::vector<std::u16string> paths;
    CryptoArchiveWindowOptions options;
  };
  yzo::result_t OnShowCreateCryptoArchiveWindow(const yzo::types::vector_t<wide_text_t>& paths,
                                                const CryptoArchiveWindowOptions& options) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Shown shown{{}, options};
    for (const wide_text_t& path : paths) shown.paths.emplace_back(path.view());
    m_shown.push_back(std::move(shown));
    return answer;
  }
  std::vector<Shown> Taken() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_shown, {});
  }
  yzo::result_t answer = 0;

 private:
  std::mutex m_mutex;
  std::vector<Shown> m_shown;
};

class ShellExtensionTest : public LegacyHostTest {
 protected:
  void SetUp() override {
    LegacyHostTest::SetUp();
    ASSERT_TRUE(user.ok());
    host->locator().Register(product::facade::IZunNetworkState::iid, zun.get());
    host->locator().Register(IDpeResponseReceiver::iid, receiver.get());
    host->locator().Register(IDpeResponseNotifier::iid, notifier.get());
    host->locator().Register(product::facade::IUiWarmer::iid, warmer.get());
    host->locator().Register(ICryptoArchiveEvents::iid, window.get());
  }
  void TearDown() override {
    host->locator().Clear();
    EXPECT_EQ(g_moduleLockCount.load(), 0u);
    LegacyHostTest::TearDown();
  }

  // An object of the class asked for I; null with the creation's result in lastResult.
  template <class I>
  refhost::Ref<I> Create(yzo::clsid_t clsid) {
    refhost::Ref<yzo::IObjectFactory> factory;
    lastResult = GetObjectFactory(&host->locator(), clsid, factory.put());
    if (!factory) return {};
    void* out = nullptr;
    lastResult = factory->CreateInstance(&host->locator(), I::iid, &out);
    return refhost::Ref<I>::attach(static_cast<I*>(out));
  }
  bool Traced(std::uint32_t level, const std::string& part) const {
    for (const auto& line : host->tracer().Lines())
      if (line.level == level && line.text.find(part) != std::string::npos) return true;
    return false;
  }

  fixtures::PrivateCurrentUser user;
  refhost::Ref<refhost::ZunNetworkState> zun = refhost::Make<refhost::ZunNetworkState>();
  refhost::Ref<refhost::DpeResponseReceiver> receiver = refhost::Make<refhost::DpeResponseReceiver>();
  refhost::Ref<refhost::DpeResponseNotifier> notifier = refhost::Make<refhost::DpeResponseNotifier>();
  refhost::Ref<refhost::UiWarmer> warmer = refhost::Make<refhost::UiWarmer>();
  refhost::Ref<ArchiveWindow> window = refhost::Make<ArchiveWindow>();
  yzo::result_t lastResult = 0;
};

inline ShellExtensionItems Items(std::initializer_list<std::pair<std::uint32_t, const char16_t*>> items) {
  ShellExtensionItems out;
  for (const auto& [kind, path] : items) out.push_back(ShellExtensionItem{kind, wide_text_t(path)});
  return out;
}

}  // namespace shell_test
