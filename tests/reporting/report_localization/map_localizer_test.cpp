/*
 * Checks the localizer that fills templates from a table, the cache that keeps one localizer per
 * section, and the resolver that hands a request's parameters to the template. A request goes from
 * the cache to the section's localizer, then to the table, unless the same request is remembered
 * as not found. The tests tell the two apart by result code and by counting table requests:
 * eNotFound comes from the table, eUnspecified from memory. Further cases cover the limits of that
 * memory, use from several threads, and the lookup of the localization folder.
 */
#include "reporting/report_localization/map_localizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/localization_fixture.h"
#include "yzo/exception.h"

namespace {

using namespace loctest;
using product::localization::ILocalizer;
using product::localization::MapLocalizer;
using product::localization::MapParamsResolver;
using product::localization::RequestFailureMemory;

class MapLocalizerTest : public MemoryLocalization {
 protected:
  void SetUp() override {
    Section(u"report\\common", {{u"Yes", u"yes"}, {u"Hello", u"Hello, {Name}!"}, {u"Plain", u"plain"}});
  }

  // Throws when the section cannot be made, because the cache reports failure by exception and not
  // by a null result.
  std::shared_ptr<ILocalizer> Get(const char16_t* section) {
    std::shared_ptr<ILocalizer> localizer;
    cache->Get(localizer, section);
    return localizer;
  }

  // The count grows over the whole test, so callers note it first and compare the difference.
  std::size_t TableRequests() const { return factory->Requests().size(); }
};

TEST_F(MapLocalizerTest, KeepsOneLocalizerPerExactSectionName) {
  // The two names differ only in case and hold different words, so a cache that ignored case would
  // return the wrong table and not just the wrong pointer.
  Section(u"REPORT\\common", {{u"Yes", u"YES"}});
  const auto first = Get(u"report\\common");
  EXPECT_EQ(Get(u"report\\common"), first);
  const auto other = Get(u"REPORT\\common");
  EXPECT_NE(other, first);
  // One factory call per name shows that the second Get above was answered from the cache.
  EXPECT_EQ(factory->failures()[u"report\\common"].Calls(), 1u);
  EXPECT_EQ(factory->failures()[u"REPORT\\common"].Calls(), 1u);

  text_t text;
  other->Localize(text, u"Yes");
  EXPECT_EQ(Text(text), u"YES");
}

TEST_F(MapLocalizerTest, ASectionThatCannotBeMadeThrowsAndIsAskedForAgain) {
  // Only the first call fails, so the Get after the exception can succeed. The call count of 2
  // shows that the failure itself was not cached.
  factory->failures()[u"report\\common"].FailNth(1, 0x80010102);
  const auto e = Thrown<yzo::CheckResultFailedException>([&] { Get(u"report\\common"); });
  EXPECT_EQ(e.GetResult(), 0x80010102u);
  EXPECT_STREQ(e.GetFile(), "map_localizer");
  EXPECT_EQ(e.GetLine(), 32u);

  EXPECT_NE(Get(u"report\\common"), nullptr);
  EXPECT_EQ(factory->failures()[u"report\\common"].Calls(), 2u);
  // A section that neither memory nor the folder holds fails the same way.
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { Get(u"report\\absent"); }).GetResult(), yzo::eNotFound);
}

TEST_F(MapLocalizerTest, AFactoryThatAnswersSuccessWithoutATableHasMadeNone) {
  // Success without a table must not be stored as a working localizer. It is turned into
  // eNoInterface and handled like any other failed creation.
  factory->AnswerNextWithoutTable(u"report\\common");
  const auto e = Thrown<yzo::CheckResultFailedException>([&] { Get(u"report\\common"); });
  EXPECT_EQ(e.GetResult(), yzo::eNoInterface);
  EXPECT_STREQ(e.GetFile(), "map_localizer");
  EXPECT_EQ(e.GetLine(), 32u);
  // Nothing was kept: the next Get asks the factory again.
  text_t text;
  Get(u"report\\common")->Localize(text, u"Yes");
  EXPECT_EQ(Text(text), u"yes");
  EXPECT_EQ(factory->failures()[u"report\\common"].Calls(), 2u);
}

