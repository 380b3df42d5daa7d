/*
 * Pins down how exceptions are built, copied and worded, how a boundary turns the one in flight
 * into a result code, and how the check macros throw. The boundary tests throw inside a body, let
 * the conversion run within the catch handler, then compare the returned code with the lines a
 * recording tracer collected. The check tests catch the exception directly and read its file,
 * line, code and message. Expected texts are compared character by character, so separators and
 * trailing spaces are part of what is tested.
 */
#include "yzo/exception.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/framework/service_locator.h"
#include "host/framework/tracer.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/windows_error.h"

namespace {

// The same text that ConstructorFailureLineOfAFactory expects as the file of a YZO_CHECK_RESULT,
// which is given no file of its own.
constexpr char kSource[] = "exception_test";

using yzo::message_t;

// Makes UTF-16 text comparable with plain literals. A code unit from 0x80 up becomes '?', so tests
// that care about such characters compare the wide message instead.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::string Description(const yzo::Exception& e) {
  message_t text;
  e.GetDescription(text);
  return Narrow(text.view());
}

std::string Display(const yzo::Exception& e) { return Narrow(e.GetDisplayText().view()); }

class BoundaryTest : public ::testing::Test {
 protected:
  // Runs body inside a catch-all and converts what it throws, traced at level 300.
  template <class F>
  yzo::result_t Convert(F body, const char* context = "ctx:") {
    try {
      body();
    } catch (...) {
      return yzo::ExceptionToResultWithTracer(m_tracer.get(), context);
    }
    // Reached only when body returns normally, so a test that expects a failure code also notices
    // a body that did not throw.
    return yzo::eOk;
  }

  // GoogleTest builds a new fixture for each test, so lines do not carry over between tests.
  // Within one test they pile up until Clear.
  refhost::Ref<refhost::Tracer> m_tracer = refhost::Make<refhost::Tracer>();
};

TEST(ExceptionTest, DescriptionsAndDisplayTexts) {
  // A message goes in front of the code with a colon, and without one the text starts at the code.
  // RuntimeError shows its message alone, with no code.
  EXPECT_EQ(Description(yzo::ResultCodeException(0x8000004c)), "0x8000004c (Not found)");
  EXPECT_EQ(Description(yzo::ResultCodeException(0x80000047, u"lookup")), "lookup: 0x80000047 (Unknown result code)");
  EXPECT_EQ(Description(yzo::RuntimeError("f.cpp", 1, "plain")), "plain");

  // The interface id is added after the code in hex, and the site objclient(113) comes from the
  // class, since the constructor is given none.
  const yzo::GetInterfaceException noTracer(yzo::ITracer::iid, yzo::eNoInterface);
  EXPECT_EQ(Description(noTracer), "0x80000001 (Interface not supported): iid:6ef3329b");
  EXPECT_EQ(Display(noTracer),
            "GetInterfaceException - 0x80000001 (Interface not supported): iid:6ef3329b. At objclient(113) ");

  EXPECT_EQ(Display(yzo::CheckResultFailedException("env_helpers", 21, yzo::eInvalidArgument)),
            "CheckResultFailedException - 0x80000046 (Invalid argument). At env_helpers(21) ");
  // With no site set the file part is empty and the line is 0, which gives "At (0) " with its
  // trailing space.
  EXPECT_EQ(Display(yzo::ResultCodeException(yzo::eNotFound)), "ResultCodeException - 0x8000004c (Not found). At (0) ");
}

