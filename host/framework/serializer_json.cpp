// The JSON form (serializer.h), through nlohmann/json: an object per record, a member per field.
#include "host/framework/serializer.h"

#include <limits>
#include <string>
#include <string_view>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "host/framework/serializer_walk.h"

namespace refhost {

namespace {

using namespace record_walk;

// Converts in two calls: the first, without a buffer, measures the result and the second fills it.
// Empty text returns early because the API reports a zero length as an error, which would look
// like the failure below.
std::string Utf8Of(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  // An unpaired surrogate becomes U+FFFD.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) Fail(yzo::eOutOfMemory);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::u16string Utf16Of(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  // With MB_ERR_INVALID_CHARS the measuring call gives 0 for malformed UTF-8, so bad text becomes
  // eInvalidArgument here.
  Require(units > 0);
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, reinterpret_cast<wchar_t*>(out.data()),
                        units);
  return out;
}

// Both directions find fields by name; data files hold plain records: a held record has no JSON
// form.
struct JsonNames : FormDefaults {
  // With this false, the walk answers eNotSupported on reaching a held field and compiles out its
  // calls to HeldType and HeldBody, which is why the JSON forms have neither.
  static constexpr bool kHeldRecords = false;
  // Runs before Field, which uses the name as a key.
  static void Name(const char* name) { Require(name != nullptr); }
};

// A Node is a reference into the document tree, so assigning to it sets the value in place. Field
// relies on operator[] adding a missing member as null, which the value call then overwrites.
class JsonWriter final : public JsonNames {
 public:
  using Node = nlohmann::json&;

  static Node Field(Node object, const SerFieldDescriptor& field) { return object[field.name]; }
  static void Unsigned(Node at, std::uint64_t value, unsigned) { at = value; }
  static void Bool(Node at, bool value) { at = value; }
  static void Signed(Node at, std::int64_t value) { at = value; }
  static void Text(Node at, std::u16string_view text) { at = Utf8Of(text); }
  static Node Vector(Node at, const VectorInfo&, std::uint32_t) {
    // Set before any element is added, so an empty vector appears as [] and not as null, which
    // Items would refuse.
    at = nlohmann::json::array();
    return at;
  }
  static Node Item(Node elements, const VectorInfo& info) {
    // A record element starts as an object, so that one without fields still passes EnterRecord
    // when read back. The returned reference lasts until the next push_back, and the walk finishes
    // each item before asking for another.
    elements.push_back(info.element ? nlohmann::json::object() : nlohmann::json());
    return elements.back();
  }
};

// Each accessor checks the JSON type before calling get. A mismatch would otherwise throw the
// library's own exception, which Guarded does not catch, and since Guarded is noexcept that would
// end the process.
class JsonReader final : public JsonNames {
 public:
  using Node = const nlohmann::json&;

  static void EnterRecord(Node object) { Require(object.is_object()); }
  static Node Field(Node object, const SerFieldDescriptor& field) {
    // A missing member is refused, while members that no field names are ignored.
    const auto found = object.find(field.name);
    Require(found != object.end());
    return *found;
  }
  static std::uint64_t Unsigned(Node value, unsigned bytes) {
    // The parser keeps non-negative integers as unsigned, so -1 and 1.0 both fail here. The bound
    // below then lets a one-byte field take 255 but not 256.
    Require(value.is_number_unsigned());
    const auto number = value.get<std::uint64_t>();
    Require(number <= MaxUnsigned(bytes));
    return number;
  }
  static bool Bool(Node value) {
    Require(value.is_boolean());
    return value.get<bool>();
  }
  static std::int64_t Signed(Node value) {
    // A non-negative integer is stored unsigned and may exceed the signed range:
    // 9223372036854775808 is refused instead of turning negative.
    Require(value.is_number_integer() &&
            !(value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()));
    return value.get<std::int64_t>();
  }
  static std::u16string Text(Node value) {
    Require(value.is_string());
    return Utf16Of(value.get_ref<const std::string&>());
  }
  static Node Items(Node at, const VectorInfo&) {
    // The walk narrows the size to 32 bits, so a longer array would lose elements unnoticed.
    Require(at.is_array() && at.size() <= 0xFFFFFFFFu);
    return at;
  }
};

}  // namespace

result_t Serializer::ToJson(const void* record, const SerObjDescriptor* descriptor, std::string& out) const {
  return Run(m_failures[Step::kToJson], record && descriptor, [&] {
    // Starting from an object makes a record without fields come out as {}.
    nlohmann::json document = nlohmann::json::object();
    JsonWriter writer;
    RecordWriter<JsonWriter>(writer).Record(*descriptor, document, static_cast<const std::uint8_t*>(record), 0);
    std::string text = document.dump(2);
    out.swap(text);
  });
}

result_t Serializer::FromJson(std::string_view json, void* record, const SerObjDescriptor* descriptor) const {
  return Run(m_failures[Step::kFromJson], record && descriptor, [&] {
    nlohmann::json document;
    // A parse error has to be turned into a WalkFailure here, as Guarded does not know the
    // library's exceptions.
    try {
      document = nlohmann::json::parse(json.begin(), json.end());
    } catch (const nlohmann::json::exception&) {
      Fail(yzo::eInvalidArgument);
    }
    // Fields are read into a separate record that replaces the target's contents after the last
    // one succeeds, so bad JSON leaves the caller's record alone.
    FreshRecord fresh(*descriptor);
    JsonReader reader;
    RecordReader<JsonReader>(reader, m_lookup).Record(*descriptor, document, fresh.get(), 0);
    fresh.MoveInto(record);
  });
}

}  // namespace refhost
