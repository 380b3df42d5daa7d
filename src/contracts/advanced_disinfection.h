#pragma once
// The ask for advanced disinfection: a product component asks the user through the trays and
// waits for the first tray's answer; and the host's application history services, whose records
// only feed the trace.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade::tray {

using text_t = yzo::types::basic_string_t<char16_t>;

// The ask as the asking component made it; the requester reads applicationPath, processId and
// source and carries the rest.
struct AdvancedDisinfectionRequest {
  struct Carried {
    std::uint32_t values[5] = {};
    text_t text;
    yzo::types::vector_t<std::uint32_t> list;
  };
  std::uint32_t carried1 = 0;
  text_t applicationPath;
  Carried carried3;
  std::uint32_t processId = 0;
  text_t source;  // the asking component, e.g. "behavior_detection"
  text_t carried6;
  std::uint32_t carried7 = 0;
  std::uint32_t carried8[5] = {};
};

// Implemented by the trays; results are not looked at.
struct IAskAdvancedDisinfectionEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x5e2a41d7;
  virtual yzo::result_t OnAskAdvancedDisinfection(const AdvancedDisinfectionRequest& request) = 0;
  virtual yzo::result_t OnAskAdvancedDisinfectionFinished() = 0;
};

struct IAskAdvancedDisinfection : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xa20d9829;
  // Blocks until a tray answers; the tray's answer is the result. 0x80000051 when no tray was
  // subscribed or all left before answering.
  virtual yzo::result_t AskAdvancedDisinfection(const AdvancedDisinfectionRequest& request, bool* applyToAll) = 0;
  virtual yzo::result_t ResponseToAskAdvancedDisinfectionRequest(std::int32_t answer, bool applyToAll) = 0;
};

struct IAskAdvancedDisinfectionEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xab607fdd;
  virtual yzo::result_t Subscribe(IAskAdvancedDisinfectionEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IAskAdvancedDisinfectionEvents* subscriber) = 0;
};

}  // namespace product::facade::tray

// The host's application history. Table entries count from 1 (AddRef); the records are the
// host's, the module reads only the fields named.
namespace product::app_history {

struct ProcessRecord {
  std::uint8_t reserved[104];
  std::uint64_t historyKey;  // asked for next
};
static_assert(sizeof(ProcessRecord) == 112);

struct ProcessDetails {
  std::uint8_t reserved[64];
};

struct HistoryItem {
  std::uint8_t reserved0[16];
  std::uint32_t kind;
  std::uint8_t reserved20[12];
  std::uint64_t value;
};
static_assert(sizeof(HistoryItem) == 40);

struct IProcessInfoService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x55ad1c93;
  virtual yzo::result_t Reserved4() = 0;
  // The fifth entry.
  virtual yzo::result_t GetProcess(std::uint32_t processId, ProcessRecord* out) = 0;
};

struct IProcessDetailsService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xe543e1c4;
  // The fourth entry.
  virtual yzo::result_t GetDetails(std::uint64_t historyKey, ProcessDetails* out) = 0;
};

struct IHistoryCursor : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x1b7c3e65;
  virtual yzo::result_t GetCount(std::uint32_t* count) = 0;
  virtual yzo::result_t GetItem(std::uint32_t index, HistoryItem* out) = 0;
  virtual yzo::result_t GetText(std::uint32_t index, std::uint32_t part, yzo::types::basic_string_t<char16_t>* out) = 0;
};

struct IAppHistory : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xdd6ee252;
  virtual yzo::result_t Query(std::uint32_t processId, const yzo::types::basic_string_t<char16_t>& applicationPath,
                              const yzo::types::vector_t<std::uint32_t>& kinds, std::uint32_t flags,
                              IHistoryCursor** out) = 0;
};

struct IAppHistoryProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x238e8fa8;
  // out gets the history object of iid, with one reference.
  virtual yzo::result_t GetHistory(yzo::iid_t iid, void** out) = 0;
};

}  // namespace product::app_history