TEST_F(MapLocalizerTest, ACacheWithoutFactoryFailsAtTheFirstGet) {
  // A null factory is accepted by the constructor, and the check happens in Get. The output
  // pointer stays null after the exception.
  product::localization::MapLocalizerCache noFactory(nullptr, 8, "", "");
  std::shared_ptr<ILocalizer> localizer;
  const auto e = Thrown<yzo::CheckFailedException>([&] { noFactory.Get(localizer, u"report\\common"); });
  EXPECT_STREQ(e.GetFile(), "map_localizer");
  EXPECT_EQ(e.GetLine(), 30u);
  EXPECT_EQ(localizer, nullptr);
}

TEST_F(MapLocalizerTest, FillsTemplatesWithTheRequestsParameters) {
  const auto localizer = Get(u"report\\common");
  text_t text = u"old";
  localizer->Localize(text, u"Hello", {{u"Name", u"Ann"}});
  EXPECT_EQ(Text(text), u"Hello, Ann!");
  localizer->Localize(text, u"Plain");
  EXPECT_EQ(Text(text), u"plain");
  // TryLocalize returns the result code where Localize throws; both replace the old text on
  // success.
  EXPECT_EQ(localizer->TryLocalize(u"Hello", {{u"Name", u"Bob"}}, text), yzo::eOk);
  EXPECT_EQ(Text(text), u"Hello, Bob!");
}

TEST_F(MapLocalizerTest, AParameterTheRequestLacksFailsTheRequestAndNoParametersOutliveTheirRequest) {
  const auto localizer = Get(u"report\\common");
  text_t text;
  localizer->Localize(text, u"Hello", {{u"Name", u"Ann"}});
  // The template asks for Name; this request carries none, and the last one's are gone.
  const auto e = Thrown<yzo::CheckResultFailedException>([&] { localizer->Localize(text, u"Hello"); });
  EXPECT_EQ(e.GetResult(), yzo::eNotFound);
  EXPECT_EQ(e.GetLine(), 44u);
  // Parameter names are compared exactly, so "name" does not satisfy {Name}. The result is
  // eNotFound and not eUnspecified because different parameters make this a new request, not the
  // one remembered just above.
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] {
              localizer->Localize(text, u"Hello", {{u"name", u"x"}});
            }).GetResult(),
            yzo::eNotFound);
}

TEST_F(MapLocalizerTest, RemembersAFailedRequestAndAnswersItWithoutTheTable) {
  const auto localizer = Get(u"report\\common");
  text_t text;
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { localizer->Localize(text, u"Missing"); }).GetResult(),
            yzo::eNotFound);
  const std::size_t asked = TableRequests();
  // The changed code shows that the answer now comes from memory, and the unchanged request count
  // confirms that the table was not asked.
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { localizer->Localize(text, u"Missing"); }).GetResult(),
            yzo::eUnspecified);
  EXPECT_EQ(TableRequests(), asked);

  // The output stays as the caller set it, on every attempt.
  text = u"default";
  EXPECT_EQ(localizer->TryLocalize(u"Missing", text), yzo::eUnspecified);
  EXPECT_EQ(Text(text), u"default");

  // The same key with other parameters is another request.
  EXPECT_EQ(localizer->TryLocalize(u"Missing", {{u"A", u"1"}}, text), yzo::eNotFound);
  EXPECT_EQ(TableRequests(), asked + 1);
  EXPECT_EQ(Text(text), u"default");
  // A remembered failure stays remembered when the template appears later.
  factory->SetTemplate(u"report\\common", u"Missing", u"here");
  EXPECT_EQ(localizer->TryLocalize(u"Missing", text), yzo::eUnspecified);
  // The value 2 has not been asked for before, so this request reaches the table and finds the new
  // template, while the one without parameters stays refused.
  EXPECT_EQ(localizer->TryLocalize(u"Missing", {{u"A", u"2"}}, text), yzo::eOk);
  EXPECT_EQ(Text(text), u"here");
}

