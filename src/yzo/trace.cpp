/*
 * Builds one trace line in a buffer lent by an ITracer and hands it back when the line is
 * complete. The inserters pass each value to a write method, which turns the stream's flags, width
 * and fill into a FormatSpec or uses a fixed one. The bytes then go through Reserve, which asks
 * the tracer for a larger block when the line outgrows the present one. A growth that fails sets
 * m_cut, and from then on further text is dropped while Submit still delivers what fitted. Nothing
 * here throws, so tracing can be used on failure paths.
 */
#include "yzo/trace.h"

#include <cstdio>
#include <cstring>

#include "yzo/exception.h"

namespace yzo::detail {

namespace {

std::string_view OrNull(const char* text) noexcept {
  return text ? std::string_view(text) : std::string_view("(null)");
}

}  // namespace

// Grants all n bytes or none. The returned pointer holds until the next call, since growing may
// move the block. With 250 of 256 bytes used, a request for 10 needs 260 and grows the block to
// 512.
char* TraceStream::Reserve(std::uint32_t n) noexcept {
  if (!m_buffer || m_cut) return nullptr;
  // Compares by subtraction, because m_used + n could wrap and look small enough to fit.
  if (n > 0xffffffffu - m_used) return nullptr;
  const std::uint32_t needed = m_used + n;
  if (needed > m_capacity) {
    // Doubling keeps the number of growths low. A capacity above 0x7fffffff would wrap when
    // doubled, so it goes straight to the maximum.
    std::uint32_t grown = m_capacity > 0x7fffffffu ? 0xffffffffu : 2 * m_capacity;
    if (grown < needed) grown = needed;
    const result_t r = m_record->tracer->BeginRecord(ITracer::kEnlarge, m_record, grown);
    // A tracer that cannot grow the record but kept the lent block gets the line cut here; one that
    // took the block back leaves nothing to submit.
    m_buffer = m_record->buffer;
    if (Failed(r) || !m_buffer) {
      // Later pieces are refused even if they are short enough to fit; otherwise the line would go
      // on after a gap.
      m_cut = true;
      if (!m_buffer) m_used = m_capacity = 0;
      return nullptr;
    }
    m_capacity = grown;
  }
  char* room = m_buffer + m_used;
  // The bytes count as used before they are written, so the caller must fill all n of them.
  m_used = needed;
  return room;
}

// Both buffer pointers are cleared before the tracer gets the block, so a second call submits
// nothing and no later write can reach a block already given back.
void TraceStream::Submit() noexcept {
  if (m_buffer) {
    char* buffer = m_buffer;
    m_record->buffer = nullptr;
    m_buffer = nullptr;
    m_record->tracer->SubmitRecord(buffer, m_used);
  }
  m_capacity = 0;
  m_used = 0;
}

// Exactly one of the octal and hex flags must be set to leave decimal; no flag, or both together,
// gives 10.
std::uint32_t TraceStream::Radix() const noexcept {
  switch (m_flags & kBaseField) {
    case kOct: return 8;
    case kHex: return 16;
    default: return 10;
  }
}

FormatSpec TraceStream::FieldSpec() const noexcept {
  FormatSpec fmt;
  fmt.width = m_width;
  fmt.radix = Radix();
  switch (m_flags & kAdjustField) {
    case kLeft: fmt.alignment = eAlignLeft; break;
    case kInternal: fmt.alignment = eAlignInternal; break;
    default: fmt.alignment = eAlignRight; break;
  }
  // Goes through unsigned char so that a fill byte of 0x80 or more is not sign-extended into a
  // huge code point.
  fmt.fill = static_cast<unsigned char>(m_fill);
  fmt.showBase = (m_flags & kShowBase) ? 1 : 0;
  return fmt;
}

void TraceStream::AppendBytes(const char* bytes, std::size_t n) noexcept {
  if (n == 0 || n > 0xffffffffu) return;
  if (char* room = Reserve(static_cast<std::uint32_t>(n))) std::memcpy(room, bytes, n);
}

void TraceStream::AppendFillBytes(char fill, std::uint32_t count) noexcept {
  if (count == 0) return;
  if (char* room = Reserve(count)) std::memset(room, fill, count);
}

// Runs over the text twice, first to measure and then to encode, so that one Reserve covers it and
// a line is never cut inside a character. Both passes must agree on each size: U+20AC counts 3
// bytes and writes 3, while an unpaired surrogate counts 1 and becomes a question mark.
void TraceStream::AppendUtf16AsUtf8(std::u16string_view text) noexcept {
  auto utf8Size = [](char32_t cp) -> std::uint32_t {
    if (cp >= 0xD800 && cp <= 0xDFFF) return 1;  // '?'
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  };
  std::uint64_t size = 0;
  // NextCodePoint moves i past the units it read, which is why neither loop has a step of its own.
  for (std::size_t i = 0; i < text.size();) size += utf8Size(text::detail::NextCodePoint(text, i));
  if (size == 0 || size > 0xffffffffu) return;
  char* out = Reserve(static_cast<std::uint32_t>(size));
  if (!out) return;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = text::detail::NextCodePoint(text, i);
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      *out++ = '?';
      continue;
    }
    out += text::detail::EncodeUtf8(cp, out);
  }
}

