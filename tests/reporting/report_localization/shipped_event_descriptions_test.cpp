// Firewall, application and object, wipe and encryption, update, web control, service and plain
// events described with the shipped English folder: every key that these descriptions ask for
// ordinary values is there.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "fixtures/localization_fixture.h"
#include "reporting/report_localization/application_event_description.h"
#include "reporting/report_localization/encryption_description.h"
#include "reporting/report_localization/event_description.h"
#include "reporting/report_localization/firewall_description.h"
#include "reporting/report_localization/service_description.h"
#include "reporting/report_localization/update_description.h"
#include "reporting/report_localization/web_control_description.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

struct EnglishSample {
  const char* name;
  yzo::anyptr event;
  std::initializer_list<const char16_t*> lines;  // lines the description holds
};

template <class R>
R Head(enNotifyIds eventId, enTaskID taskId) {
  R record{};
  record.eventId = eventId;
  record.taskId = taskId;
  if constexpr (requires { record.userName; }) {
    record.userName = u"ann";
    record.userOrigin = eInteractive;
  }
  if constexpr (requires { record.application; }) {
    record.application.applicationType = reporting::ApplicationType::System;
    record.application.name = u"app.exe";
  }
  return record;
}

class ShippedEventDescriptionsTest : public ShippedLocalization {};