TEST(ExceptionTest, ClassNames) {
  const yzo::datetime::TimeSystemError timeError(u"Invalid utc timestamp for windows platform");
  struct Case {
    // Binds to the temporaries in the table below. Braced aggregate initialisation keeps them
    // alive as long as the array, which would stop being true if Case got a constructor.
    const std::exception& e;
    const char* what;
  };
  // WindowsErrorException answers with the name ResultCodeException, so what() cannot tell these
  // two apart. Code that needs the difference has to catch by type or use dynamic_cast.
  const Case cases[] = {
      {yzo::ResultCodeException(1), "ResultCodeException"},
      {yzo::CheckResultFailedException("f", 1, 1), "CheckResultFailedException"},
      {yzo::GetInterfaceException(1, 1), "GetInterfaceException"},
      {yzo::InvalidArgumentException(), "InvalidArgumentException"},
      {yzo::InvalidResultException("f", 1, 1), "InvalidResultException"},
      {timeError, "TimeSystemError"},
      {windows_helpers::WindowsErrorException(5, "call"), "ResultCodeException"},
      {yzo::CheckFailedException("f", 1), "CheckFailedException"},
      {yzo::RuntimeError("f", 1, ""), "RuntimeError"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.e.what(), c.what);

  EXPECT_STREQ(yzo::InvalidArgumentException("f", 2, u"bad").what(), "InvalidArgumentException");
  EXPECT_EQ(yzo::InvalidArgumentException("f", 2, u"bad").GetResult(), yzo::eInvalidArgument);
  // The default constructor leaves the result at 0, unlike the form with a site and text.
  // BuildersSetThePieces starts from such an object and fills in the code later.
  EXPECT_EQ(yzo::InvalidArgumentException().GetResult(), 0u);
  // The site is fixed by the class, as the constructor takes only a text.
  EXPECT_STREQ(timeError.GetFile(), "datetime");
  EXPECT_EQ(timeError.GetLine(), 388u);
}

TEST(ExceptionTest, GenericExceptionComposesItsText) {
  EXPECT_STREQ(GenericException("boom", "file.cpp", 12).what(), "Exception occurred at file.cpp(12): boom");
  // An empty text drops the colon as well, so the string ends at the closing bracket.
  EXPECT_STREQ(GenericException("", "file.cpp", 12).what(), "Exception occurred at file.cpp(12)");
}

TEST(ExceptionTest, ThrowAndCloneKeepTheConcreteClass) {
  // 0xc0000022 is the NTSTATUS for access denied. The object keeps it as the system code next to
  // the framework result it maps to.
  windows_helpers::WindowsErrorException original(0xc0000022, "NtOpenFile");
  yzo::detail::SetThrowSite(original, yzo::detail::ThrowInfoRef{"file.cpp", 7});
  // Throw and Clone are called through the base, so the concrete class survives only if they
  // dispatch to it. A plain throw of the base reference would slice off the system code.
  const yzo::Exception& base = original;
  try {
    base.Throw();
  } catch (const windows_helpers::WindowsErrorException& e) {
    EXPECT_EQ(e.GetSystemCode(), 0xc0000022u);
    EXPECT_EQ(e.GetResult(), yzo::eAccessDenied);
    EXPECT_EQ(e.GetLine(), 7u);
  }
  // The caller owns the clone, so it goes straight into a unique_ptr.
  const std::unique_ptr<yzo::Exception> clone(base.Clone());
  auto* typed = dynamic_cast<windows_helpers::WindowsErrorException*>(clone.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetSystemCode(), 0xc0000022u);
  // The display text includes the site, so this also shows that file.cpp(7) was copied.
  EXPECT_EQ(Display(*typed), Display(original));

  // The date-time error has no Throw of its own: it is re-thrown as a SystemException.
  const yzo::datetime::TimeSystemError timeError(u"t");
  // EXPECT_THROW accepts classes derived from the one named too. The inner handler therefore
  // catches TimeSystemError first, and only an exception that is not one gets through to the outer
  // check.
  EXPECT_THROW(
      {
        try {
          timeError.Throw();
        } catch (const yzo::datetime::TimeSystemError&) {
          FAIL() << "re-thrown as its own class";
        }
      },
      yzo::SystemException);
}

TEST(ExceptionTest, CopiesCloneTheNestedException) {
  auto outer = std::make_unique<yzo::RuntimeError>("outer.cpp", 1, u"outer");
  outer->SetNested(yzo::CheckFailedException("inner.cpp", 2) << "x > 0");
  const yzo::RuntimeError copy(*outer);
  // Destroying the source before the copy is read proves that the nested exception was cloned. A
  // copied pointer would now dangle.
  outer.reset();
  ASSERT_NE(copy.GetNested(), nullptr);
  EXPECT_NE(dynamic_cast<const yzo::CheckFailedException*>(copy.GetNested()), nullptr);
  EXPECT_EQ(Description(*copy.GetNested()), "x > 0");

  yzo::RuntimeError assigned("a.cpp", 3, u"a");
  // Assignment replaces the nested exception and the site together: a.cpp(3) gives way to
  // outer.cpp.
  assigned = copy;
  EXPECT_EQ(Description(*assigned.GetNested()), "x > 0");
  EXPECT_STREQ(assigned.GetFile(), "outer.cpp");
}

TEST(ExceptionTest, AppendingBuildsTheMessageAndKeepsTheClass) {
  const char* pointer = "ptr";
  const yzo::types::basic_string_t<char> framework("fw");
  try {
    // A throw expression uses the static type of its operand, so the appending operators have to
    // return the concrete class. Returning a base reference would throw a sliced copy, and the
    // handler below would not match.
    throw yzo::CheckResultFailedException("f", 1, yzo::eNotFound)
        << " profile = " << pointer << '|' << framework << std::u16string(u"|\u00e9|") << L"wide|" << 42u << ' '
        << yzo::detail::HexArg(0xabu, 4, U'0') << ' ' << -7;
  } catch (const yzo::CheckResultFailedException& e) {
    // Narrow and wide pieces end up in one UTF-16 message, so the accented letter is kept.
    // Integers are written in decimal, while HexArg pads 0xab to four lower-case digits, 00ab.
    EXPECT_EQ(e.Message(), u" profile = ptr|fw|\u00e9|wide|42 00ab -7");
    return;
  }
  FAIL();
}

TEST(ExceptionTest, BuildersSetThePieces) {
  yzo::InvalidArgumentException e;
  yzo::detail::SetThrowFile(e, "site.cpp");
  yzo::detail::SetThrowLine(e, 99);
  yzo::detail::SetThrowResult(e, yzo::eInvalidState);
  yzo::detail::SetThrowMessage(e, message_t(u"replaced"));
  // The message, code and site set one by one give the same layout as constructor arguments do.
  EXPECT_EQ(Display(e), "InvalidArgumentException - replaced: 0x8000006a (Invalid state). At site.cpp(99) ");
}

TEST(ExceptionTest, WindowsErrorMessageHasItsFixedFrame) {
  const windows_helpers::WindowsErrorException e(5, "CreateFileW(path)");
  EXPECT_EQ(e.GetResult(), yzo::eAccessDenied);
  // The text in the middle comes from Windows and varies with its language, so only the fixed head
  // and tail are compared.
  const std::string message = Narrow(e.Message().view());
  const std::string head = "System error: 0x00000005. ";
  const std::string tail = ". Expression: 'CreateFileW(path)'";
  // Guards the index arithmetic below: with a shorter message the unsigned subtraction would wrap
  // round.
  ASSERT_GE(message.size(), head.size() + tail.size());
  EXPECT_EQ(message.substr(0, head.size()), head);
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
  // The system text loses its line end and full stop.
  const char beforeTail = message[message.size() - tail.size() - 1];
  // The first operand covers a code for which the system has no text, where head and tail meet
  // directly.
  EXPECT_TRUE(message.size() == head.size() + tail.size() || (beforeTail != '.' && beforeTail != '\n'));

  // One function takes three kinds of code: plain Win32 errors such as 2, NTSTATUS values such as
  // 0xc0000017, and HRESULTs. 0x80070005 wraps Win32 error 5, so it gives the same result as 5
  // does.
  EXPECT_EQ(windows_helpers::SystemCodeToResult(258), 0x80000221u);
  EXPECT_EQ(windows_helpers::SystemCodeToResult(1503), 0xa0160001u);
  EXPECT_EQ(windows_helpers::SystemCodeToResult(0xc0000017), yzo::eOutOfMemory);
  EXPECT_EQ(windows_helpers::SystemCodeToResult(2), 0x80010102u);
  EXPECT_EQ(windows_helpers::SystemCodeToResult(0x80070005), yzo::eAccessDenied);
}

TEST_F(BoundaryTest, ClassifiesTheExceptionInFlight) {
  struct Case {
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*raise)();
    yzo::result_t result;
    const char* line;  // null: no line
  };
  // A thrown 0 or eFalse would read as success to the caller, so both become eUnexpected.
  // std::length_error counts as out of memory, like bad_alloc. Other standard exceptions,
  // GenericException and CheckFailedException become eUnknownException, and their text survives
  // only in the trace.
  const Case cases[] = {
      {[] { throw yzo::ResultCodeException(0x80010102); }, 0x80010102,
       "ctx:ResultCodeException - 0x80010102 (File not found). At (0) "},
      {[] { throw yzo::ResultCodeException(0); }, yzo::eUnexpected,
       "ctx:ResultCodeException - 0x00000000 (No error). At (0) "},
      {[] { throw yzo::ResultCodeException(yzo::eFalse); }, yzo::eUnexpected, nullptr},
      {[] { throw yzo::CheckFailedException("c.cpp", 5) << "ok"; }, yzo::eUnknownException,
       "ctx:CheckFailedException - ok. At c.cpp(5) "},
      {[] { throw std::bad_alloc(); }, yzo::eOutOfMemory, "ctx:std::bad_alloc"},
      {[] { throw std::length_error("vector::append"); }, yzo::eOutOfMemory, "ctx:vector::append"},
      {[] { throw std::runtime_error("boom"); }, yzo::eUnknownException, "ctx:boom"},
      {[] { throw GenericException("g", "g.cpp", 3); }, yzo::eUnknownException,
       "ctx:Exception occurred at g.cpp(3): g"},
      {[] { throw 42; }, yzo::eUnknownException, nullptr},
  };
  for (const auto& c : cases) {
    // The tracer is shared by the rows, so without this the count of one line would fail from the
    // second row on.
    m_tracer->Clear();
    EXPECT_EQ(Convert(c.raise), c.result);
    const auto lines = m_tracer->Lines();
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u) << c.line;
      EXPECT_EQ(lines[0].text, c.line);
      EXPECT_EQ(lines[0].level, 300u);
    } else if (c.result == yzo::eUnknownException) {
      // Only the thrown int gets here, as it has no text to trace. The eFalse row has no expected
      // line but a different result, so its trace is not compared.
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_F(BoundaryTest, ConstructorFailureLineOfAFactory) {
  // Has to stay directly above the line with the check, since the expected text is built from that
  // line number.
  const int line = __LINE__ + 1;
  EXPECT_EQ(Convert([] { YZO_CHECK_RESULT(yzo::eInvalidArgument); }, "Object2Factory"), yzo::eInvalidArgument);
  // The context is put in front with no separator, so a caller that wants a colon or space
  // includes it.
  EXPECT_EQ(m_tracer->Texts(), std::vector<std::string>{"Object2FactoryCheckResultFailedException - 0x80000046 "
                                                        "(Invalid argument). At exception_test(" +
                                                        std::to_string(line) + ") "});
}

TEST_F(BoundaryTest, NestedExceptionFollowsAfterASemicolon) {
  yzo::RuntimeError outer("o.cpp", 1, u"outer");
  outer.SetNested(yzo::ResultCodeException(yzo::eNotFound, u"inner"));
  // Throwing outer copies it, nested exception included, so the traced text comes from the clone.
  // Both end up in a single trace line, with the context written once.
  Convert([&] { throw outer; });
  EXPECT_EQ(m_tracer->Texts(),
            std::vector<std::string>{"ctx:RuntimeError - outer. At o.cpp(1) ;"
                                     "ResultCodeException - inner: 0x8000004c (Not found). At (0) "});
}

TEST_F(BoundaryTest, UntracedAndLocatorForms) {
  try {
    throw std::bad_alloc();
  } catch (...) {
    // Converting does not use up the exception in flight, so one handler can call all three forms.
    // A null locator still gives the code and just leaves nothing to trace with.
    EXPECT_EQ(yzo::CurrentExceptionToResult(), yzo::eOutOfMemory);
    EXPECT_EQ(yzo::ExceptionToResultWithLocator(nullptr, "ctx"), yzo::eOutOfMemory);
    EXPECT_EQ(yzo::ExceptionToResultTraced(m_tracer.get(), yzo::eTraceWarning, "warn:"), yzo::eOutOfMemory);
  }
  // Only the last of the three calls had a tracer. Its line has the warning level 500, where the
  // form used by Convert writes 300.
  ASSERT_EQ(m_tracer->Lines().size(), 1u);
  EXPECT_EQ(m_tracer->Lines()[0].level, 500u);
  // Outside a handler there is nothing to convert.
  EXPECT_EQ(yzo::CurrentExceptionToResult(), yzo::eUnexpected);

  auto locator = refhost::Make<refhost::ServiceLocator>();
  locator->Register(yzo::ITracer::iid, m_tracer.get());
  m_tracer->Clear();
  // Taken after Register, so a reference held by the locator is already counted. The conversion
  // has to release the tracer it obtains, or the later comparison fails.
  const std::uint32_t references = m_tracer->RefCount();
  try {
    throw yzo::ResultCodeException(yzo::eNotFound);
  } catch (...) {
    EXPECT_EQ(yzo::ExceptionToResultWithLocator(locator.get(), "loc:"), yzo::eNotFound);
  }
  EXPECT_EQ(m_tracer->RefCount(), references);
  EXPECT_TRUE(m_tracer->Contains("loc:ResultCodeException"));

  // Makes the tracer lookup fail with eNotFound. The caller must still get eInvalidState from the
  // thrown exception, not the error of the lookup.
  locator->failures()[yzo::ITracer::iid].FailAll(yzo::eNotFound);
  m_tracer->Clear();
  try {
    throw yzo::ResultCodeException(yzo::eInvalidState);
  } catch (...) {
    EXPECT_EQ(yzo::ExceptionToResultWithLocator(locator.get(), "loc:"), yzo::eInvalidState);
  }
  EXPECT_TRUE(m_tracer->Lines().empty());
  locator->Clear();
}

TEST_F(BoundaryTest, CallWithBoundaryRunsTheBody) {
  // A body without a return value counts as eOk, while a returned code passes through unchanged,
  // eFalse included.
  EXPECT_EQ(yzo::CallWithBoundary(m_tracer.get(), "c:", [] {}), yzo::eOk);
  EXPECT_EQ(yzo::CallWithBoundary(m_tracer.get(), "c:", [] { return yzo::eFalse; }), yzo::eFalse);
  EXPECT_EQ(yzo::CallWithBoundary(m_tracer.get(), "[ns::Impl::Get]: ",
                                  []() -> yzo::result_t { throw yzo::RuntimeError("r.cpp", 4, u"no"); }),
            yzo::eUnknownException);
  EXPECT_EQ(m_tracer->Texts(), std::vector<std::string>{"[ns::Impl::Get]: RuntimeError - no. At r.cpp(4) "});
}

TEST_F(BoundaryTest, ScopedMethodEndsItsScopeBeforeTheFailureLine) {
  // The template argument adds begin and end lines at its own level, 800 for debug and 700 for
  // info. They appear for a successful body as well.
  EXPECT_EQ(yzo::CallWithBoundary<yzo::eTraceDebug>(m_tracer.get(), "[ns::Impl::Get]: ", [] { return yzo::eFalse; }),
            yzo::eFalse);
  EXPECT_EQ(yzo::CallWithBoundary<yzo::eTraceInfo>(
                m_tracer.get(), "[ns::Impl::Set]: ", [] { throw yzo::ResultCodeException(yzo::eNotFound); }),
            yzo::eNotFound);
  const std::vector<refhost::Tracer::Line> lines = m_tracer->Lines();
  // Stops the test before the loop can index past the five expected entries.
  ASSERT_EQ(lines.size(), 5u);
  // For the throwing body the end line comes before the failure line: unwinding closes the scope
  // before the handler converts the exception.
  const std::pair<std::uint32_t, std::string> expected[] = {
      {800, "[ns::Impl::Get]:  begin"},
      {800, "[ns::Impl::Get]:  end"},
      {700, "[ns::Impl::Set]:  begin"},
      {700, "[ns::Impl::Set]:  end"},
      {300, "[ns::Impl::Set]: ResultCodeException - 0x8000004c (Not found). At (0) "},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].level, expected[i].first) << i;
    EXPECT_EQ(lines[i].text, expected[i].second) << i;
  }
  // With no tracer the conversion stays untraced.
  EXPECT_EQ(yzo::CallWithBoundary(nullptr, nullptr, [] { throw std::bad_alloc(); }), yzo::eOutOfMemory);
}

