#pragma once
// The tray's complaint about a report event, carried to the administration server.
#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

namespace product::facade::tray {

struct IComplainEventPublisher : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xaa22017d;
  // details: the event's typed details record. 0 when the complaint was sent, 1 when no policy is
  // active or the computer is roaming (nothing sent), a failure code otherwise.
  virtual yzo::result_t SendToQz(const yzo::anyptr& details,
                                 const yzo::types::basic_string_t<char16_t>& complainText) = 0;
};

// The legacy message class of complaints: id 1 asks for the roaming state (a u32 in the buffer),
// id 2 carries the event's legacy structure with the complaint text as string object.
constexpr std::uint32_t kComplaintMessages = 0x27a0fba9;
constexpr std::uint32_t kMsgRoamingState = 1;
constexpr std::uint32_t kMsgComplaint = 2;

}  // namespace product::facade::tray