TEST_F(MapLocalizerTest, OnlyNotFoundIsRememberedAndAFailingTableIsAskedAgain) {
  const auto localizer = Get(u"report\\common");
  // The cast reaches RememberedFailures on the concrete class.
  auto* map = dynamic_cast<MapLocalizer*>(localizer.get());
  ASSERT_NE(map, nullptr);
  text_t text;
  // A fault that passes: the next request is answered.
  factory->lookupFailures()[u"report\\common"].FailNth(1, 0x80000041);
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] { localizer->Localize(text, u"Yes"); }).GetResult(),
            0x80000041u);
  localizer->Localize(text, u"Yes");
  EXPECT_EQ(Text(text), u"yes");

  // A failing service: every request goes to the table until it recovers.
  factory->lookupFailures()[u"report\\common"].FailAll(0x80010102);
  const std::size_t asked = TableRequests();
  // Three equal requests reach the table three times. If this error were remembered, the later
  // ones would return eUnspecified and the count would grow by one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(localizer->TryLocalize(u"Hello", {{u"Name", u"Ann"}}, text), 0x80010102u);
  EXPECT_EQ(TableRequests(), asked + 3);
  factory->lookupFailures()[u"report\\common"].Stop();
  EXPECT_EQ(localizer->TryLocalize(u"Hello", {{u"Name", u"Ann"}}, text), yzo::eOk);
  EXPECT_EQ(Text(text), u"Hello, Ann!");
  EXPECT_EQ(map->RememberedFailures(), 0u);

  // A template that cannot be expanded is not "not found" either.
  factory->SetTemplate(u"report\\common", u"Broken", u"{Name");
  EXPECT_EQ(localizer->TryLocalize(u"Broken", {{u"Name", u"Ann"}}, text), yzo::eInvalidArgument);
  EXPECT_EQ(localizer->TryLocalize(u"Broken", {{u"Name", u"Ann"}}, text), yzo::eInvalidArgument);
  EXPECT_EQ(map->RememberedFailures(), 0u);
}

TEST_F(MapLocalizerTest, RequestsWhosePartsRunTogetherAreStillTwoRequests) {
  Section(u"report\\description_rows", {{u"UserInfo", u"{UserName}/{UserOrigin}"}});
  // Joined without boundaries, names and values of both lists read
  // UserNameaUserOriginbUserOriginc. A hash over the bare characters could not tell them apart,
  // and one failure would then block the other request.
  const LocalizationParams first{{u"UserName", u"a"}, {u"UserOrigin", u"bUserOriginc"}};
  const LocalizationParams second{{u"UserName", u"aUserOriginb"}, {u"UserOrigin", u"c"}};
  EXPECT_NE(product::localization::LocalizationRequestHash(u"UserInfo", first),
            product::localization::LocalizationRequestHash(u"UserInfo", second));
  // The same problem between key and parameter name: "ab" alone against "a" followed by "b" and an
  // empty value.
  EXPECT_NE(product::localization::LocalizationRequestHash(u"ab", {}),
            product::localization::LocalizationRequestHash(u"a", {{u"b", u""}}));

  const auto localizer = Get(u"report\\description_rows");
  // The template is missing only while the first request runs, so that one is remembered as a
  // failure. With the template back, the second must succeed; mistaken for the first, it would get
  // eUnspecified.
  factory->RemoveKey(u"report\\description_rows", u"UserInfo");
  text_t text;
  EXPECT_EQ(localizer->TryLocalize(u"UserInfo", first, text), yzo::eNotFound);
  factory->SetTemplate(u"report\\description_rows", u"UserInfo", u"{UserName}/{UserOrigin}");
  EXPECT_EQ(localizer->TryLocalize(u"UserInfo", second, text), yzo::eOk);
  EXPECT_EQ(Text(text), u"aUserOriginb/c");
}