TEST_F(BoundaryTest, LocatorBoundaryTracesThroughTheLocatorsTracer) {
  auto locator = refhost::Make<refhost::ServiceLocator>();
  EXPECT_EQ(yzo::CallWithLocatorBoundary(locator.get(), "f:", [] { return yzo::eFalse; }), yzo::eFalse);
  // No tracer is registered yet, so the failure is converted but leaves no line. After Register
  // the same kind of call is traced.
  EXPECT_EQ(yzo::CallWithLocatorBoundary(locator.get(), "f:", [] { throw std::length_error("long"); }),
            yzo::eOutOfMemory);
  EXPECT_TRUE(m_tracer->Lines().empty());
  locator->Register(yzo::ITracer::iid, m_tracer.get());
  EXPECT_EQ(yzo::CallWithLocatorBoundary(locator.get(), "f:", [] { throw std::runtime_error("broke"); }),
            yzo::eUnknownException);
  EXPECT_EQ(m_tracer->Texts(), std::vector<std::string>{"f:broke"});
  locator->Clear();
}

TEST(CheckTest, ChecksThrowWithTheirSite) {
  // Counts how often the macro evaluates its argument. A second evaluation would repeat the side
  // effects of the checked call.
  int evaluations = 0;
  auto failing = [&] {
    ++evaluations;
    return yzo::eNotFound;
  };
  try {
    YZO_CHECK_RESULT_AT("env_helpers", 20, failing());
    // FAIL records the failure and returns from the test. It is not an exception, so the handler
    // below does not swallow it.
    FAIL();
  } catch (const yzo::CheckResultFailedException& e) {
    EXPECT_EQ(evaluations, 1);
    EXPECT_STREQ(e.GetFile(), "env_helpers");
    EXPECT_EQ(e.GetLine(), 20u);
    EXPECT_EQ(e.GetResult(), yzo::eNotFound);
  }
  // eFalse is not a failure code, so the check lets it pass.
  EXPECT_NO_THROW(YZO_CHECK_RESULT_AT("env_helpers", 20, yzo::eFalse));

  const wchar_t* text = nullptr;
  try {
    YZO_CHECK_AT("env_helpers", 27, text != nullptr);
    FAIL();
  } catch (const yzo::CheckFailedException& e) {
    EXPECT_EQ(e.GetLine(), 27u);
    // The message is the source text of the condition, so renaming the variable changes the
    // expected string too.
    EXPECT_EQ(e.Message(), u"text != nullptr");
  }
}

