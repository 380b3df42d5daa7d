/*
 * Checks how an event holder becomes a description, from choosing a builder by record type to
 * reporting failures. The main fixture uses templates that print key and value, so the expected
 * texts show which field fills which row and in what order. Other tests cover holders without a
 * record, passing host faults, casts and the copying of records. Two small task records exercise
 * the step that prepares the scan-settings text, and the last test reads the shipped English
 * wording.
 */
#include "reporting/report_localization/event_description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/localization_fixture.h"
#include "host/framework/host_allocator.h"
#include "reporting/report_localization/detect_description.h"
#include "reporting/report_localization/firewall_description.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using namespace report_localization;
namespace reporting = product::subsystem::reporting;

yzo::types::vector_t<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> bytes) {
  yzo::types::vector_t<std::uint8_t> out;
  for (const std::uint8_t b : bytes) out.push_back(b);
  return out;
}

// Returns a detection whose values all have words in the fixture. Tests copy it and change a few
// fields, so a failed look-up can be traced to the change.
DetectEventDetails FullDetection() {
  DetectEventDetails record;
  record.eventId = eNotify_AV_MalwareDetected;
  record.severity = eNotifySeverityCritical;
  record.taskId = eTASK_FAV;
  record.userName = u"DOMAIN\\ann";
  record.userOrigin = eInteractive;
  record.detectType = reporting::DetectType::Trojware;
  record.detectName = u"Trojan.Generic.Dropper";
  record.verdict = eDETECTED;
  // The row key ResultExact shows this danger value, and ResultDetectDanger shows the status set
  // below. The shipped templates agree, with Threat level: High and Precision: Exact.
  record.detectDanger = avengine::DetectDanger::High;
  record.detectStatus = avengine::DetectStatus::Sure;
  record.decisionReason = eDATABASE;
  record.objectType = eFile;
  record.objectName = u"tool.exe";
  record.objectPath = u"C:\\Users\\ann\\Downloads";
  // Hashes are shown as two upper-case hexadecimal digits per byte with leading zeros kept, so
  // 0x01, 0xab becomes 01AB.
  record.sha256 = Bytes({0x01, 0xab});
  record.md5 = Bytes({0xff});
  return record;
}

// Fixed templates: each row shows its key and value, each enumeration word is its key.
class EventDescriptionTest : public MemoryLocalization {
 protected:
  void SetUp() override {
    // UserInfo has a template of its own because it combines two values; the rows in the loop have
    // the single placeholder RowValue.
    Templates rows{{u"UserInfo", u"UserInfo={UserName}/{UserOrigin}"}};
    for (const char16_t* row : {u"EventType", u"Component", u"ResultDescription", u"ResultDetectType",
                                u"ResultDetectName", u"ResultDetectDanger", u"ResultExact", u"ObjectType",
                                u"ObjectPath", u"ObjectName", u"Reason", u"BasesRevision", u"HashSha256", u"HashMd5"})
      rows[row] = std::u16string(row) + u"={RowValue}";
    Section(u"report\\description_rows", rows);
    Words(u"report\\event_id", {u"eNotify_AV_MalwareDetected", u"eNotify_AV_ObjectProcessed"});
    Words(u"report\\user_origin", {u"eInteractive", u"eUndefined"});
    Words(u"report\\task_id", {u"eTASK_FAV"});
    // Only eDETECTED has a word, so a record with eCLEAN gives the failure test its missing key.
    Words(u"report\\verdict", {u"eDETECTED"});
    Words(u"report\\detect_type", {u"Trojware"});
    Words(u"report\\detect_status", {u"Sure"});
    Words(u"report\\detect_danger", {u"High"});
    Words(u"report\\object_type", {u"eFile"});
    Words(u"report\\decision_reason", {u"eDATABASE"});
  }

  void Words(const char16_t* section, std::initializer_list<const char16_t*> keys) {
    Templates words;
    for (const char16_t* key : keys) words[key] = key;
    Section(section, words);
  }

