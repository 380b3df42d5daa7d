#pragma once
// The host's process services that the tray's access point authorizer asks: the process manager
// (0x476789db) with each process's information and its internal flags (0x68547fc8), and the
// process inventory (0x5553fb2b) with the applications, modules and signatures of its processes.
//
// Our choices where the host's layouts are only partly given: the whole of ProcessInfo (the
// unique ids at bytes 16 and 24 are the host's), and the ids of the inventory's object
// interfaces, which callers reach only through the inventory's operations.
#include <cstddef>
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace app_core::process {

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::uint32_t parentPid = 0;
  std::uint32_t sessionId = 0;
  std::uint32_t reserved12 = 0;
  std::uint64_t uniquePid = 0;        // byte 16
  std::uint64_t parentUniquePid = 0;  // byte 24
  yzo::types::basic_string_t<char16_t> imagePath;
  yzo::types::basic_string_t<char16_t> commandLine;
  yzo::types::basic_string_t<char16_t> userName;
  yzo::types::vector_t<yzo::types::basic_string_t<char16_t>> modules;
};
static_assert(offsetof(ProcessInfo, uniquePid) == 16 && offsetof(ProcessInfo, parentUniquePid) == 24 &&
              sizeof(ProcessInfo) == 144);

// Process flags tested by the authorizer.
constexpr std::uint64_t kAutoProtectedFlag = 1ull << 15;
constexpr std::uint64_t kAuthorizedForDriverFlag = 1ull << 36;
constexpr std::uint64_t kClientFlag37 = 1ull << 37;
// Counter flags: bit 0 marks a trusted process.
constexpr std::uint32_t kTrustedCounterFlag = 1;

struct IProcessInformationInternal : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x68547fc8;
  virtual yzo::result_t GetFlags(std::uint64_t* flags) = 0;
  virtual yzo::result_t GetCounterFlags(std::uint32_t* flags) = 0;
};

struct IProcessInformation : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3e6d1f20;
  virtual yzo::result_t GetInformation(ProcessInfo& info) = 0;
};

struct IProcessManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x476789db;
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t GetInformation(std::uint32_t pid, IProcessInformation** information) = 0;
  // 0x8000004c for a process the host does not know (any more).
  virtual yzo::result_t GetInformation(const std::uint64_t& uniquePid, IProcessInformation** information) = 0;
};

// 80 bytes; bit 2 of flags marks a valid signature.
struct SignatureInfo {
  std::uint32_t flags = 0;
  std::uint8_t reserved4[12] = {};
  yzo::types::basic_string_t<char16_t> signer;  // byte 16
  yzo::types::basic_string_t<char16_t> issuer;  // byte 48
};
static_assert(sizeof(SignatureInfo) == 80 && offsetof(SignatureInfo, signer) == 16 &&
              offsetof(SignatureInfo, issuer) == 48);
constexpr std::uint32_t kValidSignatureFlag = 4;

struct IInventoryModule : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3e6d1f21;
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Reserved2() = 0;
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  virtual yzo::result_t GetSignature(SignatureInfo& signature) = 0;
};

struct IInventoryApplication : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3e6d1f22;
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t GetExecutableModule(IInventoryModule** module) = 0;
};

struct IInventoryProcess : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3e6d1f23;
  virtual yzo::result_t Reserved1() = 0;
  virtual yzo::result_t Reserved2() = 0;
  virtual yzo::result_t GetApplication(IInventoryApplication** application) = 0;
  virtual yzo::result_t Reserved4() = 0;
  // 1 when the process has no host application.
  virtual yzo::result_t GetHostApplication(IInventoryApplication** application) = 0;
};

struct IProcessInventory : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5553fb2b;
  virtual yzo::result_t Reserved1() = 0;
  // 0x8000004c for a process it does not know.
  virtual yzo::result_t GetProcess(std::uint64_t uniquePid, IInventoryProcess** process) = 0;
};

}  // namespace app_core::process

namespace app_core::service_manager {

struct IAccessPointAuthorizer : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xd86daf92;
  // 0: the client process may connect; 1: it is blocked.
  virtual yzo::result_t Authorize(std::uint32_t accessPointId, std::uint32_t clientPid) = 0;
  virtual yzo::result_t Reserved2(std::uint32_t accessPointId, std::uint32_t clientPid) = 0;
  virtual yzo::result_t Reserved3(std::uint32_t accessPointId, std::uint32_t clientPid) = 0;
};

// The tray facade's access point.
constexpr std::uint32_t kTrayAccessPointId = 0x6a7b99c4;

}  // namespace app_core::service_manager
