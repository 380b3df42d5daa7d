#pragma once
// The framework's exception family. Inside a component every failure is one of these (or a
// standard exception); the boundary helpers of boundary.h turn them into result codes.
#include <concepts>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "yzo/format.h"
#include "yzo/result.h"
#include "yzo/types/basic_string.h"

namespace yzo {

using message_t = types::basic_string_t<char16_t>;

// Any text a message is made from: UTF-16 as it is, narrow texts widened character by character.
class MessageText {
 public:
  MessageText() = default;
  MessageText(const message_t& text) : m_text(text) {}
  MessageText(message_t&& text) noexcept : m_text(std::move(text)) {}
  MessageText(const char16_t* text) : m_text(text) {}
  MessageText(std::u16string_view text) : m_text(text) {}
  MessageText(const std::u16string& text) : m_text(std::u16string_view(text)) {}
  MessageText(const char* text);
  MessageText(std::string_view text);
  MessageText(const std::string& text) : MessageText(std::string_view(text)) {}

  message_t&& Take() noexcept { return std::move(m_text); }

 private:
  message_t m_text;
};

class Exception : public std::exception {
 public:
  Exception(const char* file, std::uint32_t line, MessageText message = {});
  // Copies every field; the nested exception is cloned.
  Exception(const Exception& other);
  Exception& operator=(const Exception& other);
  ~Exception() override;

  // The class name; "Unknown exception" for this base.
  const char* what() const noexcept override;
  // Replaces out by the description: the message, extended by derived classes.
  virtual void GetDescription(message_t& out) const;
  // Throws a copy of this object by its own class.
  [[noreturn]] virtual void Throw() const = 0;
  // A new heap copy by its own class; the caller owns it.
  virtual Exception* Clone() const = 0;

  // what(), " - ", the description, ". At ", the file, "(", the line, ") ".
  message_t GetDisplayText() const;

  const char* GetFile() const noexcept { return m_file; }
  std::uint32_t GetLine() const noexcept { return m_line; }
  // (Not GetMessage: windows.h makes that name a macro.)
  const message_t& Message() const noexcept { return m_message; }
  message_t& Message() noexcept { return m_message; }
  const Exception* GetNested() const noexcept { return m_nested; }

  void SetFile(const char* file) noexcept { m_file = file; }
  void SetLine(std::uint32_t line) noexcept { m_line = line; }
  void SetMessage(const message_t& message) { m_message = message; }
  // Keeps a clone of the exception that caused this one.
  void SetNested(const Exception& nested);

 protected:
  Exception() noexcept = default;

 private:
  const char* m_file = nullptr;
  std::uint32_t m_line = 0;
  std::uint32_t m_reserved = 0;
  message_t m_message;
  Exception* m_nested = nullptr;
};

// Supplies Throw and Clone of a concrete class Derived over its Base.
template <class Derived, class Base>
class ExceptionBase : public Base {
 public:
  using Base::Base;
  [[noreturn]] void Throw() const override { throw Derived(static_cast<const Derived&>(*this)); }
  Exception* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
};

class ResultCodeException : public ExceptionBase<ResultCodeException, Exception> {
 public:
  ResultCodeException(const char* file, std::uint32_t line, result_t result, MessageText message = {});
  ResultCodeException(result_t result, MessageText message = {});

  const char* what() const noexcept override { return "ResultCodeException"; }
  // The message; ": " when it is not empty; "0x%08x (" the result's text ")".
  void GetDescription(message_t& out) const override;

  result_t GetResult() const noexcept { return m_result; }
  void SetResult(result_t result) noexcept { m_result = result; }

 protected:
  ResultCodeException() noexcept = default;

 private:
  result_t m_result = 0;
};

class CheckResultFailedException : public ExceptionBase<CheckResultFailedException, ResultCodeException> {
 public:
  CheckResultFailedException(const char* file, std::uint32_t line, result_t result);
  const char* what() const noexcept override { return "CheckResultFailedException"; }
};

class GetInterfaceException : public ExceptionBase<GetInterfaceException, ResultCodeException> {
 public:
  static constexpr const char* kSource = "objclient";
  static constexpr std::uint32_t kLine = 113;

  GetInterfaceException(std::uint32_t iid, result_t result);
  const char* what() const noexcept override { return "GetInterfaceException"; }
  // The ResultCodeException description, ": ", "iid:%08x".
  void GetDescription(message_t& out) const override;
  std::uint32_t GetIid() const noexcept { return m_iid; }

 private:
  std::uint32_t m_iid;
};

class InvalidArgumentException : public ExceptionBase<InvalidArgumentException, ResultCodeException> {
 public:
  // Result 0 (the throw site sets file and line; a boundary turns the 0 into 0x80000040).
  InvalidArgumentException() noexcept = default;
  // Result 0x80000046.
  InvalidArgumentException(const char* file, std::uint32_t line, MessageText message);
  const char* what() const noexcept override { return "InvalidArgumentException"; }
};

class InvalidResultException : public ExceptionBase<InvalidResultException, ResultCodeException> {
 public:
  InvalidResultException(const char* file, std::uint32_t line, result_t result, MessageText message = {});
  const char* what() const noexcept override { return "InvalidResultException"; }
};

class SystemException : public ExceptionBase<SystemException, ResultCodeException> {
 public:
  const char* what() const noexcept override { return "SystemException"; }

