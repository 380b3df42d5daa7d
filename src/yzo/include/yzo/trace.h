#pragma once
// Trace lines: a record lent by the host's yzo::ITracer, filled in place with UTF-8 text by
// TraceStream and handed back in one piece; the YZO_TRACE statement and the method scopes.
//
//   YZO_TRACE(m_tracer, yzo::eTraceDebug) << "[ns::Class::Method]: id = " << yzo::trace::hex32(id);
//
// Nothing to the right of YZO_TRACE is evaluated when the tracer does not trace the level.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "yzo/format.h"
#include "yzo/interfaces.h"
#include "yzo/result.h"
#include "yzo/types/basic_string.h"

namespace yzo {
class Exception;
}

namespace yzo::detail {

struct TraceRecord {
  char* buffer = nullptr;  // null when there is nothing to write
  ITracer* tracer = nullptr;

  // Asks tracer for a record of 512 bytes at level; null when there is no tracer, the level is
  // not traced or the tracer lends no buffer (the caller then writes nothing at all).
  // Inline: a level that is off costs this one call of the tracer.
  static TraceRecord* Begin(TraceRecord* record, ITracer* tracer, std::uint32_t level) noexcept {
    if (!tracer) return nullptr;
    record->buffer = nullptr;
    if (tracer->BeginRecord(level, record, kInitialCapacity) != eOk || !record->buffer) return nullptr;
    record->tracer = tracer;
    return record;
  }
  static constexpr std::uint32_t kInitialCapacity = 512;
};

// A failed check as traced: "file:line(expression),(condition) failed: ".
struct CheckSite {
  const char* file;
  std::int32_t line;
  const char* expression;
  const char* condition;
};

class TraceStream {
 public:
  static constexpr std::uint32_t kInitialCapacity = TraceRecord::kInitialCapacity;
  // Format flags, with the standard stream flag values.
  static constexpr std::uint16_t kShowBase = 0x8;
  static constexpr std::uint16_t kLeft = 0x40;
  static constexpr std::uint16_t kRight = 0x80;
  static constexpr std::uint16_t kInternal = 0x100;
  static constexpr std::uint16_t kAdjustField = 0x1c0;
  static constexpr std::uint16_t kDec = 0x200;
  static constexpr std::uint16_t kOct = 0x400;
  static constexpr std::uint16_t kHex = 0x800;
  static constexpr std::uint16_t kBaseField = 0xe00;

  // Writes into the record's buffer; a null record (or one without a buffer) writes nothing.
  explicit TraceStream(TraceRecord* record) noexcept
      : m_record(record), m_buffer(record ? record->buffer : nullptr), m_capacity(m_buffer ? kInitialCapacity : 0) {}
  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;
  // Submits what was not submitted yet, so that the tracer always gets its buffer back.
  ~TraceStream() {
    if (m_buffer) Submit();
  }

  bool HasBuffer() const noexcept { return m_buffer != nullptr; }
  std::uint32_t Used() const noexcept { return m_used; }

  // Room for n more bytes, counted as written; grows the record through the tracer (max of twice
  // the capacity and what is needed). Null when the record cannot grow: the line is then cut
  // there and everything written afterwards is dropped.
  char* Reserve(std::uint32_t n) noexcept;
  // Hands (buffer, used) to the tracer once; later writes are dropped.
  void Submit() noexcept;

  std::uint16_t Flags() const noexcept { return m_flags; }
  void SetFlags(std::uint16_t flags) noexcept { m_flags = flags; }
  void SetBaseFlag(std::uint16_t base) noexcept {
    m_flags = static_cast<std::uint16_t>((m_flags & ~kBaseField) | base);
  }
  void SetAdjustFlag(std::uint16_t adjust) noexcept {
    m_flags = static_cast<std::uint16_t>((m_flags & ~kAdjustField) | adjust);
  }
  void SetWidth(std::uint32_t width) noexcept { m_width = width; }
  void SetFill(char fill) noexcept { m_fill = fill; }
  void SetPrecision(std::int32_t precision) noexcept { m_precision = precision; }
  // 8, 10 or 16 from the flags.
  std::uint32_t Radix() const noexcept;

  // Field writers: each pads to the width with the fill according to the alignment flags, then
  // sets the width back to 0.
  void WriteField(const char* prefix, std::uint32_t prefixLength, const char* text, std::uint32_t textLength) noexcept;
  void WriteUtf16Field(const char16_t* text, std::uint32_t length) noexcept;
  void WriteU16StringField(const std::u16string& text) noexcept;
  // Integers in the radix of the flags; a negative decimal as "-" and its magnitude; with the
  // show-base flag "0x" before hexadecimal and "0" before octal numbers.
  void WriteUInt32Field(std::uint32_t value) noexcept;
  void WriteUInt64Field(std::uint64_t value) noexcept;
  void WriteSignedInt64(std::int64_t value) noexcept;
  // In the radix of the flags, never with a base prefix.
  void WriteUInt64(std::uint64_t value) noexcept;
  void WriteDouble(double value) noexcept;