TEST(CheckTest, Win32CheckTakesTheLastError) {
  try {
    ::SetLastError(ERROR_ACCESS_DENIED);
    // The last error is set directly before the check because other API calls could overwrite it.
    // ERROR_ACCESS_DENIED is 5, the code expected below.
    YZO_CHECK_WIN32_AT("file_io", 31, false, "CreateFileW");
    FAIL();
  } catch (const windows_helpers::WindowsErrorException& e) {
    EXPECT_EQ(e.GetSystemCode(), 5u);
    EXPECT_EQ(e.GetResult(), yzo::eAccessDenied);
    EXPECT_STREQ(e.GetFile(), "file_io");
    EXPECT_EQ(e.GetLine(), 31u);
  }
  // A call that failed without an error code does not read as success.
  try {
    ::SetLastError(0);
    // With the last error at 0 the comparison is false and the check fails. The system code stays
    // 0, but the result becomes ePlatformUnspecified. Given no call text, the macro quotes the
    // condition itself.
    YZO_CHECK_WIN32(::GetLastError() == 1);
    FAIL();
  } catch (const windows_helpers::WindowsErrorException& e) {
    EXPECT_EQ(e.GetSystemCode(), 0u);
    EXPECT_EQ(e.GetResult(), yzo::ePlatformUnspecified);
    EXPECT_NE(Narrow(e.Message().view()).find("Expression: '::GetLastError() == 1'"), std::string::npos);
  }
}