  std::u16string Describe(const yzo::anyptr& details) {
    // The output starts with old text, so a call that appends to it, or returns early without
    // clearing it, fails the comparison.
    text_t text = u"stale";
    GetEventDescription(text, *cache, details);
    return Text(text);
  }
  // The description fails at the look-up of key in section, which the table answers "not found".
  void ExpectMissing(const yzo::anyptr& details, std::u16string_view section, std::u16string_view key) {
    // Requests of earlier descriptions are dropped so that the last one recorded belongs to this
    // call.
    factory->ClearRequests();
    text_t text = u"stale";
    try {
      GetEventDescription(text, *cache, details);
      ADD_FAILURE() << "the description was made";
    } catch (const yzo::CheckResultFailedException& e) {
      EXPECT_EQ(e.GetResult(), yzo::eNotFound);
      // The line number carried by the exception is part of what is checked, so a change to the
      // reported value fails here.
      EXPECT_EQ(e.GetLine(), 44u);
    }
    // A failed description must leave the output empty, with neither the old text nor the rows
    // already built.
    EXPECT_EQ(Text(text), u"");
    const auto requests = factory->Requests();
    // Stops the helper before back() is called on an empty list, which would be undefined
    // behaviour.
    ASSERT_FALSE(requests.empty());
    // The exception ends the work at once, so the failing look-up has to be the last request. This
    // proves which key was missing, not just that something failed.
    EXPECT_EQ(requests.back().section, section);
    EXPECT_EQ(requests.back().key, key);
    EXPECT_EQ(requests.back().result, yzo::eNotFound);
  }

  std::u16string DescribeShort(const yzo::anyptr& details) {
    text_t text = u"stale";
    GetShortEventDescription(text, *cache, details);
    return Text(text);
  }
};

TEST_F(EventDescriptionTest, DescribesADetectionRowByRow) {
  EXPECT_EQ(Describe(MakeReportEvent(FullDetection())),
            u"EventType=eNotify_AV_MalwareDetected\r\n"
            u"UserInfo=DOMAIN\\ann/eInteractive\r\n"
            u"Component=eTASK_FAV\r\n"
            u"ResultDescription=eDETECTED\r\n"
            u"ResultDetectType=Trojware\r\n"
            u"ResultDetectName=Trojan.Generic.Dropper\r\n"
            u"ResultDetectDanger=Sure\r\n"
            u"ResultExact=High\r\n"
            u"ObjectType=eFile\r\n"
            u"ObjectPath=C:\\Users\\ann\\Downloads\r\n"
            u"ObjectName=tool.exe\r\n"
            u"Reason=eDATABASE\r\n"
            u"HashSha256=01AB\r\n"
            u"HashMd5=FF");
}

TEST_F(EventDescriptionTest, LeavesOutTheRowsOfEmptyValues) {
  DetectEventDetails record = FullDetection();
  record.userName.clear();
  // eUndefined has a word in the fixture. Without one the description would fail, because the
  // origin is looked up even when the name is empty.
  record.userOrigin = eUndefined;
  record.detectName.clear();
  record.sha256 = {};
  record.md5 = {};
  record.objectPath.clear();
  EXPECT_EQ(Describe(MakeReportEvent(record)),
            u"EventType=eNotify_AV_MalwareDetected\r\nComponent=eTASK_FAV\r\nResultDescription=eDETECTED\r\n"
            u"ResultDetectType=Trojware\r\nResultDetectDanger=Sure\r\nResultExact=High\r\nObjectType=eFile\r\n"
            u"ObjectName=tool.exe\r\nReason=eDATABASE");
}

