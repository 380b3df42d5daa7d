/*
 * Checks the text built for service events and for events that carry a ready-made description.
 * Small builder functions return filled records, a test changes the fields it is about, and
 * MakeReportEvent turns each record into the event to describe. In the fixture's table a word
 * stands for itself, so the expected strings show identifiers, one row to a line, with \r\n
 * between rows and none at the end. The second test damages that table step by step and expects
 * the look-up to fail.
 */
#include "reporting/report_localization/service_description.h"

#include <gtest/gtest.h>

#include "description_table_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;

// The pid 77 and the path do not turn up in the expected text, where the Application row shows the
// name alone.
ServiceApplicationEventDetails ServiceThroughApplication() {
  ServiceApplicationEventDetails r;
  r.eventId = eNotify_CASB_Network_Service_Connected;
  r.taskId = eTASK_CASB;
  r.application.pid = 77;
  r.application.name = u"mail.exe";
  r.application.path = u"C:\\Mail";
  r.verdict = eALLOWED;
  r.serviceName = u"Cloud Mail";
  r.groupName = u"Mail services";
  return r;
}

ServiceUrlEventDetails ServiceThroughUrl() {
  ServiceUrlEventDetails r;
  r.eventId = eNotify_CASB_Network_Service_Connection_Blocked;
  r.taskId = eTASK_CASB;
  r.verdict = eDENIED;
  r.serviceName = u"File Share";
  r.groupName = u"Storage";
  r.serviceUrl = u"https://share.example";
  return r;
}

// Both strings may be empty, which drops their rows. No taskId is set, and the expected texts have
// no Component row.
DescriptionEventDetails Described(const char16_t* description, const char16_t* user) {
  DescriptionEventDetails r;
  r.eventId = eNotify_Product_IntegrityCheckWarning;
  r.userName = user;
  r.userOrigin = eSystem;
  r.description = description;
  return r;
}

class ServiceDescriptionTest : public DescriptionTableTest {
 protected:
  void SetUp() override {
    Rows({u"EventType", u"Component", u"ServiceName", u"GroupName", u"Application", u"ServiceUrl", u"Description"});
    Words(u"report\\event_id",
          {u"eNotify_CASB_Network_Service_Connected", u"eNotify_CASB_Network_Service_Connection_Blocked",
           u"eNotify_Product_IntegrityCheckWarning"});
    Words(u"report\\task_id", {u"eTASK_CASB"});
    Words(u"report\\verdict", {u"eALLOWED", u"eDENIED", u"eUNKNOWN"});
    // An empty word is not a missing one: the look-up succeeds and the row is left out, so the
    // eUNKNOWN event ends at its ServiceUrl row.
    factory->SetTemplate(u"report\\verdict", u"eUNKNOWN", u"");
    Words(u"report\\user_origin", {u"eSystem"});
  }
};

TEST_F(ServiceDescriptionTest, DescribesServicesAndReadyMadeDescriptions) {
  ServiceApplicationEventDetails unnamed = ServiceThroughApplication();
  // Clearing the name drops the whole Application row although pid and path stay set.
  unnamed.application.name.clear();
  unnamed.groupName.clear();
  ServiceUrlEventDetails undecided = ServiceThroughUrl();
  undecided.verdict = eUNKNOWN;  // worded empty

  const DescribedEvent events[] = {
      {"a service used by an application", MakeReportEvent(ServiceThroughApplication()),
       u"EventType=eNotify_CASB_Network_Service_Connected\r\nComponent=eTASK_CASB\r\nServiceName=Cloud Mail\r\n"
       u"GroupName=Mail services\r\nApplication=mail.exe\r\nResult=eALLOWED"},
      {"an application without a name", MakeReportEvent(unnamed),
       u"EventType=eNotify_CASB_Network_Service_Connected\r\nComponent=eTASK_CASB\r\nServiceName=Cloud Mail\r\n"
       u"Result=eALLOWED"},
      {"a service reached by its address", MakeReportEvent(ServiceThroughUrl()),
       u"EventType=eNotify_CASB_Network_Service_Connection_Blocked\r\nComponent=eTASK_CASB\r\n"
       u"ServiceName=File Share\r\nGroupName=Storage\r\nServiceUrl=https://share.example\r\nResult=eDENIED"},
      {"a verdict worded empty", MakeReportEvent(undecided),
       u"EventType=eNotify_CASB_Network_Service_Connection_Blocked\r\nComponent=eTASK_CASB\r\n"
       u"ServiceName=File Share\r\nGroupName=Storage\r\nServiceUrl=https://share.example"},
      {"a ready-made description", MakeReportEvent(Described(u"Module mismatch", u"SYSTEM")),
       u"EventType=eNotify_Product_IntegrityCheckWarning\r\nDescription=Module mismatch\r\nUserInfo=SYSTEM/eSystem"},
      {"nothing but the event", MakeReportEvent(Described(u"", u"")),
       u"EventType=eNotify_Product_IntegrityCheckWarning"},
  };
  ExpectDescriptions(events);
}

TEST_F(ServiceDescriptionTest, AMissingTemplateOrWordFailsTheWholeDescription) {
  // The user's origin is worded even without a user.
  DescriptionEventDetails anonymous = Described(u"text", u"");
  // SetUp words eSystem alone, so eInteractive has no word. With eSystem the same empty user
  // merely loses its UserInfo row.
  anonymous.userOrigin = eInteractive;
  ExpectLookupFailure(MakeReportEvent(anonymous));

  ServiceUrlEventDetails unworded = ServiceThroughUrl();
  // Not among the verdicts worded in SetUp, so this is a missing word, unlike eUNKNOWN.
  unworded.verdict = eCLEAN;
  ExpectLookupFailure(MakeReportEvent(unworded));

  // "Result" takes the verdict as ResultDescription: a template that asks for RowValue fails.
  factory->SetTemplate(u"report\\description_rows", u"Result", u"Result={RowValue}");
  ExpectLookupFailure(MakeReportEvent(ServiceThroughApplication()));
  // A row without a template is an error and is not skipped.
  factory->RemoveKey(u"report\\description_rows", u"Result");
  ExpectLookupFailure(MakeReportEvent(ServiceThroughUrl()));
}

}  // namespace