TEST(CheckTest, StatusCheckThrowsTheReturnedCode) {
  int evaluations = 0;
  auto status = [&](LSTATUS code) {
    ++evaluations;
    return code;
  };
  // This check judges the returned status and does not consult the last error.
  EXPECT_NO_THROW(YZO_CHECK_STATUS_AT("win_registry_wrapper_impl", 36, status(ERROR_SUCCESS), "RegOpenKeyExA"));
  struct Case {
    std::uint32_t status;
    const char* message;  // appended when not null
    yzo::result_t result;
  };
  // RPC_S_SERVER_UNAVAILABLE is 1722, or 0x6ba, and comes out in HRESULT form as 0x800706ba.
  // ERROR_FILE_NOT_FOUND gets a framework code of its own instead.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, nullptr, 0x80010102},
      {RPC_S_SERVER_UNAVAILABLE, " failed to create UUID", 0x800706ba},
      // A status that maps to success still fails.
      {0x00010000, nullptr, yzo::ePlatformUnspecified},
  };
  for (const Case& c : cases) {
    evaluations = 0;
    try {
      // The branches have no braces, so each macro has to expand to a single statement that takes
      // the semicolon. Otherwise the else would not attach.
      if (c.message)
        YZO_CHECK_STATUS_MSG_AT("helpers", 15, status(static_cast<LSTATUS>(c.status)), "result", c.message);
      else
        YZO_CHECK_STATUS_AT("helpers", 15, status(static_cast<LSTATUS>(c.status)), "result");
      // Unlike FAIL this does not return, so the remaining rows still run.
      ADD_FAILURE() << c.status;
    } catch (const windows_helpers::WindowsErrorException& e) {
      EXPECT_EQ(evaluations, 1);
      EXPECT_EQ(e.GetSystemCode(), c.status);
      EXPECT_EQ(e.GetResult(), c.result) << c.status;
      EXPECT_STREQ(e.GetFile(), "helpers");
      EXPECT_EQ(e.GetLine(), 15u);
      const std::string message = Narrow(e.Message().view());
      // The extra text follows the closing quote with no separator, which is why the one in the
      // table starts with a space.
      const std::string tail = std::string("Expression: 'result'") + (c.message ? c.message : "");
      EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
    }
  }
}

