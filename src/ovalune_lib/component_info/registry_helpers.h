#pragma once
// product::facade::component_info::registry::Key: a light handle on one node of the host's
// settings storage, with the node's name for trace lines. An empty Key stands for a node that
// does not exist.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "contracts/settings_storage.h"
#include "yzo/object.h"

namespace product::facade::component_info::registry {

class Key {
 public:
  Key() noexcept = default;
  Key(yzo::intrusive_ptr<product::settings::IStorage> node, yzo::intrusive_ptr<yzo::ITracer> tracer,
      std::string name) noexcept;
  // A node named as the storage names it (GetNameImpl).
  Key(yzo::intrusive_ptr<product::settings::IStorage> node, yzo::intrusive_ptr<yzo::ITracer> tracer);

  explicit operator bool() const noexcept { return static_cast<bool>(m_rootKey); }
  const std::string& Name() const noexcept { return m_name; }

  // The child node; empty (with a level-700 line) when the storage has none.
  Key OpenSubKey(const std::string& name) const;
  // The value of that name as a number or a text; none (with a level-700 line) when absent.
  std::optional<std::uint32_t> TryGetNumber(const std::string& name) const;
  std::optional<std::string> TryGetText(const std::string& name) const;
  // The value of that name as the storage holds it (typeName for the trace line); none when absent.
  std::optional<product::settings::StorageValue> TryGetValue(const std::string& name, const char* typeName) const;
  // The children's names; a failing enumeration throws yzo::CheckResultFailedException.
  std::set<std::string> GetSubkeysCollection() const;
  // The node's own name as the storage gives it; a failure throws
  // yzo::CheckResultFailedException.
  std::string GetNameImpl() const;

 private:
  yzo::intrusive_ptr<product::settings::IStorage> m_rootKey;
  yzo::intrusive_ptr<yzo::ITracer> m_tracer;
  std::string m_name;
};

}  // namespace product::facade::component_info::registry
