#pragma once
// The host's authorization services: tokens made from credentials or for a Windows account, the
// checker that tells whether a token carries a permission, and whether password protection
// applies at all. The module hands credentials through without reading them.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstdint>

#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

// A token of the token service. The module only passes it on; the id is ours.
struct IAuthorizationToken : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x4e92d0f7;
};

struct IAuthorizationTokenService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xf2286d8a;
  // slots 3 to 5: a new token with one reference for the caller; a failure makes none.
  virtual yzo::result_t CreateTokenByLoginPassword(const yzo::types::basic_string_t<char16_t>& login,
                                                   const yzo::types::basic_string_t<char16_t>& password,
                                                   IAuthorizationToken** token) = 0;
  virtual yzo::result_t CreateTokenByMasterPassword(const yzo::types::basic_string_t<char16_t>& masterPassword,
                                                    IAuthorizationToken** token) = 0;
  // sid holds the account's SID, exactly as long as the SID.
  virtual yzo::result_t CreateTokenForUser(const std::uint32_t& parameter,
                                           const yzo::types::vector_t<std::uint8_t>& sid,
                                           IAuthorizationToken** token) = 0;
};

struct IAuthorizationChecker : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x474be67e;
  // slot 3: a token the tray held; slot 4: a token just made. A failure means refused.
  virtual yzo::result_t ValidateToken(IAuthorizationToken* token, std::uint32_t permission) = 0;
  virtual yzo::result_t CheckPermission(IAuthorizationToken* token, std::uint32_t permission) = 0;
};

struct IProtectedModeProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xbc343113;
  // slot 3: 0 when password protection applies, 1 when it does not.
  virtual yzo::result_t IsProtectedModeEnabled() = 0;
};
