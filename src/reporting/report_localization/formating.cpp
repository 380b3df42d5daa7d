/*
 * Formats the raw values of report records for display and adds the row groups that several
 * descriptions share. Numbers and addresses are written directly, while worded values build a key
 * from a code and ask a localizer for its text. Zero often means "no value" here and gives an
 * empty text, which drops the row. Error codes go from the specific to the general: the updater's
 * own text, the system error text, then a general text that carries the code.
 */
#include "reporting/report_localization/formating.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <sstream>

#include "platform/datetime_helpers.h"
#include "yzo/check.h"
#include "yzo/text.h"

namespace report_localization {

namespace {

// Appends value's digits in radix (10 or 16, lower case).
void AppendNumber(text_t& out, std::uint64_t value, int radix) {
  // The largest 64-bit value has 20 decimal or 16 hexadecimal digits, so to_chars has room in
  // either radix; a smaller radix would need a larger buffer.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value, radix).ptr;
  for (const char* p = digits; p != end; ++p) out.push_back(static_cast<char16_t>(*p));
}

void AppendDottedQuad(text_t& out, std::uint32_t address) {
  // Top byte first: 0xC0A80001 gives 192.168.0.1. The last pass has shift 0 and adds no dot.
  for (int shift = 24; shift >= 0; shift -= 8) {
    AppendNumber(out, (address >> shift) & 0xff, 10);
    if (shift) out.push_back(u'.');
  }
}

// Groups in "%x" separated by ':', the first run of two or more zero groups written "::", and for
// the addresses that embed an IPv4 address the last 32 bits as a dotted quad.
void WriteIpv6Text(text_t& out, std::uint64_t high, std::uint64_t low) {
  std::uint16_t groups[8];
  // Group 0 is the top 16 bits of high, so 0x20010db800000000 gives 2001, db8, 0, 0.
  for (int i = 0; i < 4; ++i) {
    groups[i] = static_cast<std::uint16_t>(high >> (48 - 16 * i));
    groups[4 + i] = static_cast<std::uint16_t>(low >> (48 - 16 * i));
  }
  if (high == 0 && low == 0) {
    out.append(std::u16string_view(u"::"));
    return;
  }
  const bool headZero = high == 0;
  const std::uint32_t last32 = static_cast<std::uint32_t>(low);
  // The embedded forms are the IPv4-compatible, mapped and translated prefixes and the ISATAP
  // marker 5efe in the sixth group. The 0x10000 limit keeps small addresses such as ::1 out of the
  // dotted form.
  const bool dotted =
      (headZero && ((groups[4] == 0 && groups[5] == 0 && last32 >= 0x10000) ||
                    (groups[4] == 0 && groups[5] == 0xffff) || (groups[4] == 0xffff && groups[5] == 0))) ||
      groups[5] == 0x5efe;
  // The dotted quad replaces the last two groups, so neither the search for zeros nor the group
  // loop may reach them.
  const int count = dotted ? 6 : 8;

  // The first run of at least two zero groups wins, not the longest: 1:0:0:2:0:0:0:3 becomes
  // 1::2:0:0:0:3. A single zero group stays "0".
  int runStart = -1, runLength = 0;
  for (int i = 0; i < count && runStart < 0; ++i) {
    int length = 0;
    while (i + length < count && groups[i + length] == 0) ++length;
    if (length >= 2) {
      runStart = i;
      runLength = length;
    }
    // Skips the zeros just counted; the loop's own step then passes the nonzero group that ended
    // them.
    i += length;
  }

  bool afterRun = false;
  for (int i = 0; i < count;) {
    if (i == runStart) {
      out.append(std::u16string_view(u"::"));
      afterRun = true;
      i += runLength;
      continue;
    }
    // "::" already separates the groups on both sides, so the group after it gets no further
    // colon.
    if (i > 0 && !afterRun) out.push_back(u':');
    afterRun = false;
    AppendNumber(out, groups[i], 16);
    ++i;
  }
  if (dotted) {
    if (!afterRun) out.push_back(u':');
    AppendDottedQuad(out, last32);
  }
}

}  // namespace

std::shared_ptr<ILocalizer> GetLocalizer(ILocalizerCache& cache, const text_t& section) {
  std::shared_ptr<ILocalizer> localizer;
  cache.Get(localizer, section);
  return localizer;
}

DescriptionLocalizer OpenDescriptionRows(ILocalizerCache& cache) {
  return DescriptionLocalizer(GetLocalizer(cache, u"report\\description_rows"), u"\r\n");
}

text_t FormatUnixTime(std::uint32_t seconds) {
  if (seconds == 0) return {};
  return FormatLocalDateTime(FileTimeValue::FromUnixTime(seconds), u"");
}

text_t FormatFileTime(const std::uint64_t& fileTime) {
  if (fileTime == 0) return {};
  return FormatLocalDateTime(FileTimeValue(fileTime), u"");
}

text_t FormatIpAddress(const IpAddress& address) {
  text_t text;
  if (address.version == 4) {
    AppendDottedQuad(text, address.ipv4);
  } else {
    YZO_CHECK_AT("formating", 82, address.version == 6);
    WriteIpv6Text(text, address.ipv6High, address.ipv6Low);
  }
  return text;
}

text_t BytesToHex(const yzo::types::vector_t<std::uint8_t>& bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  text_t text;
  text.reserve_extra(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    // High half first, so the byte 0x4f gives "4F".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xf]);
  }
  return text;
}

text_t FormatUInt64(std::uint64_t value) {
  text_t text;
  if (value != 0) AppendNumber(text, value, 10);
  return text;
}

void AppendNarrowToWide(text_t& out, std::string_view text) {
  // Every multibyte encoding of the C library keeps ASCII as it is; the enumeration names that
  // make most keys are ASCII and skip the character-by-character conversion.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // The old length must be read before resize, and out.begin() after it, since resizing may move
    // the buffer.
    const text_t::size_type offset = out.size();
    out.resize(offset + static_cast<text_t::size_type>(text.size()));
    std::copy(text.begin(), text.end(), out.begin() + offset);
    return;
  }
  const yzo::result_t r = yzo::text::MultibyteToUtf16(text, out, out.size());
  if (yzo::Failed(r)) yzo::text::ThrowConversionFailure(r);
}

