#pragma once
// The user's agreement to the cloud reputation network's services: the host's agreement provider
// and checker, the module's manager that confirms the user's two choices, and the consent requests
// that the trays show and answer.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstddef>
#include <cstdint>

#include "contracts/zun_reputation.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

// The agreement in force now: five texts, of which the module reads the fourth (the agreement of
// reputation requests) and the fifth (that of statistics); what the first three hold is the host's.
struct ZunAgreement {
  yzo::types::basic_string_t<char16_t> texts[3];
  yzo::types::basic_string_t<char16_t> requestsAgreementId;
  yzo::types::basic_string_t<char16_t> statisticsAgreementId;
};
static_assert(sizeof(ZunAgreement) == 5 * 32);

enum enZunService : std::uint32_t { eZunServiceRequests = 0, eZunServiceStatistics = 1 };

struct ZunServiceChoice {
  std::uint32_t service = 0;  // an enZunService
  yzo::types::basic_string_t<char16_t> agreementId;
  std::uint32_t accepted = 2;  // 0 declined, 1 accepted, 2 unchanged (the user's earlier choice stands)
};
static_assert(sizeof(ZunServiceChoice) == 40);
static_assert(offsetof(ZunServiceChoice, agreementId) == 4 && offsetof(ZunServiceChoice, accepted) == 36);

struct IZunAgreementProvider : yzo::IObject {
  static constexpr yzo::iid_t iid = 0xaf06100c;
  // slot 3
  virtual yzo::result_t GetCurrentZunAgreement(ZunAgreement* agreement) = 0;
};

struct IZunAgreementChecker : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x77381d49;
  // slot 3: 0 when the user must be asked (changed: the agreement changed since it was accepted;
  // not changed: the first run after a clean install), 1 when nothing is to be asked.
  virtual yzo::result_t CheckZunAgreement(bool* changed) = 0;
  // slot 4: the module never calls it.
  virtual yzo::result_t Reserved4() = 0;
  // slot 5
  virtual yzo::result_t ConfirmZunServices(const yzo::types::vector_t<ZunServiceChoice>& choices) = 0;
};

namespace product::facade {

struct IZunAgreementManager : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x97e8418f;
  virtual yzo::result_t SetChoiceCurrentAgreement(bool requestAccepted, bool statisticsAccepted) = 0;
};

}  // namespace product::facade

namespace product::facade::tray {

// The user's answer to a consent request.
enum class ZunAgreementAcceptVerdict : std::uint32_t { DoNotChange = 0, Accepted = 1, Discarded = 2 };

// What the trays are asked about.
enum class ZunAgreementRequestKind : std::uint32_t {
  CleanSetup = 0,
  PatchInstallation = 1,
  AgreementChanged = 2,
  UserChangeSettings = 3,
};

// What a request gives the trays to show.
struct ZunAgreementRequestInfo {
  ZunAgreementRequestKind kind = ZunAgreementRequestKind::CleanSetup;
  std::uint32_t mode = 0;  // 0 the public network, 1 the private one
  wide_text_t text;
};

// A verdict on a request: the trays send it to the consent controller, which hands it on to the
// client that asked (the initiator) on the same interface.
struct IZunAgreementAcceptEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x1a434db5;
  virtual yzo::result_t OnZunAgreementAcceptResult(const narrow_text_t& requestId,
                                                   const ZunAgreementAcceptVerdict& verdict) = 0;
};

struct IZunAgreementAcceptEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x0605b17b;
  virtual yzo::result_t Subscribe(IZunAgreementAcceptEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IZunAgreementAcceptEvents* subscriber) = 0;
};

// The trays' consent events; results are not looked at. The id is this code base's own.
struct IZunEvents : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x3c7b1e52;
  // pid is the one given with OnUserChangeSettings, else 0.
  virtual yzo::result_t OnZunAgreementRequest(std::uint32_t pid, const narrow_text_t& requestId,
                                              const wide_text_t& text, ZunAgreementRequestKind kind,
                                              std::uint32_t mode) = 0;
  // The request is finished, whichever tray answered it.
  virtual yzo::result_t OnZunAgreementRequestCompleted(const narrow_text_t& requestId) = 0;
  // Shows the agreement text without a request.
  virtual yzo::result_t OnViewZunAgreement(std::uint32_t pid, bool isPrivate, const wide_text_t& text) = 0;
};

struct IZunEventsSubscription : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x4662fcc7;
  virtual yzo::result_t Subscribe(IZunEvents* subscriber) = 0;
  virtual yzo::result_t Unsubscribe(IZunEvents* subscriber) = 0;
};

// The clients' consent requests. Each initiator is an IZunAgreementAcceptEvents sink subscribed
// at the controller's IZunAgreementAcceptEventsSubscription, where the verdict reaches it; a null
// initiator answers 0x80000046, as does a null requestId.
struct IZunAgreementRequest : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x7f5b2386;
  // A new settings-change request, shown in the given session.
  virtual yzo::result_t OnUserChangeSettings(std::uint32_t pid, std::uint32_t sessionId,
                                             IZunAgreementAcceptEvents* initiator, narrow_text_t* requestId) = 0;
  // The patch request, shown in the calling client's session.
  virtual yzo::result_t OnUserInstallPatch(IZunAgreementAcceptEvents* initiator, std::uint32_t mode,
                                           const wide_text_t& text, narrow_text_t* requestId) = 0;
  // The patch request (the pending one again while there is one), shown in the given session.
  virtual yzo::result_t OnUserInstallPatchBySession(std::uint32_t sessionId, IZunAgreementAcceptEvents* initiator,
                                                    std::uint32_t mode, const wide_text_t& text,
                                                    narrow_text_t* requestId) = 0;
  // The patch request, shown in every session.
  virtual yzo::result_t OnPatchInstall(IZunAgreementAcceptEvents* initiator, std::uint32_t mode,
                                       const wide_text_t& text, narrow_text_t* requestId) = 0;
  // Shows the current agreement text (the private network's licence there) in the given session.
  virtual yzo::result_t ViewZunEula(std::uint32_t pid, std::uint32_t sessionId) = 0;
};

}  // namespace product::facade::tray