TEST_F(EventDescriptionTest, AWordOrRowTemplateThatIsMissingFailsTheWholeDescription) {
  const yzo::anyptr event = MakeReportEvent(FullDetection());
  // HashMd5 is the last row of this detection, so the failure comes after the other rows are built
  // and shows that they are discarded.
  factory->RemoveKey(u"report\\description_rows", u"HashMd5");
  ExpectMissing(event, u"report\\description_rows", u"HashMd5");

  DetectEventDetails record = FullDetection();
  // Emptying the hash avoids the template just removed, so the next two cases reach their own
  // missing words.
  record.md5 = {};
  record.verdict = eCLEAN;  // no word in "report\verdict"
  ExpectMissing(MakeReportEvent(record), u"report\\verdict", u"eCLEAN");
  // The user's origin is worded even when there is no user to show.
  record.verdict = eDETECTED;
  record.userName.clear();
  record.userOrigin = eSystem;
  ExpectMissing(MakeReportEvent(record), u"report\\user_origin", u"eSystem");
}

// A record type that no builder handles. It also serves as the wrong type in the cast test.
struct OtherDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x7fbb7ca9;
  static constexpr const char* kTypeName = "OtherDetails";
  text_t text;
};

TEST_F(EventDescriptionTest, HoldersWithoutARecordOrWithoutABuilderGiveAnEmptyText) {
  EXPECT_EQ(Describe(yzo::anyptr()), u"");
  EXPECT_EQ(DescribeShort(yzo::anyptr()), u"");
  OtherDetails other;
  // The same event id as the full detection, yet the text stays empty: a known id is not enough
  // when the record type has no builder.
  other.eventId = eNotify_AV_MalwareDetected;
  EXPECT_EQ(Describe(MakeReportEvent(other)), u"");
  EXPECT_EQ(DescribeShort(MakeReportEvent(other)), u"");
}

// A holder as the host may lay it out: the descriptor of type R and no record.
template <class R>
yzo::anyptr DescriptorWithoutRecord() {
  static_assert(sizeof(yzo::anyptr) == 3 * sizeof(void*));
  yzo::anyptr holder;
  const yzo::SerObjDescriptor* descriptor = &ReportRecord<R>::descriptor;
  std::memcpy(reinterpret_cast<unsigned char*>(&holder) + sizeof(void*), &descriptor, sizeof(descriptor));
  return holder;
}

TEST_F(EventDescriptionTest, AHolderWithADescriptorButNoRecordGivesAnEmptyText) {
  // Every section that the firewall's builder opens before it reads the record.
  Words(u"report\\firewall_params", {});
  Words(u"report\\protocol", {});
  // Records read directly and records read through their cast.
  for (const yzo::anyptr& holder :
       {DescriptorWithoutRecord<FirewallEventDetails>(), DescriptorWithoutRecord<DetectEventDetails>(),
        DescriptorWithoutRecord<ApplicationDetectEventRecord<0xfbb4aff9>>()}) {
    // These two checks confirm the special state. Without a descriptor the loop would only repeat
    // the case of a default holder.
    ASSERT_NE(holder.descriptor(), nullptr);
    ASSERT_TRUE(holder.empty());
    EXPECT_EQ(Describe(holder), u"");
    EXPECT_EQ(DescribeShort(holder), u"");
  }
}

TEST_F(EventDescriptionTest, AFaultOfTheHostThatPassesFailsOnlyTheDescriptionsMadeDuringIt) {
  const yzo::anyptr event = MakeReportEvent(FullDetection());
  // Taken before a fault is set up, this is the text that must come back once each fault has
  // passed.
  const std::u16string full = Describe(event);

  // The first look-up in the row section fails with this code and the following ones succeed, so
  // the description after it shows that the failure was not remembered.
  factory->lookupFailures()[u"report\\description_rows"].FailNth(1, 0x80000041);
  text_t text;
  try {
    GetEventDescription(text, *cache, event);
    ADD_FAILURE();
  } catch (const yzo::CheckResultFailedException& e) {
    EXPECT_EQ(e.GetResult(), 0x80000041u);
  }
  EXPECT_EQ(Describe(event), full);

  // A section whose localizer could not be made, and then could.
  factory->failures()[u"report\\verdict"].FailNth(1, 0x80010102);
  // The previous cache has already described the event and could answer for the verdict section
  // without asking the factory. A new one has to create that localizer and so meets the fault.
  cache = std::make_shared<product::localization::MapLocalizerCache>(factory.get(), 8, "memory", "en");
  try {
    GetEventDescription(text, *cache, event);
    ADD_FAILURE();
  } catch (const yzo::CheckResultFailedException& e) {
    EXPECT_EQ(e.GetResult(), 0x80010102u);
  }
  // A failed creation must not be kept in the cache either: the same cache asks again and now gets
  // the localizer.
  EXPECT_EQ(Describe(event), full);
}

