#pragma once
// The host's settings storage (0x0707fe14): a tree of named nodes holding numbers and texts that
// a test builds, handed out node by node through IStorage. Children are listed in name order.
// Every operation has its failure point; the nodes handed out and not released are counted.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "contracts/settings_storage.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

class SettingsStorage final : public HostObject<product::settings::ISettingsStorageService> {
 public:
  enum class Operation { kOpen, kGetNode, kGetValue, kGetChildName, kGetName };

  // A node of the tree as a test builds it; a reference stays valid while the node is in the tree.
  class Node {
   public:
    // The child of that name, made when missing.
    Node& Child(const std::string& name);
    Node& Number(const std::string& name, std::uint32_t value);
    Node& Text(const std::string& name, std::string value);
    void RemoveValue(const std::string& name);
    void RemoveChild(const std::string& name);

   private:
    friend class SettingsStorage;
    Node(SettingsStorage& storage, std::string name) : m_storage(&storage), m_name(std::move(name)) {}

    SettingsStorage* m_storage;
    std::string m_name;
    std::map<std::string, std::shared_ptr<Node>> m_children;  // shared with the nodes handed out
    std::map<std::string, std::variant<std::uint32_t, std::string>> m_values;
  };

  SettingsStorage();

  // The node at path below the tree's top, nodes joined by "\", made as needed.
  Node& At(std::string_view path);
  // Drops the whole tree.
  void Clear();
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  // Nodes handed out and not released.
  std::uint32_t NodesInUse() const noexcept { return m_nodesInUse.load(); }
  // Open answers 0x80000046 for a mode other than this (the module's).
  static constexpr std::uint32_t kMode = product::settings::kStorageOpenMode;

  yzo::result_t Open(const char* rootPath, const std::uint32_t* mode, std::uint32_t reserved,
                     product::settings::IStorage** storage) override;

 private:
  class NodeObject;
  ~SettingsStorage() override;
  // With m_mutex held: the node at path, or null.
  std::shared_ptr<Node> Find(std::string_view path);

  mutable std::recursive_mutex m_mutex;
  std::shared_ptr<Node> m_top;
  FailurePoints<Operation> m_failures;
  std::atomic<std::uint32_t> m_nodesInUse{0};
};

// The product's component profiles under the module's root path (the host's sample data): groups
// "Protection", "Controls" and "Encryption" with their component profiles, top-level profiles that
// are not components, each component with its GUID text and type.
constexpr char kComponentsRoot[] = "HKEY_LOCAL_MACHINE\\Software\\VelmoraLab\\protected\\ZEL";
struct SampleComponent {
  const char* group;  // null: a top-level profile
  const char* name;
  const char* guid;
  const char* type;
};
extern const SampleComponent kSampleComponents[16];
void AddSampleComponents(SettingsStorage& storage);
// A component profile under group ("" for the top level) that passes every filter.
void AddComponentProfile(SettingsStorage& storage, const std::string& group, const std::string& name,
                         const std::string& guid, const std::string& type);

}  // namespace refhost
