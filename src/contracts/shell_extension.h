#pragma once
// The Explorer shell extension's view of the product: which context-menu commands to offer, the
// commands themselves (a scan of the chosen objects, an encrypted archive of the chosen files, the
// reputation of one file) and its answer to a request of the product; with the host services that
// take that answer on.
//
// The two answer services are named by their ids only; their names and their first two own
// slots are ours.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::shell_extension {

enum enShellExtensionOperation : std::uint32_t {
  eContextScan = 0,      // scan the chosen objects
  eReputationCheck = 1,  // reputation look-up of a file
  eFileEncryption = 2,   // put the chosen files into an encrypted archive
};

// One chosen object. kind 2 marks a path that the legacy runtime converts.
struct ShellExtensionItem {
  std::uint32_t kind = 0;
  yzo::types::basic_string_t<char16_t> path;
};
constexpr std::uint32_t kConvertedPathKind = 2;

using ShellExtensionItems = yzo::types::vector_t<ShellExtensionItem>;

struct IShellExtension : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa500ec51;
  // clientValue is handed back unchanged in the request for the scan's progress window.
  virtual yzo::result_t StartContextScan(std::uint32_t processId, std::uint32_t clientValue,
                                         const ShellExtensionItems& items) = 0;
  virtual yzo::result_t StartFileEncryption(std::uint32_t processId, std::uint32_t clientValue,
                                            const ShellExtensionItems& items) = 0;
  virtual yzo::result_t CheckReputation(std::uint32_t processId, const yzo::types::basic_string_t<char16_t>& path) = 0;
};

struct IShellExtensionOperationsProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x658fb940;
  // The enShellExtensionOperation values to offer, ascending.
  virtual yzo::result_t GetOperations(yzo::types::vector_t<std::uint32_t>& operations) = 0;
};

struct IDPEResponse : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x62e3f393;
  virtual yzo::result_t OnResponse(std::uint32_t response) = 0;
};

// The host's receiver of the shell extension's answer; the third own slot answers a 32-bit value
// for the notifier.
struct IDpeResponseReceiver : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x4140c3cd;
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  virtual std::uint32_t TakeResponse(std::uint32_t response) = 0;
};

// The host's notifier that gets the receiver's answer.
struct IDpeResponseNotifier : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x86fc3c62;
  virtual yzo::result_t Reserved3() = 0;
  virtual yzo::result_t Reserved4() = 0;
  virtual std::uint32_t Notify(std::uint32_t answer) = 0;
};

}  // namespace product::facade::shell_extension