TEST_F(MapLocalizerTest, TheFailureMemoryForgetsItsOldestRequestsFirst) {
  const auto localizer = Get(u"report\\common");
  auto* map = dynamic_cast<MapLocalizer*>(localizer.get());
  ASSERT_NE(map, nullptr);
  text_t text;
  const auto request = [&](std::size_t i) {
    // Each index gives a different one-character value, so the requests are distinct but equally
    // long.
    return localizer->TryLocalize(u"Missing", {{u"File", text_t(std::u16string(1, char16_t(0x4e00 + i)))}}, text);
  };
  // One request more than the memory holds: the last one pushes out request 0, and the number
  // remembered stays at the maximum.
  const std::size_t count = RequestFailureMemory::kMaxRequests + 1;
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(request(i), yzo::eNotFound) << i;
  EXPECT_EQ(map->RememberedFailures(), RequestFailureMemory::kMaxRequests);
  EXPECT_EQ(request(count - 1), yzo::eUnspecified);  // the newest is still known
  EXPECT_EQ(request(0), yzo::eNotFound);             // the oldest was forgotten and is asked again
}

TEST_F(MapLocalizerTest, TheFailureMemoryKeepsToItsTextBudget) {
  const auto localizer = Get(u"report\\common");
  auto* map = dynamic_cast<MapLocalizer*>(localizer.get());
  text_t text;
  // The value alone uses up the whole budget, so together with its key and name it cannot fit. The
  // request still gets its normal answer but is not remembered.
  const text_t huge(std::u16string(RequestFailureMemory::kMaxUnits, u'p'));
  EXPECT_EQ(localizer->TryLocalize(u"Missing", {{u"Path", huge}}, text), yzo::eNotFound);
  EXPECT_EQ(map->RememberedFailures(), 0u);
  // Either request fits alone, but two halves plus their keys and names exceed the budget. The
  // second therefore displaces the first, leaving one, and the last check shows that it is the
  // newer one.
  const text_t half(std::u16string(RequestFailureMemory::kMaxUnits / 2, u'p'));
  EXPECT_EQ(localizer->TryLocalize(u"Missing", {{u"Path", half}}, text), yzo::eNotFound);
  EXPECT_EQ(localizer->TryLocalize(u"Missing", {{u"Other", half}}, text), yzo::eNotFound);
  EXPECT_EQ(map->RememberedFailures(), 1u);
  EXPECT_EQ(localizer->TryLocalize(u"Missing", {{u"Other", half}}, text), yzo::eUnspecified);
}