void TraceStream::WriteField(const char* prefix, std::uint32_t prefixLength, const char* text,
                             std::uint32_t textLength) noexcept {
  // A null pointer gives an empty view whatever its length says.
  WritePaddedText(*this, FieldSpec(), std::string_view(prefix, prefix ? prefixLength : 0),
                  std::string_view(text, text ? textLength : 0));
  EndField();
}

void TraceStream::WriteUtf16Field(const char16_t* text, std::uint32_t length) noexcept {
  WritePaddedText(*this, FieldSpec(), std::u16string_view(text, text ? length : 0));
  EndField();
}

void TraceStream::WriteU16StringField(const std::u16string& text) noexcept {
  WritePaddedText(*this, FieldSpec(), std::u16string_view(text));
  EndField();
}

void TraceStream::WriteUInt32Field(std::uint32_t value) noexcept { WriteUInt64Field(value); }

void TraceStream::WriteUInt64Field(std::uint64_t value) noexcept {
  const FormatSpec fmt = FieldSpec();
  WriteIntegerField(*this, fmt, value, fmt.radix, nullptr);
  EndField();
}

void TraceStream::WriteSignedInt64(std::int64_t value) noexcept {
  const FormatSpec fmt = FieldSpec();
  // The minus sign is for decimal. In hex or octal a negative value shows its 64-bit pattern, so
  // -1 in hex has sixteen f digits. Negating as unsigned also works for the smallest int64, whose
  // magnitude of 2^63 has no signed form.
  if (value < 0 && fmt.radix == 10)
    WriteIntegerField(*this, fmt, 0 - static_cast<std::uint64_t>(value), 10, "-");
  else
    WriteIntegerField(*this, fmt, static_cast<std::uint64_t>(value), fmt.radix, nullptr);
  EndField();
}

void TraceStream::WriteUInt64(std::uint64_t value) noexcept {
  const FormatSpec fmt = FieldSpec();
  WriteIntegerField(*this, fmt, value, fmt.radix, "");
  EndField();
}

void TraceStream::WriteDouble(double value) noexcept {
  char text[64];
  // A negative precision means unset and gives 6 significant digits, so 3.14159265 prints as
  // 3.14159.
  const int n = std::snprintf(text, sizeof(text), "%.*g", m_precision < 0 ? 6 : m_precision, value);
  // snprintf returns the length it wanted, not what it stored. A result of 64 or more is therefore
  // clamped to the 63 characters that lie before the terminator.
  if (n > 0) WriteField(nullptr, 0, text, static_cast<std::uint32_t>(n < 64 ? n : 63));
}

// Uses its own spec, so the stream's width, fill and base do not matter. The width of 10 is the
// two characters of the prefix plus eight digits, with the zeros placed between them: 0x57 becomes
// 0x00000057.
void TraceStream::WriteHex32(std::uint32_t value) noexcept {
  FormatSpec fmt;
  fmt.width = 10;
  fmt.fill = U'0';
  fmt.alignment = eAlignInternal;
  WriteIntegerField(*this, fmt, value, 16, "0x");
  EndField();
}

void TraceStream::WriteResultCode(result_t code) noexcept {
  WriteHex32(code);
  AppendBytes(" (");
  AppendBytes(GetResultCodeTextAny(code));
  AppendBytes(")");
}

// Writes the form file:line(expression),(condition) failed: and leaves the message to follow. A
// null string in the site shows as (null).
void TraceStream::WriteCheckSite(const CheckSite& site) noexcept {
  EndField();
  AppendBytes(OrNull(site.file));
  AppendBytes(":");
  WriteSignedInt64(site.line);
  AppendBytes("(");
  AppendBytes(OrNull(site.expression));
  AppendBytes("),(");
  AppendBytes(OrNull(site.condition));
  AppendBytes(") failed: ");
}

// Walks from the outer exception to the innermost, with a semicolon between the texts.
void TraceStream::WriteExceptionChain(const Exception& e) noexcept {
  EndField();
  for (const Exception* p = &e; p; p = p->GetNested()) {
    if (p != &e) AppendBytes(";");
    // The method is noexcept, so an exception escaping from the conversion would end the process.
    // Catching inside the loop also lets the remaining links be written.
    try {
      const types::basic_string_t<char16_t> text = p->GetDisplayText();
      AppendUtf16AsUtf8(text.view());
    } catch (...) {
      AppendBytes("<Exception display text conversion error>");
    }
  }
}

