#pragma once
// Temporary passwords of Windows sessions: the host's storage and password-data reader, the
// record the reader fills, and the module's settings interface with the record it hands out.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"

// The operations that may ask for a password, in declaration order (the order their texts use),
// as one member list X(name, value) from which the enumeration and its texts are made.
// clang-format off
#define OVALUNE_ASK_PASSWORD_MODE_MEMBERS(X)                                                              \
  X(eNoMask, 0x0) X(eOnSaveSettings, 0x1) X(eOnExitApp, 0x2) X(eOnUninstall, 0x4) X(eOnStopProtection, 0x8) \
  X(eOnStopControl, 0x10) X(eOnExitPolicy, 0x20) X(eOnStartFDERecovery, 0x800) X(eOnOpenReports, 0x1000)    \
  X(eOnRestoreFromBackup, 0x2000) X(eOnQOAdminChange, static_cast<std::int32_t>(0x80000000u))               \
  X(eOnManageBackup, 0x4000) X(eOnManageParentControl, 0x8000)                                              \
  X(eAllPswrdEnabled, static_cast<std::int32_t>(0x8000393Fu))
// clang-format on

#define OVALUNE_ASK_PASSWORD_MODE_MEMBER(name, value) name = value,
enum enAskPasswordMode : std::int32_t { OVALUNE_ASK_PASSWORD_MODE_MEMBERS(OVALUNE_ASK_PASSWORD_MODE_MEMBER) };
#undef OVALUNE_ASK_PASSWORD_MODE_MEMBER

namespace tovzel_common {

// What the reader makes of a password data object.
struct TemporaryPasswordData {
  std::uint32_t areas = 0;       // enAskPasswordMode bits
  std::uint64_t expiration = 0;  // framework UTC time: 100-ns ticks since 1582-10-15
};
static_assert(sizeof(TemporaryPasswordData) == 16 && offsetof(TemporaryPasswordData, expiration) == 8);

// The settings of one session's temporary password as a client gets them.
struct TemporaryPasswordInfo {
  bool hasPassword = false;
  alignas(8) FILETIME expiration = {};
  struct Areas {
    bool onSaveSettings;
    bool onExitApp;
    bool onStopProtection;
    bool onStopControl;
    bool onExitPolicy;
    bool onUninstall;
    bool onStartFDERecovery;
    bool onOpenReports;
    bool onRestoreFromBackup;
    bool onQOAdminChange;
    bool onManageBackup;
    bool onManageParentControl;
  } areas = {};
};
static_assert(sizeof(TemporaryPasswordInfo) == 32);
static_assert(offsetof(TemporaryPasswordInfo, expiration) == 8 && offsetof(TemporaryPasswordInfo, areas) == 16);
static_assert(offsetof(TemporaryPasswordInfo, areas) + offsetof(TemporaryPasswordInfo::Areas, onUninstall) == 21 &&
              offsetof(TemporaryPasswordInfo, areas) + offsetof(TemporaryPasswordInfo::Areas, onManageParentControl) ==
                  27);

// The interface under which the storage's data object goes to the reader; none of its own
// operations is called by the module.
struct IPasswordData : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xc3fe10e1;
};

struct ITemporaryPasswordStorage : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xfb3bca76;
  // found: whether the session has a temporary password; data (or null) gets one reference for
  // the caller.
  virtual yzo::result_t GetPasswordData(std::uint64_t sessionId, bool* found, yzo::IObject** data) = 0;
};

struct IPasswordDataReader : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa168546f;
  virtual yzo::result_t ReadPasswordData(IPasswordData* data, TemporaryPasswordData* record) = 0;
};

struct ITemporaryPasswordSettings : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x69af638d;
  // Writes info only when the session has a temporary password.
  virtual yzo::result_t GetSettings(std::uint64_t sessionId, TemporaryPasswordInfo& info) = 0;
};

}  // namespace tovzel_common
