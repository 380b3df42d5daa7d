#pragma once
// The host's side of the shell extension: the receiver of the shell extension's answer (it
// answers a value of its own for the notifier), the notifier, and the reputation network's state.
// Each records what it was given, in order.
#include <cstdint>
#include <mutex>
#include <vector>

#include "contracts/shell_extension.h"
#include "contracts/zun_network_state.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class DpeResponseReceiver final : public HostObject<product::facade::shell_extension::IDpeResponseReceiver> {
 public:
  // What TakeResponse answers from now on (default 0).
  void SetAnswer(std::uint32_t answer);
  std::vector<std::uint32_t> Responses() const;

  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  std::uint32_t TakeResponse(std::uint32_t response) override;

 private:
  ~DpeResponseReceiver() override = default;
  mutable std::mutex m_mutex;
  std::uint32_t m_answer = 0;
  std::vector<std::uint32_t> m_responses;
};

class DpeResponseNotifier final : public HostObject<product::facade::shell_extension::IDpeResponseNotifier> {
 public:
  std::vector<std::uint32_t> Answers() const;

  yzo::result_t Reserved3() override { return yzo::eNotImplemented; }
  yzo::result_t Reserved4() override { return yzo::eNotImplemented; }
  std::uint32_t Notify(std::uint32_t answer) override;

 private:
  ~DpeResponseNotifier() override = default;
  mutable std::mutex m_mutex;
  std::vector<std::uint32_t> m_answers;
};

class ZunNetworkState final : public HostObject<product::facade::IZunNetworkState> {
 public:
  // Whether the network is in use (answer 0) or not (answer 1); default in use.
  void SetInUse(bool inUse);
  // Calls() counts the questions; a failing call answers its code.
  FailurePoint& failures() noexcept { return m_failures; }

  // A reserved value other than 0 answers 0x80000046.
  yzo::result_t IsInUse(std::uint32_t reserved) override;

 private:
  ~ZunNetworkState() override = default;
  mutable std::mutex m_mutex;
  bool m_inUse = true;
  FailurePoint m_failures;
};

}  // namespace refhost