void WriteIidField(TraceStream& s, std::uint32_t iid) noexcept {
  FormatSpec fmt;
  // Four characters of prefix plus eight digits: 0x2a becomes iid:0000002a.
  fmt.width = 12;
  fmt.fill = U'0';
  fmt.alignment = eAlignInternal;
  WriteIntegerField(s, fmt, iid, 16, "iid:");
  s.SetWidth(0);
}

void WriteScopeLine(ITracer* tracer, std::uint32_t level, const std::u16string& name,
                    std::string_view suffix) noexcept {
  TraceLine line(tracer, level);
  // Stops before the name is converted when the line is not active.
  if (!line) return;
  line.Stream().AppendUtf16AsUtf8(name);
  line.Stream().AppendBytes(suffix);
  line.Submit();
}

TraceStream& operator<<(TraceStream& s, const char* text) noexcept {
  const std::string_view view = OrNull(text);
  s.WriteField(nullptr, 0, view.data(), static_cast<std::uint32_t>(view.size()));
  return s;
}

TraceStream& operator<<(TraceStream& s, char c) noexcept {
  s.WriteField(nullptr, 0, &c, 1);
  return s;
}

TraceStream& operator<<(TraceStream& s, std::string_view text) noexcept {
  s.WriteField(nullptr, 0, text.data(), static_cast<std::uint32_t>(text.size()));
  return s;
}

TraceStream& operator<<(TraceStream& s, const std::string& text) noexcept { return s << std::string_view(text); }

TraceStream& operator<<(TraceStream& s, const char16_t* text) noexcept {
  // A view built from null would read through it, so null takes the narrow overload, which prints
  // (null).
  if (!text) return s << static_cast<const char*>(nullptr);
  return s << std::u16string_view(text);
}

TraceStream& operator<<(TraceStream& s, std::u16string_view text) noexcept {
  s.WriteUtf16Field(text.data(), static_cast<std::uint32_t>(text.size()));
  return s;
}

TraceStream& operator<<(TraceStream& s, const std::u16string& text) noexcept {
  s.WriteU16StringField(text);
  return s;
}

// The wide overloads below reinterpret their pointers as char16_t and depend on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 units on Windows");

TraceStream& operator<<(TraceStream& s, const wchar_t* text) noexcept {
  return s << reinterpret_cast<const char16_t*>(text);
}

TraceStream& operator<<(TraceStream& s, std::wstring_view text) noexcept {
  return s << std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

TraceStream& operator<<(TraceStream& s, const types::basic_string_t<char16_t>& text) noexcept {
  return s << text.view();
}

TraceStream& operator<<(TraceStream& s, const types::basic_string_t<char>& text) noexcept { return s << text.view(); }

TraceStream& operator<<(TraceStream& s, bool value) noexcept {
  return s << (value ? std::string_view("true") : std::string_view("false"));
}

TraceStream& operator<<(TraceStream& s, const void* pointer) noexcept {
  // The default spec ignores the stream's settings; the width is still cleared afterwards so that
  // it does not carry over to the next field.
  WriteIntegerField(s, FormatSpec{}, reinterpret_cast<std::uintptr_t>(pointer), 16, "0x");
  s.SetWidth(0);
  return s;
}

TraceStream& operator<<(TraceStream& s, double value) noexcept {
  s.WriteDouble(value);
  return s;
}

TraceStream& operator<<(TraceStream& s, const IntegerArg& arg) noexcept {
  WriteInteger(s, arg);
  s.SetWidth(0);
  return s;
}

TraceStream& operator<<(TraceStream& s, const Exception& e) noexcept {
  s.WriteExceptionChain(e);
  return s;
}

TraceStream& operator<<(TraceStream& s, const CheckSite& site) noexcept {
  s.WriteCheckSite(site);
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::hex32 m) noexcept {
  s.WriteHex32(m.value);
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::result m) noexcept {
  s.WriteResultCode(m.value);
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::iid m) noexcept {
  WriteIidField(s, m.value);
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::hex m) noexcept {
  WriteIntegerField(s, FormatSpec{}, m.value, 16, "");
  s.SetWidth(0);
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::width m) noexcept {
  s.SetWidth(m.value);
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::fill m) noexcept {
  s.SetFill(m.value);
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::radix m) noexcept {
  // A radix other than 16 or 8 selects decimal.
  s.SetBaseFlag(m.value == 16 ? TraceStream::kHex : m.value == 8 ? TraceStream::kOct : TraceStream::kDec);
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::showbase m) noexcept {
  s.SetFlags(static_cast<std::uint16_t>(m.value ? (s.Flags() | TraceStream::kShowBase)
                                                : (s.Flags() & ~TraceStream::kShowBase)));
  return s;
}

TraceStream& operator<<(TraceStream& s, trace::align m) noexcept {
  s.SetAdjustFlag(m == trace::align::left       ? TraceStream::kLeft
                  : m == trace::align::internal ? TraceStream::kInternal
                                                : TraceStream::kRight);
  return s;
}

}  // namespace yzo::detail