text_t NarrowToWide(const std::string& text) {
  text_t wide;
  AppendNarrowToWide(wide, text);
  return wide;
}

LocalizationParams::value_type MakeParam(const text_t& name, const text_t& value) { return {name, value}; }

// The separator goes before each text but the first. Empty texts are not skipped: "a", "" and "b"
// joined with "," give "a,,b".
text_t JoinTexts(std::span<const text_t> texts, const text_t& separator) {
  text_t joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) joined.append(separator);
    joined.append(texts[i]);
  }
  return joined;
}

text_t FormatSystemErrorWithParams(ILocalizerCache& cache, std::int32_t code, const LocalizationParams& params) {
  if (code >= 0) return {};
  const text_t codeText = yzo::text::WidenTextRef("0x" + ToHexString(code, 8));
  const std::shared_ptr<ILocalizer> localizer = GetLocalizer(cache, u"report\\system_error");
  text_t text;
  // The caller's parameters serve only the specific key. The general text receives just ErrorCode,
  // and it is asked through Localize, so a failure there is not turned into an empty text.
  if (yzo::Succeeded(localizer->TryLocalize(text_t(u"Error_") + codeText, params, text))) return text;
  localizer->Localize(text, u"Error_Other", LocalizationParams{MakeParam(u"ErrorCode", codeText)});
  return text;
}

text_t FormatSystemError(ILocalizerCache& cache, std::int32_t code) {
  return FormatSystemErrorWithParams(cache, code, LocalizationParams());
}

text_t FormatUpdaterError(ILocalizerCache& cache, std::uint32_t code) {
  const text_t key = yzo::text::WidenTextRef("Error_0x" + ToHexString(code, 8));
  text_t text;
  // Only eOk ends the search here; a different result, even another success code, goes on to the
  // system error text.
  if (GetLocalizer(cache, u"report\\updater_error")->TryLocalize(key, text) == yzo::eOk) return text;
  // The cast makes codes from 0x80000000 up negative, so they are worded as system errors; a
  // smaller code without an updater text gives an empty text.
  return FormatSystemError(cache, static_cast<std::int32_t>(code));
}