TEST(CheckTest, LegacyCheckThrowsTheConvertedResult) {
  // 1 and 2 convert to 0, 3 to 1: neither fails.
  for (const std::uint32_t legacy : {0u, 1u, 2u, 3u})
    EXPECT_NO_THROW(YZO_CHECK_LEGACY_AT("varnel_msg_subscriber_impl", 119, legacy)) << legacy;
  int evaluations = 0;
  auto notFound = [&] {
    ++evaluations;
    // Converts to eNotFound, as does 0x8000d002 further down, so the legacy code cannot be
    // recovered from the result.
    return std::uint32_t{0x800000c5};
  };
  try {
    YZO_CHECK_LEGACY_MSG_AT("varnel_msg_subscriber_impl", 119, notFound(), "can't create msg receiver");
    FAIL();
  } catch (const yzo::CheckResultFailedException& e) {
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(e.GetResult(), yzo::eNotFound);
    EXPECT_STREQ(e.GetFile(), "varnel_msg_subscriber_impl");
    EXPECT_EQ(e.GetLine(), 119u);
    EXPECT_EQ(e.Message(), u"can't create msg receiver");
  }
  try {
    YZO_CHECK_LEGACY_AT("obj_factory", 32, std::uint32_t{0x8000d002});
    FAIL();
  } catch (const yzo::CheckResultFailedException& e) {
    EXPECT_EQ(e.GetResult(), yzo::eNotFound);
    // Without an extra text the message stays empty; the condition is not quoted as it is by
    // YZO_CHECK_AT.
    EXPECT_TRUE(e.Message().empty());
  }
}

