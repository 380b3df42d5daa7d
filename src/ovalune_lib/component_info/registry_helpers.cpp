/*
 * Wraps one storage node: reading its values, opening its children and listing their names.
 * Look-ups by name treat every failure as absence, with a trace line and an empty result, while
 * listing the children or asking for the node's own name throws. Each of these calls goes straight
 * to m_rootKey, so a caller has to test a Key from OpenSubKey before using it. Child keys share
 * their parent's tracer.
 */
#include "ovalune_lib/component_info/registry_helpers.h"

#include <cstring>
#include <vector>

#include "yzo/exception.h"
#include "yzo/trace.h"

namespace product::facade::component_info::registry {
namespace {

using product::settings::IStorage;
using product::settings::StorageValue;

constexpr char kSource[] = "registry_helpers";
constexpr char kSucceeded[] = "YZO_SUCCEEDED(_result)";
constexpr std::uint32_t kFirstNameBuffer = 64;
constexpr yzo::result_t kNoMoreItems = 0x80010103;

}  // namespace

Key::Key(yzo::intrusive_ptr<IStorage> node, yzo::intrusive_ptr<yzo::ITracer> tracer, std::string name) noexcept
    : m_rootKey(std::move(node)), m_tracer(std::move(tracer)), m_name(std::move(name)) {}

Key::Key(yzo::intrusive_ptr<IStorage> node, yzo::intrusive_ptr<yzo::ITracer> tracer)
    : m_rootKey(std::move(node)), m_tracer(std::move(tracer)) {
  // Fetched in the body because GetNameImpl needs m_rootKey in place.
  m_name = GetNameImpl();
}

Key Key::OpenSubKey(const std::string& name) const {
  yzo::intrusive_ptr<IStorage> key;
  const yzo::result_t r = m_rootKey->GetNode(name.c_str(), key.put());
  if (yzo::Failed(r)) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << yzo::CheckSite{kSource, __LINE__,
                                                           "m_rootKey->GetNode(name.c_str(), key.Ref())", kSucceeded}
                                         << "result = " << yzo::trace::hex32(r)
                                         << " on product::facade::component_info::registry::Key::OpenSubKey(" << m_name
                                         << "\\" << name << ")";
    return {};
  }
  // The child carries only the name asked for, not its path, so a trace line shows no more than
  // the last two levels.
  return Key(std::move(key), m_tracer, name);
}

std::optional<StorageValue> Key::TryGetValue(const std::string& name, const char* typeName) const {
  StorageValue value;
  const yzo::result_t r = m_rootKey->GetValue(name.c_str(), &value, nullptr);
  if (yzo::Failed(r)) {
    YZO_TRACE(m_tracer, yzo::eTraceInfo) << yzo::CheckSite{kSource, __LINE__,
                                                           "m_rootKey->GetValue(name.c_str(), value, nullptr)",
                                                           kSucceeded}
                                         << "result = " << yzo::trace::hex32(r)
                                         << " on product::facade::component_info::registry::Key::TryGetValue<"
                                         << typeName << ">(" << m_name << "\\" << name << ")";
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> Key::TryGetNumber(const std::string& name) const {
  const auto value = TryGetValue(name, "unsigned int");
  if (!value) return std::nullopt;
  return value->number;
}

std::optional<std::string> Key::TryGetText(const std::string& name) const {
  const auto value = TryGetValue(name, "std::string");
  if (!value) return std::nullopt;
  return std::string(value->text.view());
}

std::set<std::string> Key::GetSubkeysCollection() const {
  std::set<std::string> names;
  std::vector<char> buffer(kFirstNameBuffer);
  for (std::uint32_t index = 0;;) {
    // size goes in as the room available and comes back as the room needed, so it is set anew on
    // each round.
    auto size = static_cast<std::uint32_t>(buffer.size());
    const yzo::result_t r = m_rootKey->GetChildName(index, buffer.data(), &size);
    if (r == kNoMoreItems) return names;
    // With the first 64 bytes, a name that needs 80 grows the buffer to 80 and is asked for again.
    // A too-small answer that wants no more than the buffer already has goes on to the failure
    // test below instead of looping forever.
    if (r == yzo::eBufferTooSmall && size > buffer.size()) {
      buffer.resize(size);  // the same index again
      continue;
    }
    if (yzo::Failed(r))
      throw yzo::CheckResultFailedException(kSource, __LINE__, r)
          << " on product::facade::component_info::registry::Key::GetSubkeysCollection for node #" << index;
    // strnlen stays inside the buffer even when no terminator was written; the set drops repeated
    // names.
    names.emplace(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
    ++index;
  }
}

std::string Key::GetNameImpl() const {
  std::uint32_t size = 0;
  yzo::result_t r = m_rootKey->GetName(nullptr, &size);
  // One more than the reported size leaves room for a terminator and keeps the buffer from being
  // empty when size is 0. If the first call failed, the second is skipped and the throw below
  // reports the first result.
  std::vector<char> buffer(size + 1);
  if (yzo::Succeeded(r)) {
    size = static_cast<std::uint32_t>(buffer.size());
    r = m_rootKey->GetName(buffer.data(), &size);
  }
  if (yzo::Failed(r))
    throw yzo::CheckResultFailedException(kSource, __LINE__, r)
        << " on product::facade::component_info::registry::Key::GetNameImpl";
  return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

}  // namespace product::facade::component_info::registry
