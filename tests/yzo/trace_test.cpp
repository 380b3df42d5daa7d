/*
 * Drives the trace macro, the stream behind it and the begin/end scope against a tracer that keeps
 * the lines it receives. A write begins a record at the tracer, formats into the record's buffer,
 * asks for a larger one when the text does not fit, and submits the buffer once. The tests compare
 * the UTF-8 text that arrives and the tracer's counters for begin calls, enlarge requests and open
 * records. A record left open would mean a buffer that was never handed back, which is why the
 * failure cases check that counter too.
 */
#include "yzo/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "host/framework/tracer.h"

namespace {

using refhost::Tracer;
using yzo::detail::TraceStream;

class TraceTest : public ::testing::Test {
 protected:
  refhost::Ref<Tracer> m_tracer = refhost::Make<Tracer>();

  std::string OnlyLine() const {
    const auto lines = m_tracer->Texts();
    // An expectation rather than an assertion, because a fatal assertion cannot be used in a
    // function that returns a value. With no line the answer is an empty string, so the caller's
    // comparison fails instead of reading past the end.
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? std::string() : lines.front();
  }
};

TEST_F(TraceTest, LineArrivesWithItsLevelInOneSubmit) {
  YZO_TRACE(m_tracer.get(), yzo::eTraceWarning) << "regmon\t"
                                                << "count = " << 42u;
  const auto lines = m_tracer->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 500u);
  EXPECT_EQ(lines[0].text, "regmon\tcount = 42");
  EXPECT_EQ(m_tracer->BeginCalls(), 1u);
  // The record is already closed here: the macro's line is submitted by the end of its own
  // statement, without a further call.
  EXPECT_EQ(m_tracer->OpenRecords(), 0u);
}

TEST_F(TraceTest, DisabledLevelCostsOneCallAndEvaluatesNothing) {
  m_tracer->EnableLevel(yzo::eTraceDebug, false);
  int evaluated = 0;
  auto expensive = [&] {
    ++evaluated;
    return 1;
  };
  // The call sits in the operand chain, and the macro skips the whole chain when the tracer
  // refuses the level. Arguments with side effects therefore run only for an enabled level.
  YZO_TRACE(m_tracer.get(), yzo::eTraceDebug) << "value " << expensive();
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(m_tracer->BeginCalls(), 1u);
  EXPECT_TRUE(m_tracer->Lines().empty());
}

TEST_F(TraceTest, NullTracerWritesNothing) {
  yzo::ITracer* none = nullptr;
  int evaluated = 0;
  YZO_TRACE(none, yzo::eTraceError) << ++evaluated;
  yzo::detail::TraceScope<700> scope(none, u"scope");
  EXPECT_EQ(evaluated, 0);
}

TEST_F(TraceTest, AcceptsAHolderWithGet) {
  YZO_TRACE(m_tracer, yzo::eTraceInfo) << "held";
  EXPECT_EQ(OnlyLine(), "held");
}

