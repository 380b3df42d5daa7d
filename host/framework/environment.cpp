/*
 * Keeps variables in a map under lower-cased names and replaces %Name% references in a text from
 * it. Set, Remove and ExpandText pass names through Key, so they agree on case, and share m_mutex.
 * Expand adds the failure point, argument checks and result codes around ExpandText.
 */
#include "host/framework/environment.h"

#include <new>
#include <stdexcept>

namespace refhost {

Environment::~Environment() = default;

// Folds only A to Z; other letters keep their case, so names that differ in the case of an
// accented letter stay distinct.
std::u16string Environment::Key(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& c : key)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return key;
}

void Environment::Set(std::u16string_view name, std::u16string_view value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_variables[Key(name)] = std::u16string(value);
}

void Environment::Remove(std::u16string_view name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_variables.erase(Key(name));
}

// With TEMP set to C:\T, "50%x%TEMP%" first looks up x, keeps "50%x" and resumes at the second
// sign, which then opens %TEMP%, giving "50%xC:\T". Inserted values are not scanned again.
std::u16string Environment::ExpandText(std::u16string_view text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::u16string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find(u'%', pos);
    if (open == std::u16string_view::npos) break;
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) break;
    const auto it = m_variables.find(Key(text.substr(open + 1, close - open - 1)));
    if (it == m_variables.end()) {
      // Unknown: the opening sign stays and the closing one may open the next reference.
      result.append(text.substr(pos, close - pos));
      pos = close;
      continue;
    }
    result.append(text.substr(pos, open - pos));
    result.append(it->second);
    pos = close + 1;
  }
  result.append(text.substr(pos));
  return result;
}

yzo::result_t Environment::Expand(const char16_t* text, yzo::types::basic_string_t<char16_t>* out) {
  if (const yzo::result_t failure = m_failures.Check()) return failure;
  if (!text || !out) return yzo::eInvalidArgument;
  try {
    const std::u16string expanded = ExpandText(text);
    out->assign(expanded.data(), static_cast<std::uint32_t>(expanded.size()));
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  } catch (const std::length_error&) {
    return yzo::eOutOfMemory;
  }
}

}  // namespace refhost