TEST_F(MapLocalizerTest, RequestsOnOneSectionFromManyThreadsEachSeeTheirOwnParameters) {
  const auto localizer = Get(u"report\\common");
  // The threads make 4 x 300 = 1200 requests, and this test does not look at the recorded ones.
  factory->RecordRequests(false);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counters need no lock, and they are read after
  // all threads have been joined.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes it while earlier threads are already
    // running.
    threads.emplace_back([&, t] {
      const text_t name(std::u16string(1, char16_t(u'0' + t)));
      const std::u16string expected = u"Hello, " + std::u16string(name.view()) + u"!";
      for (int i = 0; i < 300; ++i) {
        text_t text;
        localizer->Localize(text, u"Hello", {{u"Name", name}});
        if (Text(text) != expected) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(MapParamsResolverTest, AnswersOnlyItsOwnInterfaceAndHoldsTheModuleLock) {
  // The count is compared with this starting value and not with zero, since other objects may hold
  // the module at the time.
  const std::uint32_t locks = g_moduleLockCount.load();
  {
    auto resolver = yzo::MakeSimpleObject<MapParamsResolver>();
    EXPECT_EQ(g_moduleLockCount.load(), locks + 1);
    // Id 0 and the resolver's own id must both lead to the same interface pointer.
    for (const yzo::iid_t iid : {yzo::iid_t(0), localization_manager::IParamResolver::iid}) {
      void* out = nullptr;
      ASSERT_EQ(resolver->QueryInterface(iid, &out), yzo::eOk);
      EXPECT_EQ(out, static_cast<localization_manager::IParamResolver*>(resolver.get()));
      // Gives back the reference that the successful QueryInterface added. Without it the object
      // would outlive the block and the final lock count would be too high.
      resolver->Release();
    }
    void* out = nullptr;
    EXPECT_EQ(resolver->QueryInterface(ILocalizationTable::iid, &out), yzo::eNoInterface);

    text_t value = u"unchanged";
    EXPECT_EQ(resolver->Resolve(u"Name", value), yzo::eNotFound);
    const LocalizationParams params{{u"Name", u"Ann"}};
    // Exchange returns the parameters that were set before, and null here shows that a new
    // resolver has none.
    EXPECT_EQ(resolver->Exchange(&params), nullptr);
    EXPECT_EQ(resolver->Resolve(u"name", value), yzo::eNotFound);
    // A failed Resolve leaves the output alone, so a caller's default text survives.
    EXPECT_EQ(Text(value), u"unchanged");
    EXPECT_EQ(resolver->Resolve(u"Name", value), yzo::eOk);
    EXPECT_EQ(Text(value), u"Ann");
  }
  EXPECT_EQ(g_moduleLockCount.load(), locks);
}

// Each test gets its own host, so changed variables and injected failures do not carry over.
class LocalizationDescriptorTest : public ::testing::Test {
 protected:
  refhost::Host host;
};

TEST_F(LocalizationDescriptorTest, DescribesTheFolderThatTheVariableNames) {
  const LocalizationDescriptor descriptor = GetLocalizationDescriptor(&host.environment(), &host.localizationSource());
  EXPECT_EQ(descriptor.kind, 8u);
  // The first text is the full path of the language folder and the second is the bare folder name.
  // The source was asked for that one name.
  EXPECT_EQ(std::string(descriptor.first.view()), (refhost::Host::DefaultLocalizationRoot() / "en").string());
  EXPECT_EQ(std::string(descriptor.second.view()), "en");
  EXPECT_EQ(host.localizationSource().Folders(), std::vector<std::string>{"en"});
}

TEST_F(LocalizationDescriptorTest, FailsForMissingServicesAnUndefinedVariableAndAFailingSource) {
  auto e =
      Thrown<yzo::InvalidArgumentException>([&] { GetLocalizationDescriptor(nullptr, &host.localizationSource()); });
  EXPECT_EQ(e.GetResult(), yzo::eInvalidArgument);
  EXPECT_STREQ(e.GetFile(), "localization_helpers");
  EXPECT_EQ(e.GetLine(), 22u);
  // The environment is checked before the source, and the differing source positions tell which
  // argument was refused.
  e = Thrown<yzo::InvalidArgumentException>([&] { GetLocalizationDescriptor(&host.environment(), nullptr); });
  EXPECT_EQ(e.GetLine(), 23u);

  host.localizationSource().failures().FailAll(0x80010102);
  const auto failed = Thrown<yzo::CheckResultFailedException>(
      [&] { GetLocalizationDescriptor(&host.environment(), &host.localizationSource()); });
  EXPECT_EQ(failed.GetResult(), 0x80010102u);
  EXPECT_STREQ(failed.GetFile(), "localization_helpers");
  EXPECT_EQ(failed.GetLine(), 27u);
  // The injected failure has to end here, or the next case would report 0x80010102 instead of the
  // missing folder.
  host.localizationSource().failures().Stop();

  host.environment().Set(u"Localization", u"missing-language");
  EXPECT_EQ(Thrown<yzo::CheckResultFailedException>([&] {
              GetLocalizationDescriptor(&host.environment(), &host.localizationSource());
            }).GetResult(),
            yzo::eNotFound);
  // An undefined variable is a different failure from a folder that does not exist: it raises
  // CheckFailedException, which is why no result code is compared.
  host.environment().Remove(u"Localization");
  Thrown<yzo::CheckFailedException>(
      [&] { GetLocalizationDescriptor(&host.environment(), &host.localizationSource()); });
}

}  // namespace