  // "0x" and eight lowercase hexadecimal digits.
  void WriteHex32(std::uint32_t value) noexcept;
  // WriteHex32 of the code, " (", the code's text, ")".
  void WriteResultCode(result_t code) noexcept;
  // The site, then the caller writes "result = " and the result.
  void WriteCheckSite(const CheckSite& site) noexcept;
  // The display text of e, then ";" and the display text of each nested exception in turn.
  void WriteExceptionChain(const Exception& e) noexcept;

  // Raw pieces, no padding.
  void AppendBytes(const char* bytes, std::size_t n) noexcept;
  void AppendBytes(std::string_view bytes) noexcept { AppendBytes(bytes.data(), bytes.size()); }
  void AppendFillBytes(char fill, std::uint32_t count) noexcept;
  // UTF-16 as UTF-8, sized exactly first; a code point UTF-8 cannot carry (an unpaired
  // surrogate) is written as '?'.
  void AppendUtf16AsUtf8(std::u16string_view text) noexcept;

 private:
  FormatSpec FieldSpec() const noexcept;
  void EndField() noexcept { m_width = 0; }

  TraceRecord* m_record;
  char* m_buffer;
  std::uint32_t m_capacity;
  std::uint32_t m_used = 0;
  std::uint16_t m_flags = kDec | 0x1;  // decimal, skip-whitespace: the standard initial flags
  std::int32_t m_precision = 6;
  std::uint32_t m_width = 0;
  char m_fill = ' ';
  bool m_cut = false;
};

template <>
struct FieldTarget<TraceStream> {
  static void Put(TraceStream& s, std::string_view ascii) noexcept { s.AppendBytes(ascii); }
  static void PutNarrow(TraceStream& s, std::string_view text) noexcept { s.AppendBytes(text); }
  static void PutUtf16(TraceStream& s, std::u16string_view text) noexcept { s.AppendUtf16AsUtf8(text); }
  static void PutFill(TraceStream& s, char32_t fill, std::uint32_t count) noexcept {
    if (fill <= 0xFF) s.AppendFillBytes(static_cast<char>(fill), count);
  }
};

// "iid:" and eight lowercase hexadecimal digits.
void WriteIidField(TraceStream& s, std::uint32_t iid) noexcept;

// One YZO_TRACE statement: a record begun at construction, submitted by Submit (or at the end of
// the scope when a value's formatting throws).
class TraceLine {
 public:
  TraceLine(ITracer* tracer, std::uint32_t level) noexcept
      : m_stream(TraceRecord::Begin(&m_record, tracer, level)), m_open(m_stream.HasBuffer()) {}
  // Anything that holds a tracer and gives it with get() (an intrusive_ptr).
  template <class Holder>
  requires requires(const Holder& h) {
    { h.get() } -> std::convertible_to<ITracer*>;
  }
  TraceLine(const Holder& holder, std::uint32_t level) noexcept
      : TraceLine(static_cast<ITracer*>(holder.get()), level) {}

  explicit operator bool() const noexcept { return m_open; }
  TraceStream& Stream() noexcept { return m_stream; }
  void Submit() noexcept {
    m_stream.Submit();
    m_open = false;
  }

 private:
  TraceRecord m_record;
  TraceStream m_stream;
  bool m_open;
};

// The begin and end lines of a method scope.
void WriteScopeLine(ITracer* tracer, std::uint32_t level, const std::u16string& name, std::string_view suffix) noexcept;

// Writes "<name> begin" at Level when built and "<name> end" when left; holds one tracer reference
// meanwhile. A null tracer writes nothing.
template <std::uint32_t Level>
class TraceScope {
 public:
  TraceScope(ITracer* tracer, std::u16string name) noexcept : m_name(std::move(name)), m_tracer(tracer) {
    if (m_tracer) m_tracer->AddRef();
    WriteScopeLine(m_tracer, Level, m_name, " begin");
  }
  // A narrow name, widened character by character.
  TraceScope(ITracer* tracer, const char* name) : TraceScope(tracer, text::WidenCString(name)) {}
  template <class Holder, class Name>
  requires requires(const Holder& h) {
    { h.get() } -> std::convertible_to<ITracer*>;
  }
  TraceScope(const Holder& holder, Name&& name)
      : TraceScope(static_cast<ITracer*>(holder.get()), std::forward<Name>(name)) {}
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;
  ~TraceScope() {
    WriteScopeLine(m_tracer, Level, m_name, " end");
    if (m_tracer) m_tracer->Release();
  }