TEST_F(TraceTest, ValuesAreFormattedAsDocumented) {
  struct Case {
    void (*write)(TraceStream&);
    const char* expected;
  };
  // Each row writes one line. A radix stays in force for later fields, so after radix(16) both 255
  // and -1 come out in hex, the latter as the 32-bit ffffffff. A width is used up by one field:
  // width(4) pads 7 to three spaces and the digit, and the bar after it follows unpadded. Internal
  // alignment puts the fill between sign and digits, so -42 in width 5 with '0' gives -0042.
  const Case cases[] = {
      {[](TraceStream& s) { s << -5 << ' ' << 7ull << ' ' << static_cast<std::uint8_t>(200); }, "-5 7 200"},
      {[](TraceStream& s) { s << true << '/' << false; }, "true/false"},
      {[](TraceStream& s) { s << static_cast<const char*>(nullptr); }, "(null)"},
      {[](TraceStream& s) { s << yzo::trace::hex32(0x1f); }, "0x0000001f"},
      {[](TraceStream& s) { s << yzo::trace::result(0x8000004c); }, "0x8000004c (Not found)"},
      {[](TraceStream& s) { s << yzo::trace::result(0x80070005); }, "0x80070005 (Unknown result code)"},
      {[](TraceStream& s) { s << yzo::trace::iid(0x6ef3329b); }, "iid:6ef3329b"},
      {[](TraceStream& s) { s << yzo::trace::iid(0x2a); }, "iid:0000002a"},
      {[](TraceStream& s) { s << yzo::trace::hex(0x1234abcdef0ull); }, "1234abcdef0"},
      {[](TraceStream& s) { s << reinterpret_cast<const void*>(0xbeef0); }, "0xbeef0"},
      {[](TraceStream& s) { s << yzo::trace::radix(16) << 255 << ' ' << -1; }, "ff ffffffff"},
      {[](TraceStream& s) { s << yzo::trace::radix(16) << yzo::trace::showbase() << 255u; }, "0xff"},
      {[](TraceStream& s) { s << yzo::trace::radix(8) << yzo::trace::showbase() << 8u; }, "010"},
      {[](TraceStream& s) {
         // Base and prefix flags set by hand and a direct WriteUInt64 give ff without a prefix,
         // whereas the radix(16) and showbase row above gives 0xff for the same number.
         s.SetBaseFlag(TraceStream::kHex);
         s.SetFlags(s.Flags() | TraceStream::kShowBase);
         s.WriteUInt64(255);
       },
       "ff"},
      {[](TraceStream& s) { s << yzo::trace::width(5) << yzo::trace::fill('0') << yzo::trace::internal << -42; },
       "-0042"},
      {[](TraceStream& s) { s << yzo::trace::width(4) << 7 << '|'; }, "   7|"},
      {[](TraceStream& s) {
         s << std::u16string(u"\u00e9t\u00e9") << yzo::types::basic_string_t<char16_t>(u" is fine");
       },
       "\xc3\xa9t\xc3\xa9 is fine"},
      {[](TraceStream& s) { s << yzo::types::basic_string_t<char>("narrow") << std::string_view("|view"); },
       "narrow|view"},
      {[](TraceStream& s) { s << yzo::detail::HexArg(0x1fu, 8, U'0'); }, "0000001f"},
      {[](TraceStream& s) { s << yzo::eTraceError; }, "300"},
  };
  for (const auto& c : cases) {
    m_tracer->Clear();
    // The line is true while it has a record to write to. Submit in the step expression closes
    // that record and ends the loop, so the body runs once; had the tracer refused the level, it
    // would not run at all.
    for (yzo::detail::TraceLine line(m_tracer.get(), yzo::eTraceInfo); line; line.Submit()) c.write(line.Stream());
    EXPECT_EQ(OnlyLine(), c.expected);
  }
}

TEST_F(TraceTest, WidthAppliesToOneFieldOnly) {
  // "abc" is padded on the right with seven spaces to fill ten columns, and "def" is written at
  // its natural length.
  YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << yzo::trace::width(10) << yzo::trace::left << "abc"
                                             << "def";
  EXPECT_EQ(OnlyLine(), "abc       def");
}

TEST_F(TraceTest, Utf16IsWrittenAsUtf8) {
  // U+1F600 is a surrogate pair in UTF-16 and four bytes in UTF-8; an unpaired surrogate cannot be
  // carried by UTF-8 and becomes '?', while the character after it stays.
  const char16_t text[] = {u'a', 0xD83D, 0xDE00, u'b', 0xD800, u'c', 0xDC00, 0};
  YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << text;
  EXPECT_EQ(OnlyLine(),
            "a\xf0\x9f\x98\x80"
            "b?c?");
}

TEST_F(TraceTest, LongLineGrowsByDoublingAndArrivesWhole) {
  const std::string piece(100, 'x');
  {
    YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << piece << piece << piece << piece << piece << piece << piece << piece
                                               << piece << piece << piece << piece << piece << piece << piece;
  }
  // The fifteen pieces make 1500 characters. They pass the first enlarged size of 1024 and fit the
  // second of 2048, so there are two requests and not one for each piece that follows.
  EXPECT_EQ(m_tracer->EnlargeRequests(), (std::vector<std::uint32_t>{1024, 2048}));
  EXPECT_EQ(OnlyLine(), std::string(1500, 'x'));
  EXPECT_EQ(m_tracer->OpenRecords(), 0u);
}

TEST_F(TraceTest, OneFieldLargerThanDoubleGetsExactlyItsSize) {
  YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << std::string(3000, 'y');
  // When doubling would still be too small, the request is for the needed size itself: one request
  // for 3000, without steps through 1024 and 2048.
  EXPECT_EQ(m_tracer->EnlargeRequests(), (std::vector<std::uint32_t>{3000}));
  EXPECT_EQ(OnlyLine().size(), 3000u);
}