TEST_F(EventDescriptionTest, TheShortDescriptionOfAnEventWithoutCompactFormIsTheFullOne) {
  DetectEventDetails record = FullDetection();
  record.eventId = eNotify_AV_ObjectProcessed;
  const yzo::anyptr event = MakeReportEvent(record);
  const std::u16string full = Describe(event);
  // Confirms that the full text is a real description, since two empty texts would pass the
  // comparison below.
  EXPECT_EQ(full.substr(0, full.find(u'\r')), u"EventType=eNotify_AV_ObjectProcessed");
  EXPECT_EQ(DescribeShort(event), full);
}

TEST_F(EventDescriptionTest, ACastOfAnotherRecordTypeThrows) {
  const yzo::anyptr other = MakeReportEvent(OtherDetails{});
  // A null pointer stands for the empty holder created in the loop. The cast gives both list
  // elements one type, which the loop needs to deduce the list.
  for (const yzo::anyptr* holder : {&other, static_cast<const yzo::anyptr*>(nullptr)}) {
    const yzo::anyptr empty;
    try {
      yzo::anyptr_cast<DetectEventDetails>(holder ? *holder : empty);
      ADD_FAILURE();
    } catch (const yzo::InvalidArgumentException& e) {
      // The file label, line and message are compared literally, spelling included, so correcting
      // the wording at the throw breaks this test.
      EXPECT_EQ(e.GetResult(), yzo::eInvalidArgument);
      EXPECT_STREQ(e.GetFile(), "anyptr_helpers");
      EXPECT_EQ(e.GetLine(), 67u);
      EXPECT_EQ(Text(e.Message()), u"Containted serializable doesn`t match the requested one");
    }
  }
  // The same holder can be cast to its real type, so the throw above came from the type mismatch
  // and not from a damaged holder.
  EXPECT_EQ(Text(yzo::anyptr_cast<OtherDetails>(other).text), u"");
}

TEST(ReportRecordTest, HoldersCopyAndFreeRecordsThroughTheirDescriptor) {
  // Created outside the inner block so that it outlives the holders, which return their memory to
  // it when the block ends.
  auto allocator = refhost::Make<refhost::Allocator>();
  {
    DetectEventDetails record = FullDetection();
    // The long path makes the copy carry a text of some size; comparing it later shows that the
    // copied record has its full content.
    record.objectPath = text_t(std::u16string(100, u'p'));
    yzo::anyptr event = MakeReportEvent(record, allocator.get());
    EXPECT_EQ(event.type_id(), 0x3b04551du);
    EXPECT_EQ(event.descriptor()->size, sizeof(DetectEventDetails));
    EXPECT_STREQ(event.descriptor()->name, "DetectEventDetails");
    // One block holds the record, and the long path adds no second block to this allocator.
    EXPECT_EQ(allocator->LiveBlocks(), 1u);
    // Copying the holder copies the record into a block of its own instead of sharing the first,
    // so the count rises from 1 to 2.
    const yzo::anyptr copy = event;
    EXPECT_EQ(allocator->LiveBlocks(), 2u);
    EXPECT_EQ(Text(yzo::anyptr_cast<DetectEventDetails>(copy).objectPath), Text(record.objectPath));
    EXPECT_EQ(yzo::anyptr_cast<DetectEventDetails>(copy).eventId, eNotify_AV_MalwareDetected);
  }
  // Both holders are gone at this point, and each must have freed its own block exactly once.
  EXPECT_EQ(allocator->LiveBlocks(), 0u);
  // Makes the next allocation fail; MakeReportEvent has to throw rather than return an empty
  // holder.
  allocator->failures().FailNth(1);
  EXPECT_THROW(MakeReportEvent(FullDetection(), allocator.get()), std::bad_alloc);
}

