#pragma once
// The session-routed window services of the tray facade: a component of the product asks the
// trays of a Windows session to show one of their windows (the crypto-archive window, the
// device-control challenge-response window, the support, principal-selection and reports
// windows), and the principal selection's answer travels back. Each service pairs its own
// interface with the events interface its subscribers (the trays) implement.
//
// The events interfaces of the device-control, support, principal-selection and reports windows
// are asked for by no caller; their ids are ours.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

// The options of the window that creates an encrypted archive, passed through unchanged.
struct CryptoArchiveWindowOptions {
  std::uint32_t settings;
  std::uint32_t fixed;  // 128
  std::uint8_t flags[4];
};
static_assert(sizeof(CryptoArchiveWindowOptions) == 12);

// Both the crypto-archive dispatcher's own interface and the one its subscribers implement.
struct ICryptoArchiveEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xaae61655;
  // paths: the selected file-system paths.
  virtual yzo::result_t OnShowCreateCryptoArchiveWindow(
      const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& paths,
      const CryptoArchiveWindowOptions& options) = 0;
};

struct ICryptoArchiveEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x121ae9fb;
  virtual yzo::result_t Subscribe(ICryptoArchiveEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ICryptoArchiveEvents* subscriber) = 0;
};

struct IDeviceControlWindowsManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xdf2d9099;
  // The window in which a user asks for access to a blocked device, in the trays of sessionId.
  virtual yzo::result_t ShowChallengeResponseWindow(std::uint32_t sessionId) = 0;
};

struct IDeviceControlWindowsManagerEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xe4c0eb45;
  virtual yzo::result_t OnShowChallengeResponseWindow() = 0;
};

struct IDeviceControlWindowsManagerEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7d93e137;
  virtual yzo::result_t Subscribe(IDeviceControlWindowsManagerEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IDeviceControlWindowsManagerEvents* subscriber) = 0;
};

struct ISupportWindowManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x691b303f;
  virtual yzo::result_t ShowWindow(std::uint32_t sessionId) = 0;
};

struct ISupportWindowManagerEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x174cc026;
  virtual yzo::result_t OnShowWindow() = 0;
};

struct ISupportWindowManagerEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x16be538e;
  virtual yzo::result_t Subscribe(ISupportWindowManagerEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ISupportWindowManagerEvents* subscriber) = 0;
};

// The answer of the principal selection.
struct SelectPrincipalResult {
  yzo::types::basic_string_t<char> data;
  yzo::types::basic_string_t<char> type;
  std::int32_t errorCode;
};

// value, the request id and the result are the callers' and the trays'; the service passes them
// on, the id and the result by the same address.
struct ISelectPrincipalWindowManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x617dde3e;
  virtual yzo::result_t ShowWindow(std::uint32_t value, std::uint32_t sessionId,
                                   const yzo::types::basic_string_t<char>* requestId) = 0;
  // The answer of the tray that showed the window, to the trays of the answering client's session.
  virtual yzo::result_t CloseWindow(const yzo::types::basic_string_t<char>* requestId,
                                    const SelectPrincipalResult* result) = 0;
};

struct ISelectPrincipalWindowManagerEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xba31d395;
  virtual yzo::result_t OnShowWindow(std::uint32_t value, const yzo::types::basic_string_t<char>* requestId) = 0;
  virtual yzo::result_t OnCloseWindow(const yzo::types::basic_string_t<char>* requestId,
                                      const SelectPrincipalResult* result) = 0;
};

struct ISelectPrincipalWindowManagerEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xd4f8a9fb;
  virtual yzo::result_t Subscribe(ISelectPrincipalWindowManagerEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(ISelectPrincipalWindowManagerEvents* subscriber) = 0;
};

// The two values are the callers' and the trays'; the service passes them on.
struct IReportsWindowManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x66b7982e;
  virtual yzo::result_t ShowWindow(std::uint32_t sessionId, std::uint32_t first, std::uint32_t second) = 0;
};

struct IReportsWindowManagerEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5770d960;
  virtual yzo::result_t OnShowWindow(std::uint32_t first, std::uint32_t second) = 0;
};

struct IReportsWindowManagerEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x1d188927;
  virtual yzo::result_t Subscribe(IReportsWindowManagerEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IReportsWindowManagerEvents* subscriber) = 0;
};

}  // namespace product::facade::tray