 private:
  std::u16string m_name;
  ITracer* m_tracer;
};

// Values written by <<. Integers follow the stream's radix (decimal unless changed), texts are
// written as they are (UTF-16 as UTF-8), a null text as "(null)", bool as "true"/"false", and a
// pointer as "0x" and its lowercase hexadecimal digits.
TraceStream& operator<<(TraceStream& s, const char* text) noexcept;
TraceStream& operator<<(TraceStream& s, char c) noexcept;
TraceStream& operator<<(TraceStream& s, std::string_view text) noexcept;
TraceStream& operator<<(TraceStream& s, const std::string& text) noexcept;
TraceStream& operator<<(TraceStream& s, const char16_t* text) noexcept;
TraceStream& operator<<(TraceStream& s, std::u16string_view text) noexcept;
TraceStream& operator<<(TraceStream& s, const std::u16string& text) noexcept;
TraceStream& operator<<(TraceStream& s, const wchar_t* text) noexcept;
TraceStream& operator<<(TraceStream& s, std::wstring_view text) noexcept;
TraceStream& operator<<(TraceStream& s, const types::basic_string_t<char16_t>& text) noexcept;
TraceStream& operator<<(TraceStream& s, const types::basic_string_t<char>& text) noexcept;
TraceStream& operator<<(TraceStream& s, bool value) noexcept;
TraceStream& operator<<(TraceStream& s, const void* pointer) noexcept;
TraceStream& operator<<(TraceStream& s, double value) noexcept;
TraceStream& operator<<(TraceStream& s, const IntegerArg& arg) noexcept;
TraceStream& operator<<(TraceStream& s, const Exception& e) noexcept;
TraceStream& operator<<(TraceStream& s, const CheckSite& site) noexcept;

template <class T>
concept TraceInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

template <TraceInteger T>
TraceStream& operator<<(TraceStream& s, T value) noexcept {
  if constexpr (std::is_signed_v<T>) {
    // Only decimal shows a sign; other radixes write the two's complement of T's width.
    if (s.Radix() == 10) {
      s.WriteSignedInt64(value);
      return s;
    }
  }
  s.WriteUInt64Field(static_cast<std::make_unsigned_t<T>>(value));
  return s;
}

template <class E>
requires std::is_enum_v<E> TraceStream& operator<<(TraceStream& s, E value) noexcept {
  return s << static_cast<std::underlying_type_t<E>>(value);
}

}  // namespace yzo::detail

namespace yzo {
// The stream a trace statement writes to (the type an operator<< for a value of one's own takes)
// and the method scope with its begin and end lines.
using TraceStream = detail::TraceStream;
template <std::uint32_t Level>
using TraceScope = detail::TraceScope<Level>;
// A check site for a line that reports a failed check without throwing.
using CheckSite = detail::CheckSite;
// One trace line at a level, written only when the tracer takes that level.
using TraceLine = detail::TraceLine;
}  // namespace yzo

// Manipulators for trace streams.
namespace yzo::trace {

// "0x" and eight lowercase hexadecimal digits.
struct hex32 {
  constexpr explicit hex32(std::uint32_t v) noexcept : value(v) {}
  std::uint32_t value;
};
// "0x%08x (text)" of a result code.
struct result {
  constexpr explicit result(result_t v) noexcept : value(v) {}
  result_t value;
};
// "iid:%08x".
struct iid {
  constexpr explicit iid(std::uint32_t v) noexcept : value(v) {}
  std::uint32_t value;
};
// Lowercase hexadecimal digits, no prefix and no padding.
struct hex {
  constexpr explicit hex(std::uint64_t v) noexcept : value(v) {}
  std::uint64_t value;
};
// Field width of the next write.
struct width {
  constexpr explicit width(std::uint32_t v) noexcept : value(v) {}
  std::uint32_t value;
};
// Fill byte of padding.
struct fill {
  constexpr explicit fill(char v) noexcept : value(v) {}
  char value;
};
// Radix of the integers that follow: 8, 10 or 16.
struct radix {
  constexpr explicit radix(std::uint32_t v) noexcept : value(v) {}
  std::uint32_t value;
};
struct showbase {
  constexpr explicit showbase(bool v = true) noexcept : value(v) {}
  bool value;
};
enum class align { left, right, internal };
inline constexpr align left = align::left;
inline constexpr align right = align::right;
inline constexpr align internal = align::internal;

}  // namespace yzo::trace

namespace yzo::detail {
TraceStream& operator<<(TraceStream& s, trace::hex32 m) noexcept;
TraceStream& operator<<(TraceStream& s, trace::result m) noexcept;
TraceStream& operator<<(TraceStream& s, trace::iid m) noexcept;
TraceStream& operator<<(TraceStream& s, trace::hex m) noexcept;
TraceStream& operator<<(TraceStream& s, trace::width m) noexcept;
TraceStream& operator<<(TraceStream& s, trace::fill m) noexcept;
TraceStream& operator<<(TraceStream& s, trace::radix m) noexcept;
TraceStream& operator<<(TraceStream& s, trace::showbase m) noexcept;
TraceStream& operator<<(TraceStream& s, trace::align m) noexcept;
}  // namespace yzo::detail

#define YZO_TRACE(tracer, level) \
  for (::yzo::detail::TraceLine yzoTraceLine_((tracer), (level)); yzoTraceLine_; yzoTraceLine_.Submit()) \
  yzoTraceLine_.Stream()