// A task-like record whose builder gets the scan-settings text first.
struct SettingsTaskDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x12345678;
  static constexpr const char* kTypeName = "SettingsTaskDetails";
  text_t task;
  ScanSettings scanSettings{};
};
// Has no scanSettings member, which is the difference from the record above that
// DescribeWithSettings must cope with.
struct PlainTaskDetails : ReportEventDetails {
  static constexpr std::uint32_t kTypeId = 0x12345679;
  static constexpr const char* kTypeName = "PlainTaskDetails";
  text_t task;
};

template <class R>
void DescribeTask(text_t& out, ILocalizerCache&, const R& record, const text_t& settings) {
  out = record.task;
  out.append(u" [");
  out.append(settings);
  out.append(u"]");
}

// Words a single level, so the result tells whether the record's own settings arrived: high for
// those, other for default ones.
text_t LevelText(ILocalizerCache&, const ScanSettings& settings) {
  return settings.settingsLevel == reporting::SettingsLevel::High ? u"high" : u"other";
}

TEST_F(EventDescriptionTest, TaskEventsGetTheirScanSettingsTextBeforeTheirBuilderRuns) {
  SettingsTaskDetails scanning;
  scanning.task = u"scan";
  scanning.scanSettings.settingsLevel = reporting::SettingsLevel::High;
  text_t text;
  // The template arguments are the record type, the function that words the settings and the
  // builder that receives that text.
  DescribeWithSettings<SettingsTaskDetails, LevelText, DescribeTask<SettingsTaskDetails>>(text, *cache,
                                                                                          MakeReportEvent(scanning));
  EXPECT_EQ(Text(text), u"scan [high]");

  PlainTaskDetails plain;
  plain.task = u"update";
  DescribeWithSettings<PlainTaskDetails, EmptySettingsText, DescribeTask<PlainTaskDetails>>(text, *cache,
                                                                                            MakeReportEvent(plain));
  EXPECT_EQ(Text(text), u"update []");
  // The settings function also runs for a record without settings and gets ones whose level is not
  // High, hence other.
  DescribeWithSettings<PlainTaskDetails, LevelText, DescribeTask<PlainTaskDetails>>(text, *cache,
                                                                                    MakeReportEvent(plain));
  EXPECT_EQ(Text(text), u"update [other]");
}

// The shipped English folder words a detection as a user reads it.
class ShippedDescriptionTest : public ShippedLocalization {};

TEST_F(ShippedDescriptionTest, DescribesADetectionInEnglish) {
  DetectEventDetails record = FullDetection();
  text_t text;
  GetEventDescription(text, *cache, MakeReportEvent(record));
  const std::u16string description = Text(text);
  // The lines are searched for one by one, so their order is not checked here. MD5 has no line
  // break in its pattern because it is the last row.
  for (const char16_t* line :
       {u"Event type: Malicious object detected\r\n", u"User: DOMAIN\\ann (interactive user)\r\n",
        u"Component: File Threat Protection\r\n", u"Result: Detected\r\n", u"Type: Trojan program\r\n",
        u"Precision: Exact\r\n", u"Threat level: High\r\n", u"Object type: File\r\n",
        u"Reason: Anti-virus databases\r\n", u"MD5: FF"})
    EXPECT_NE(description.find(line), std::u16string::npos) << Utf8(line) << "\n" << Utf8(description);
  // The time of the databases is not set in the full detection, so its row must be absent until
  // basesTime gets a value below.
  EXPECT_EQ(description.find(u"Release date"), std::u16string::npos);

  record.basesTime = 1700000000;
  GetEventDescription(text, *cache, MakeReportEvent(record));
  // Only the heading is compared, which leaves the format of the date itself unchecked.
  EXPECT_NE(Text(text).find(u"Release date of the anti-virus databases: "), std::u16string::npos);
}

}  // namespace