TEST_F(TraceTest, FailedEnlargeCutsTheLineAndStillHandsTheBufferBack) {
  // The 500 characters fit the first buffer, the next 100 do not, and the request for more room
  // fails. The field that did not fit is dropped whole, and "tail" is dropped as well although it
  // is short, so a cut line has no gap in its middle. One request shows that the stream does not
  // ask again after a failure.
  m_tracer->failures().FailAll();
  YZO_TRACE(m_tracer.get(), yzo::eTraceInfo) << std::string(500, 'a') << std::string(100, 'b') << "tail";
  EXPECT_EQ(OnlyLine(), std::string(500, 'a'));
  EXPECT_EQ(m_tracer->EnlargeRequests().size(), 1u);
  EXPECT_EQ(m_tracer->OpenRecords(), 0u);
}

TEST_F(TraceTest, StreamSubmitsOnceAndDropsLaterWrites) {
  // The stream works on this record through the pointer Begin returns, so the record is declared
  // first and outlives it.
  yzo::detail::TraceRecord record;
  TraceStream stream(yzo::detail::TraceRecord::Begin(&record, m_tracer.get(), yzo::eTraceInfo));
  stream << "once";
  stream.Submit();
  stream << "later";
  stream.Submit();
  // The second Submit must add neither a line nor a stray submit, because the buffer went back to
  // the tracer with the first.
  EXPECT_EQ(OnlyLine(), "once");
  EXPECT_EQ(m_tracer->ForeignSubmits(), 0u);
}

TEST_F(TraceTest, UnsubmittedStreamHandsItsBufferBackWhenDestroyed) {
  {
    yzo::detail::TraceRecord record;
    TraceStream stream(yzo::detail::TraceRecord::Begin(&record, m_tracer.get(), yzo::eTraceInfo));
    stream << "abandoned";
  }
  EXPECT_EQ(m_tracer->OpenRecords(), 0u);
  // The destructor submits what was written so far, so the text of an abandoned line arrives
  // instead of being lost.
  EXPECT_EQ(OnlyLine(), "abandoned");
}

TEST_F(TraceTest, BeginAnswersNullWhenNothingIsToBeWritten) {
  yzo::detail::TraceRecord record;
  EXPECT_EQ(yzo::detail::TraceRecord::Begin(&record, nullptr, yzo::eTraceInfo), nullptr);
  m_tracer->EnableLevel(yzo::eTraceInfo, false);
  EXPECT_EQ(yzo::detail::TraceRecord::Begin(&record, m_tracer.get(), yzo::eTraceInfo), nullptr);
  // A refused Begin leaves no buffer in the record, so there is nothing to hand back.
  EXPECT_EQ(record.buffer, nullptr);
}

TEST_F(TraceTest, CheckSiteNamesEveryPartAndNullTexts) {
  // The parts print as name:line(expression),(text) followed by " failed: ". The null fourth part
  // prints as (null) inside its own parentheses, which gives the doubled pair in the expected
  // line.
  YZO_TRACE(m_tracer.get(), yzo::eTraceError)
      << yzo::detail::CheckSite{"env_helpers", 21, "service->Expand(text)", nullptr}
      << "result = " << yzo::trace::hex32(0x80000046);
  EXPECT_EQ(OnlyLine(), "env_helpers:21(service->Expand(text)),((null)) failed: result = 0x80000046");
}

TEST_F(TraceTest, ScopeWritesBeginAndEndAndGivesItsReferenceBack) {
  const std::uint32_t before = m_tracer->RefCount();
  {
    yzo::detail::TraceScope<700> scope(m_tracer.get(), u"[ns::Impl::Method]");
    // The scope holds a reference of its own, since it writes to the tracer again when it is
    // destroyed.
    EXPECT_EQ(m_tracer->RefCount(), before + 1);
  }
  EXPECT_EQ(m_tracer->RefCount(), before);
  const auto lines = m_tracer->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "[ns::Impl::Method] begin");
  EXPECT_EQ(lines[1].text, "[ns::Impl::Method] end");
  EXPECT_EQ(lines[0].level, 700u);
}

TEST_F(TraceTest, ScopeOfADisabledLevelAsksTwiceAndWritesNothing) {
  m_tracer->EnableLevel(yzo::eTraceDebug, false);
  { yzo::detail::TraceScope<800> scope(m_tracer.get(), "narrow name"); }
  // The begin line and the end line each ask the tracer on their own, so a level switched during a
  // scope affects just the lines that follow.
  EXPECT_EQ(m_tracer->BeginCalls(), 2u);
  EXPECT_TRUE(m_tracer->Lines().empty());
}

TEST_F(TraceTest, ScopeNameOutsideTheBasicPlaneIsFourUtf8Bytes) {
  { yzo::detail::TraceScope<800> scope(m_tracer, std::u16string(u"x\U0001F600")); }
  EXPECT_EQ(m_tracer->Texts().front(), "x\xf0\x9f\x98\x80 begin");
}

}  // namespace