TEST_F(ShippedEventDescriptionsTest, EveryKindIsWordedInEnglish) {
  auto firewall = Head<FirewallEventDetails>(eNotify_Firewall_Denyed, eTASK_FIREWALL);
  firewall.direction = 1;
  firewall.protocol = 17;
  firewall.status = reporting::FirewallStatus::ActionDenied;
  firewall.remoteAddress = {0, 0, 0x08080808, 4};
  firewall.remotePort = 53;
  firewall.localAddress = {0, 0, 0x0a000001, 4};
  firewall.zone = 1;

  auto object = Head<ApplicationObjectEventDetails>(eNotify_Product_ActionBlockedBySelfDefence, eTASK_SELFPROT);
  object.objectType = eRegKey;
  object.object = u"HKLM\\Software";
  object.resultCode = 0x80000045;
  auto storage = Head<ClearStorageEventDetails>(eNotify_Product_ReportCleaned, eTASK_PROTECTION);
  storage.storageId = rcsBackup;
  auto secure = Head<SecureDesktopEventDetails>(eNotify_Product_LocalAuthorizationEvent, eTASK_PROTECTION);
  secure.requestReason = tovzel_common::secure_desktop_request_reason::ZEL_StopService;
  secure.credentialResult = reporting::InputCredentialResult::InputFailed;
  auto function = Head<ApplicationFunctionEventDetails>(eNotify_Hips_AppActivityRuleApplied, eTASK_HIPS);
  function.functionCode = reporting::AppResult::InrcptCreatingKey;
  auto ssl = Head<SslConnectionEventDetails>(eNotify_Product_SslConnectionBrokenEvent, eTASK_HTTP);
  ssl.sslError = 1;

  auto wiped = Head<WipeObjectEventDetails>(eNotify_WIPE_Object_Deleted, eTASK_WIPE);
  wiped.wipeObjectType = product::task::wipe::ObjectType::SymLink;
  auto wipeRun = Head<WipeSummaryEventDetails>(eNotify_WIPE_Statistics, eTASK_WIPE);
  wipeRun.processedCount = 3;
  auto disk = Head<DiskEncryptionEventDetails>(eNotify_FLDE_DiskEncryptionInterrupted, eTASK_ENCRYPTION);
  disk.operation = EncryptionEvents::OperationType::Decryption;
  disk.reason = EncryptionEvents::ReasonType::FDE_PowerFailure;
  disk.diskType = EncryptionEvents::DiskType::Fixed;
  auto file = Head<FileEncryptionEventDetails>(eNotify_FLE_FileSkipped, eTASK_ENCRYPTION);
  file.reason = EncryptionEvents::ReasonType::FLE_Exclusion;
  file.encryptionTypeFlag = 1;

  auto update = Head<UpdateEventDetails>(eNotify_Update_FileUpdated, eTASK_UPDATER);
  update.updaterVerdict = product_platform::updater_verdict::FileUpdated;
  update.objectType = eFile;
  update.updateSource = reporting::UpdateSource::HX;
  update.size = 2048;
  auto updateTask = Head<UpdateTaskEventDetails>(eNotify_Update_NothingToUpdate, eTASK_UPDATER);
  updateTask.verdict = eTASK_COMPLETED;

  auto web = Head<WebControlEventDetails>(eNotify_WebCtl_WarningVerdict, eTASK_WEBCTRL);
  web.webVerdict = web_control::verdict::Ask;
  web.rule.contentCategories = {cf::engines::ContentCategory::CryptocurAndMining};
  web.rule.contentCategorySources = {web_control::verdict::DetectSource::Heuristic};
  web.rule.dataTypeCategories = {web_control::manageability::format_categories::Other};

  auto serviceApp = Head<ServiceApplicationEventDetails>(eNotify_CASB_Application_Started, eTASK_CASB);
  serviceApp.verdict = eALLOWED;
  auto serviceUrl = Head<ServiceUrlEventDetails>(eNotify_CASB_Network_Service_Connected, eTASK_CASB);
  serviceUrl.verdict = eCONNECTED;
  auto plain = Head<DescriptionEventDetails>(eNotify_MIT_InstallationError, eTASK_MODIFYINST);

  const EnglishSample samples[] = {
      {"firewall",
       MakeReportEvent(firewall),
       {u"Application type: System", u"Direction: Inbound", u"Protocol: UDP", u"Status: Blocked",
        u"Remote address: 8.8.8.8", u"Remote port: 53", u"Local port: 0", u"Network zone: Public network",
        u"User: ann (interactive user)"}},
      {"object", MakeReportEvent(object), {u"Object type: Registry key", u"Result: Access denied"}},
      {"storage", MakeReportEvent(storage), {u"Object: Backup"}},
      {"secure desktop", MakeReportEvent(secure), {u"Object: Stop service", u"Result: Input failed"}},
      {"application, first type",
       MakeReportEvent(Head<ApplicationEventRecordA>(eNotify_Hips_AppPlacedInLimitedGroup, eTASK_HIPS)),
       {u"Application name: app.exe"}},
      {"application, second type",
       MakeReportEvent(Head<ApplicationEventRecordB>(eNotify_Hips_AppPlacedInTrustedGroup, eTASK_HIPS)),
       {u"Application name: app.exe"}},
      {"application function", MakeReportEvent(function), {u"Operation: Registry: creating key"}},
      {"ssl", MakeReportEvent(ssl), {u"Reason: "}},
      {"wiped object", MakeReportEvent(wiped), {u"Object type: Symbolic link"}},
      {"wipe run", MakeReportEvent(wipeRun), {u"Objects processed: 3"}},
      {"disk encryption",
       MakeReportEvent(disk),
       {u"Operation: decryption", u"Device type: fixed drive", u"Encryption type: full disk encryption"}},
      {"file encryption", MakeReportEvent(file), {u"Encryption type: file encryption"}},
      {"update",
       MakeReportEvent(update),
       {u"Update source: Vendor update servers", u"Size: 2.0 KB", u"Result: File updated"}},
      {"update task", MakeReportEvent(updateTask), {u"Component: "}},
      {"web control",
       MakeReportEvent(web),
       {u"Result: Asked the user", u"Rule: Default rule", u"Content categories: Cryptocurrencies and mining",
        u"Categorized by: Heuristic analysis", u"Data types: Other"}},
      {"service application", MakeReportEvent(serviceApp), {u"Application: app.exe", u"Result: "}},
      {"service address", MakeReportEvent(serviceUrl), {u"Result: "}},
      {"plain", MakeReportEvent(plain), {u"User: ann (interactive user)"}},
  };
  for (const EnglishSample& sample : samples) {
    SCOPED_TRACE(sample.name);
    text_t text;
    ASSERT_NO_THROW(GetEventDescription(text, *cache, sample.event));
    const std::u16string description = Text(text);
    EXPECT_NE(description, u"");
    for (const char16_t* line : sample.lines)
      EXPECT_NE(description.find(line), std::u16string::npos) << Utf8(line) << "\n" << Utf8(description);
  }
}

}  // namespace