text_t FormatIncompatiblePatchReason(ILocalizerCache& cache, const text_t& patchId) {
  text_t text;
  GetLocalizer(cache, u"report\\encryption_common")
      ->Localize(text, u"ReasonIncompatiblePatch", LocalizationParams{MakeParam(u"IncompatiblePatchId", patchId)});
  return text;
}

text_t FormatProtocol(ILocalizer& localizer, std::uint8_t protocol, std::uint16_t ethernetProtocol) {
  text_t key;
  // 255 marks a record whose protocol is given by the Ethernet number: 255 with 2054 asks for
  // "EthProtocol_2054", while protocol 6 asks for "Protocol_6" and ignores the Ethernet number.
  if (protocol == 255) {
    key.append(std::u16string_view(u"EthProtocol_"));
    AppendNumber(key, ethernetProtocol, 10);
  } else {
    key.append(std::u16string_view(u"Protocol_"));
    AppendNumber(key, protocol, 10);
  }
  text_t text;
  localizer.Localize(text, key);
  return text;
}

const char16_t* SizeDimensionKey(std::uint32_t dimension) {
  static constexpr const char16_t* kKeys[] = {u"BytesSize", u"KbSize", u"MbSize", u"GbSize", u"TbSize"};
  if (dimension >= std::size(kKeys))
    throw yzo::CheckFailedException("localization_logic", 212) << "Cannot find key for size dimension";
  return kKeys[dimension];
}

text_t FormatSize(ILocalizerCache& cache, std::uint32_t bytes) {
  if (bytes == 0) return {};
  double size = bytes;
  std::uint32_t dimension = 0;
  // 1536 bytes become 1.5 with KbSize. The largest 32-bit count stops at dimension 3 and reads 4.0
  // with GbSize; the limit of 4 matches the last index in SizeDimensionKey.
  while (size >= 1024 && dimension < 4) {
    size /= 1024;
    ++dimension;
  }
  std::ostringstream number;
  // A stream starts with the global locale, which could bring a decimal comma or digit grouping;
  // the classic locale fixes the form.
  number.imbue(std::locale::classic());
  if (dimension == 0)
    number << size;
  else
    number << std::fixed << std::setprecision(1) << size;
  const text_t key = SizeDimensionKey(dimension);
  text_t text;
  GetLocalizer(cache, u"report\\updater_params")
      ->Localize(text, key, LocalizationParams{MakeParam(u"Size", yzo::text::WidenTextRef(number.str()))});
  return text;
}

void AddUserInfoRow(DescriptionLocalizer& description, const text_t& userName, const text_t& userOrigin) {
  if (userName.empty()) return;
  description.AddRow(u"UserInfo",
                     LocalizationParams{MakeParam(u"UserName", userName), MakeParam(u"UserOrigin", userOrigin)});
}

void AddRemoteSessionRows(DescriptionLocalizer& description, const RemoteSessionInfo& session) {
  // Session 0 gets no row; others are written in hexadecimal without padding, so 999 gives
  // "0x3e7".
  if (session.sessionId != 0) {
    text_t id(u"0x");
    AppendNumber(id, session.sessionId, 16);
    description.AddRow(u"RemoteSession", id);
  }
  // Name and address share one row when both are known; otherwise the one that is known is used.
  // With neither, the last branch passes an empty text, which leaves the row out.
  if (!session.hostName.empty() && !session.hostIpAddress.empty())
    description.AddRow(u"RemoteHostWithIP", LocalizationParams{MakeParam(u"HostName", session.hostName),
                                                               MakeParam(u"HostIpAddress", session.hostIpAddress)});
  else if (!session.hostName.empty())
    description.AddRow(u"RemoteHost", session.hostName);
  else
    description.AddRow(u"RemoteHost", session.hostIpAddress);
}

// A pid of 0 formats as an empty text, so its row is left out.
void AddApplicationRows(DescriptionLocalizer& description, const ApplicationInfo& application) {
  description.AddRow(u"ApplicationName", application.name)
      .AddRow(u"ApplicationPath", application.path)
      .AddRow(u"ApplicationPID", FormatUInt64(application.pid));
}

}  // namespace report_localization
