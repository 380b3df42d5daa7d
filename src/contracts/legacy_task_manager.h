#pragma once
// The legacy profiles (tasks) and messages as the administration connector reaches them. Legacy
// records cross this interface in the legacy runtime's serialized form.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

namespace product::facade {

struct ILegacyTaskManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x6b641f9f;
  // structure holds a serialized empty record of type serId on the way in and the named profile's
  // record on the way out; 0x8000004c for a profile that does not exist.
  virtual yzo::result_t GetProfile(const yzo::types::basic_string_t<char>& profileName, std::uint32_t serId,
                                   yzo::types::vector_t<std::uint8_t>& structure) = 0;
  // serId 0: data is a plain buffer; otherwise a serialized record of type serId, replaced by the
  // record as the receivers left it.
  virtual yzo::result_t SysSendMessage(std::uint32_t classId, std::uint32_t msgId, std::uint32_t serId,
                                       yzo::types::vector_t<std::uint8_t>& data) = 0;
  // state is an enTaskRequest.
  virtual yzo::result_t SetState(const yzo::types::basic_string_t<char>& profileName, std::uint32_t state) = 0;
  // state gets an enProfileState.
  virtual yzo::result_t GetState(const yzo::types::basic_string_t<char>& profileName, std::uint32_t* state) = 0;
  virtual yzo::result_t Exit(std::uint32_t code) = 0;
};

}  // namespace product::facade