// Sites outside the framework's exception family: the text, then the code in eight digits.
TEST(CheckTest, GenericResultCheckThrowsTheTextAndTheCode) {
  int evaluations = 0;
  int messages = 0;
  auto result = [&](yzo::result_t r) {
    ++evaluations;
    return r;
  };
  auto message = [&] {
    ++messages;
    return std::string("Cannot serialize object, error code = ");
  };
  EXPECT_NO_THROW(YZO_CHECK_GENERIC_RESULT_MSG_AT("serializationhelpers", 91, result(yzo::eFalse), message()));
  EXPECT_EQ(evaluations, 1);
  // The message expression is evaluated only on failure, so building a costly text adds nothing to
  // the successful path.
  EXPECT_EQ(messages, 0);
  try {
    YZO_CHECK_GENERIC_RESULT_MSG_AT("serializationhelpers", 91, result(yzo::result_t(0x80000046)), message());
    FAIL();
  } catch (const GenericException& e) {
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(messages, 1);
    EXPECT_STREQ(e.what(),
                 "Exception occurred at serializationhelpers(91): Cannot serialize object, error code = 0x80000046");
  }
  try {
    // Called directly, this throws whatever the code is: even eOk is reported, padded to
    // 0x00000000.
    yzo::ThrowGenericResultFailed("productinfohelpers", 27, yzo::eOk, "Cant get product settings provider: ");
  } catch (const GenericException& e) {
    EXPECT_STREQ(e.what(), "Exception occurred at productinfohelpers(27): Cant get product settings provider: 0x00000000");
  }
}

TEST(CheckTest, TracedOnlyChecks) {
  auto tracer = refhost::Make<refhost::Tracer>();
  const yzo::detail::CheckSite site{"regmon", 88, "RegNotifyChangeKeyValue", "r == 0"};
  // These calls write a line and do not throw. Without a code the result reads "false", and an
  // extra text is joined on directly, as in "0x80070005ns::F failed".
  yzo::TraceFailedCheck(tracer.get(), site, 0x80070005);
  yzo::TraceFailedCheck(tracer.get(), site);
  yzo::TraceFailedCheck(tracer.get(), site, 0x80070005, "ns::F failed");
  yzo::TraceFailedCheck(tracer.get(), site, "ns::F no");
  EXPECT_EQ(tracer->Texts(), (std::vector<std::string>{
                                 "regmon:88(RegNotifyChangeKeyValue),(r == 0) failed: result = 0x80070005",
                                 "regmon:88(RegNotifyChangeKeyValue),(r == 0) failed: result = false",
                                 "regmon:88(RegNotifyChangeKeyValue),(r == 0) failed: result = 0x80070005ns::F failed",
                                 "regmon:88(RegNotifyChangeKeyValue),(r == 0) failed: result = falsens::F no"}));
}

}  // namespace