 protected:
  SystemException(const char* file, std::uint32_t line, result_t result, MessageText message)
      : ExceptionBase(file, line, result, std::move(message)) {}
};

class CheckFailedException : public ExceptionBase<CheckFailedException, Exception> {
 public:
  CheckFailedException(const char* file, std::uint32_t line);
  const char* what() const noexcept override { return "CheckFailedException"; }
};

class RuntimeError : public ExceptionBase<RuntimeError, Exception> {
 public:
  RuntimeError(const char* file, std::uint32_t line, MessageText message);
  const char* what() const noexcept override { return "RuntimeError"; }
};

namespace datetime {
// A failed date or time conversion; the result comes from the thread's last Windows error. It has
// no Throw and Clone of its own: a clone or re-throw is a SystemException with the same fields.
class TimeSystemError : public SystemException {
 public:
  static constexpr const char* kSource = "datetime";
  static constexpr std::uint32_t kLine = 388;

  explicit TimeSystemError(MessageText message);
  // A conversion that made no Windows call: its own result, never a stale last error.
  TimeSystemError(MessageText message, result_t result);
  const char* what() const noexcept override { return "TimeSystemError"; }
};
}  // namespace datetime

namespace detail {

// A throw site's file and line.
struct ThrowInfoRef {
  const char* file;
  std::uint32_t line;
};

template <class E>
E& SetThrowFile(E& e, const char* file) noexcept {
  e.SetFile(file);
  return e;
}
template <class E>
E& SetThrowLine(E& e, std::uint32_t line) noexcept {
  e.SetLine(line);
  return e;
}
template <class E>
E& SetThrowResult(E& e, result_t result) noexcept {
  e.SetResult(result);
  return e;
}
template <class E>
E& SetThrowMessage(E& e, const message_t& message) {
  e.SetMessage(message);
  return e;
}
template <class E>
E& SetThrowSite(E& e, ThrowInfoRef site) noexcept {
  SetThrowLine(SetThrowFile(e, site.file), site.line);
  return e;
}

// Text forms of the values that can be appended to a message.
void AppendToMessage(message_t& m, std::string_view text);
void AppendToMessage(message_t& m, std::u16string_view text);
void AppendToMessage(message_t& m, const IntegerArg& arg);

// Windows' wide texts are UTF-16.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline std::u16string_view AsUtf16(std::wstring_view text) noexcept {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

}  // namespace detail

template <class T>
concept MessageValue = std::convertible_to<const T&, std::string_view> ||
    std::convertible_to<const T&, std::u16string_view> || std::convertible_to<const T&, std::wstring_view> ||
    std::same_as<T, const char*> || std::same_as<T, char*> || std::same_as<T, detail::IntegerArg> ||
    (std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
     !std::same_as<T, char32_t>);

// Appends the text form of value to e's message and returns e (of its own class, so that
// `throw RuntimeError(kSource, __LINE__, u"") << "id = " << id;` throws a RuntimeError):
// narrow texts and characters widened character by character, UTF-16 (and wide) texts as they
// are, integers in decimal.
template <class E, class T>
requires std::derived_from<std::remove_cvref_t<E>, Exception> && MessageValue<std::remove_cvref_t<T>> E && operator<<(
    E&& e, const T& value) {
  using V = std::remove_cvref_t<T>;
  message_t& m = e.Message();
  if constexpr (std::same_as<V, const char*> || std::same_as<V, char*>)
    detail::AppendToMessage(m, value ? std::string_view(value) : std::string_view());
  else if constexpr (std::same_as<V, char>)
    detail::AppendToMessage(m, std::string_view(&value, 1));
  else if constexpr (std::same_as<V, char16_t>)
    detail::AppendToMessage(m, std::u16string_view(&value, 1));
  else if constexpr (std::same_as<V, detail::IntegerArg>)
    detail::AppendToMessage(m, value);
  else if constexpr (std::integral<V>)
    detail::AppendToMessage(m, detail::DecimalArg(value));
  else if constexpr (std::convertible_to<const V&, std::string_view>)
    detail::AppendToMessage(m, std::string_view(value));
  else if constexpr (std::convertible_to<const V&, std::wstring_view>)
    detail::AppendToMessage(m, detail::AsUtf16(std::wstring_view(value)));
  else
    detail::AppendToMessage(m, std::u16string_view(value));
  return std::forward<E>(e);
}

}  // namespace yzo

// An exception outside the framework family: its what() is "Exception occurred at <file>(<line>)"
// and, when the text is not empty, ": <text>".
class GenericException : public std::exception {
 public:
  GenericException(std::string_view text, const char* file, std::uint32_t line);
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  std::string m_what;
};
