/*
 * Implements the exceptions that carry a message, a source place and, in many classes, a result
 * code. An Exception owns at most one nested exception, held as a clone, so copying the outer one
 * clones the inner one too. Display text is put together on request from what and GetDescription,
 * where derived classes add the code or the interface id to their base's description.
 * GenericException stands apart and builds its whole narrow text in the constructor.
 */
#include "yzo/exception.h"

#include <windows.h>

#include <utility>

namespace yzo {

namespace {

// "0x" and eight lowercase hexadecimal digits.
void AppendHex32(message_t& out, std::uint32_t value) {
  detail::FormatSpec fmt;
  // The width of 10 counts the two prefix characters, and internal alignment puts the zeros after
  // them: 0x57 becomes 0x00000057.
  fmt.width = 10;
  fmt.fill = U'0';
  fmt.alignment = detail::eAlignInternal;
  detail::WriteIntegerField(out, fmt, value, 16, "0x");
}

}  // namespace

MessageText::MessageText(const char* text) {
  // Null gives an empty message; a std::string_view must not be built from a null pointer.
  if (text) detail::AppendWidened(m_text, text);
}

MessageText::MessageText(std::string_view text) { detail::AppendWidened(m_text, text); }

Exception::Exception(const char* file, std::uint32_t line, MessageText message)
    : m_file(file), m_line(line), m_message(message.Take()) {}

// The nested exception is cloned and not shared, since each destructor deletes its own.
Exception::Exception(const Exception& other)
    : std::exception(other),
      m_file(other.m_file),
      m_line(other.m_line),
      m_reserved(other.m_reserved),
      m_message(other.m_message),
      m_nested(other.m_nested ? other.m_nested->Clone() : nullptr) {}

Exception& Exception::operator=(const Exception& other) {
  if (this == &other) return *this;
  // The clone and the message copy can both throw, so they come before the old nested exception is
  // touched. If the message copy fails, the new clone has no owner yet and must be deleted here.
  Exception* nested = other.m_nested ? other.m_nested->Clone() : nullptr;
  try {
    m_message = other.m_message;
  } catch (...) {
    delete nested;
    throw;
  }
  delete m_nested;
  m_nested = nested;
  m_file = other.m_file;
  m_line = other.m_line;
  m_reserved = other.m_reserved;
  return *this;
}

// A nested exception deletes its own nested one in turn, so this frees the whole chain.
Exception::~Exception() { delete m_nested; }

const char* Exception::what() const noexcept { return "Unknown exception"; }

// Replaces out and does not append, so an override has to call its base first and add its own part
// afterwards.
void Exception::GetDescription(message_t& out) const { out = m_message; }

void Exception::SetNested(const Exception& nested) {
  // Cloned before the old one is deleted: a failed clone changes nothing, and nested may itself be
  // part of the chain being replaced.
  Exception* clone = nested.Clone();
  delete m_nested;
  m_nested = clone;
}

// For the message "disk full" a plain Exception gives "Unknown exception - disk full. At
// io.cpp(12) ", ending in a space. A null file leaves just the line number in its parentheses.
message_t Exception::GetDisplayText() const {
  message_t text;
  detail::AppendWidened(text, what());
  text.append(std::u16string_view(u" - "));
  message_t description;
  GetDescription(description);
  text.append(description);
  text.append(std::u16string_view(u". At "));
  if (m_file) detail::AppendWidened(text, m_file);
  text.append(std::u16string_view(u"("));
  detail::WriteIntegerField(text, detail::FormatSpec{}, m_line, 10, nullptr);
  text.append(std::u16string_view(u") "));
  return text;
}

ResultCodeException::ResultCodeException(const char* file, std::uint32_t line, result_t result, MessageText message)
    : ExceptionBase(file, line, std::move(message)), m_result(result) {}

ResultCodeException::ResultCodeException(result_t result, MessageText message)
    : ExceptionBase(nullptr, 0, std::move(message)), m_result(result) {}

// Gives the message, ": ", the code and its text in parentheses; without a message the separator
// is dropped and the code comes first.
void ResultCodeException::GetDescription(message_t& out) const {
  Exception::GetDescription(out);
  if (!out.empty()) out.append(std::u16string_view(u": "));
  AppendHex32(out, m_result);
  out.append(std::u16string_view(u" ("));
  detail::AppendWidened(out, detail::GetResultCodeTextAny(m_result));
  out.append(std::u16string_view(u")"));
}

CheckResultFailedException::CheckResultFailedException(const char* file, std::uint32_t line, result_t result)
    : ExceptionBase(file, line, result) {}

GetInterfaceException::GetInterfaceException(std::uint32_t iid, result_t result)
    : ExceptionBase(kSource, kLine, result), m_iid(iid) {}

void GetInterfaceException::GetDescription(message_t& out) const {
  ResultCodeException::GetDescription(out);
  out.append(std::u16string_view(u": iid:"));
  detail::FormatSpec fmt;
  fmt.width = 8;
  fmt.fill = U'0';
  detail::WriteIntegerField(out, fmt, m_iid, 16, nullptr);
}

InvalidArgumentException::InvalidArgumentException(const char* file, std::uint32_t line, MessageText message)
    : ExceptionBase(file, line, eInvalidArgument, std::move(message)) {}

InvalidResultException::InvalidResultException(const char* file, std::uint32_t line, result_t result,
                                               MessageText message)
    : ExceptionBase(file, line, result, std::move(message)) {}

CheckFailedException::CheckFailedException(const char* file, std::uint32_t line) : ExceptionBase(file, line) {}

RuntimeError::RuntimeError(const char* file, std::uint32_t line, MessageText message)
    : ExceptionBase(file, line, std::move(message)) {}

namespace datetime {

// Takes its result from the thread's last error, so the failed Windows call must be the latest one
// before the throw. Where no such call failed, use the overload that takes a result.
TimeSystemError::TimeSystemError(MessageText message)
    : SystemException(kSource, kLine, Win32ErrorToResult(::GetLastError()), std::move(message)) {}

TimeSystemError::TimeSystemError(MessageText message, result_t result)
    : SystemException(kSource, kLine, result, std::move(message)) {}

}  // namespace datetime

namespace detail {

void AppendToMessage(message_t& m, std::string_view text) { AppendWidened(m, text); }

void AppendToMessage(message_t& m, std::u16string_view text) { m.append(text); }

void AppendToMessage(message_t& m, const IntegerArg& arg) { WriteInteger(m, arg); }

}  // namespace detail

}  // namespace yzo

// Builds "Exception occurred at a.cpp(7): text"; with an empty text the colon is left out as well.
GenericException::GenericException(std::string_view text, const char* file, std::uint32_t line) {
  m_what = "Exception occurred at ";
  if (file) m_what += file;
  m_what += '(';
  m_what += std::to_string(line);
  m_what += ')';
  if (!text.empty()) {
    m_what += ": ";
    m_what += text;
  }
}
