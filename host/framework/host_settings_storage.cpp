/*
 * Keeps a settings tree in memory and serves it through IStorage. Test code builds the tree with
 * At, Child, Number and Text; clients call Open with a path and get a NodeObject, from which
 * GetNode leads further down. Handed-out objects read the live nodes, so later edits show through
 * them. One recursive mutex in the storage guards the whole tree, and each client operation has a
 * failure point shared by all nodes. The functions at the end fill the tree with a sample set of
 * component profiles.
 */
#include "host/framework/host_settings_storage.h"

#include <cstring>

namespace refhost {

using product::settings::IStorage;
using product::settings::StorageValue;

namespace {

// Copies text and its zero into buffer when *size holds them; sets *size to what it needs.
yzo::result_t CopyName(const std::string& text, char* buffer, std::uint32_t* size) {
  // The count includes the zero: "Protection" needs 11. A null buffer gets eOk and 11 in *size; a
  // buffer of 10 gets eBufferTooSmall, also with 11, and is not written. The fit is decided before
  // *size is overwritten.
  const auto needed = static_cast<std::uint32_t>(text.size() + 1);
  const bool fits = buffer && *size >= needed;
  *size = needed;
  if (!buffer) return yzo::eOk;
  if (!fits) return yzo::eBufferTooSmall;
  std::memcpy(buffer, text.c_str(), needed);
  return yzo::eOk;
}

}  // namespace

// One node handed out: keeps the storage and the node alive.
class SettingsStorage::NodeObject final : public HostObject<IStorage> {
 public:
  NodeObject(Ref<SettingsStorage> storage, std::shared_ptr<Node> node)
      : m_storage(std::move(storage)), m_node(std::move(node)) {
    // Counts the handed-out objects still alive; the destructor takes it back.
    ++m_storage->m_nodesInUse;
  }

  yzo::result_t GetNode(const char* name, IStorage** node) override {
    if (!name || !node) return yzo::eInvalidArgument;
    // Arguments are checked first, so a rejected call is not counted. The point belongs to the
    // storage, so FailNth counts GetNode calls across all of its nodes.
    if (const yzo::result_t code = m_storage->m_failures[Operation::kGetNode].Check()) return code;
    const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
    const auto found = m_node->m_children.find(name);
    if (found == m_node->m_children.end()) return yzo::eNotFound;
    *node = Make<NodeObject>(m_storage, found->second).detach();
    return yzo::eOk;
  }

  yzo::result_t GetValue(const char* name, StorageValue* value, void* reserved) override {
    if (!name || !value || reserved) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_storage->m_failures[Operation::kGetValue].Check()) return code;
    const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
    const auto found = m_node->m_values.find(name);
    if (found == m_node->m_values.end()) return yzo::eNotFound;
    // A value is either a number or a text. The field not in use is reset, so a StorageValue
    // reused from an earlier call keeps nothing old.
    if (const auto* number = std::get_if<std::uint32_t>(&found->second)) {
      value->kind = StorageValue::eNumber;
      value->number = *number;
      value->text = yzo::types::basic_string_t<char>();
    } else {
      value->kind = StorageValue::eText;
      value->number = 0;
      value->text = std::string_view(std::get<std::string>(found->second));
    }
    return yzo::eOk;
  }

  yzo::result_t GetChildName(std::uint32_t index, char* buffer, std::uint32_t* size) override {
    if (!size) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_storage->m_failures[Operation::kGetChildName].Check()) return code;
    const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
    // An index past the last child ends an enumeration: callers count up from 0 until this code
    // comes back. Removing children in between can shift the indexes and make a caller skip a
    // name.
    if (index >= m_node->m_children.size()) return 0x80010103;
    return CopyName(std::next(m_node->m_children.begin(), index)->first, buffer, size);
  }

  yzo::result_t GetName(char* buffer, std::uint32_t* size) override {
    if (!size) return yzo::eInvalidArgument;
    if (const yzo::result_t code = m_storage->m_failures[Operation::kGetName].Check()) return code;
    const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
    return CopyName(m_node->m_name, buffer, size);
  }

 private:
  // The body runs before the members are released, so the storage still exists when the count
  // drops.
  ~NodeObject() override { --m_storage->m_nodesInUse; }

  // Declared before m_node and therefore destroyed after it, so the node is let go while the
  // storage is still held.
  Ref<SettingsStorage> m_storage;
  std::shared_ptr<Node> m_node;
};

// Finds or creates the child. The reference does not own the node: RemoveChild or Clear can end
// it, unless a NodeObject still shares it.
SettingsStorage::Node& SettingsStorage::Node::Child(const std::string& name) {
  const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
  auto& child = m_children[name];
  if (!child) child.reset(new Node(*m_storage, name));
  return *child;
}

// Replaces whatever the name held before, a text included. Returning the node lets calls be
// chained.
SettingsStorage::Node& SettingsStorage::Node::Number(const std::string& name, std::uint32_t value) {
  const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
  m_values[name] = value;
  return *this;
}

SettingsStorage::Node& SettingsStorage::Node::Text(const std::string& name, std::string value) {
  const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
  m_values[name] = std::move(value);
  return *this;
}

void SettingsStorage::Node::RemoveValue(const std::string& name) {
  const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
  m_values.erase(name);
}

// Only detaches the child from the tree. A client that already holds it can go on reading it and
// its subtree.
void SettingsStorage::Node::RemoveChild(const std::string& name) {
  const std::lock_guard<std::recursive_mutex> lock(m_storage->m_mutex);
  m_children.erase(name);
}

SettingsStorage::SettingsStorage() : m_top(new Node(*this, "")) {}

SettingsStorage::~SettingsStorage() = default;

// Creates each missing step of a backslash-separated path. "a\b" yields b under a, the empty path
// is the top node, and a trailing backslash adds nothing. The lock is held throughout while Child
// takes it again, which is why the mutex is recursive.
SettingsStorage::Node& SettingsStorage::At(std::string_view path) {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Node* node = m_top.get();
  while (!path.empty()) {
    const std::size_t end = path.find('\\');
    node = &node->Child(std::string(path.substr(0, end)));
    path = end == path.npos ? std::string_view() : path.substr(end + 1);
  }
  return *node;
}

// Empties the top node but keeps the node itself, so references and objects for the top stay
// usable.
void SettingsStorage::Clear() {
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_top->m_children.clear();
  m_top->m_values.clear();
}

// Splits the path as At does but creates nothing, and answers null at the first missing step. It
// takes no lock itself; Open calls it with m_mutex held.
std::shared_ptr<SettingsStorage::Node> SettingsStorage::Find(std::string_view path) {
  std::shared_ptr<Node> node = m_top;
  while (node && !path.empty()) {
    const std::size_t end = path.find('\\');
    const auto found = node->m_children.find(std::string(path.substr(0, end)));
    node = found == node->m_children.end() ? nullptr : found->second;
    path = end == path.npos ? std::string_view() : path.substr(end + 1);
  }
  return node;
}

yzo::result_t SettingsStorage::Open(const char* rootPath, const std::uint32_t* mode, std::uint32_t reserved,
                                    IStorage** storage) {
  // Bad arguments, including a mode other than kMode or a nonzero reserved, are refused before the
  // failure point counts the call.
  if (!rootPath || !mode || *mode != kMode || reserved || !storage) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures[Operation::kOpen].Check()) return code;
  const std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::shared_ptr<Node> node = Find(rootPath);
  if (!node) return yzo::eNotFound;
  *storage = Make<NodeObject>(Ref<SettingsStorage>(this), std::move(node)).detach();
  return yzo::eOk;
}

// A null group puts the profile directly under the top profiles node instead of inside a group.
const SampleComponent kSampleComponents[16] = {
    {"Protection", "File_Monitoring", "01543161CCDC542D8DC6D5E17B26530F", "fm"},
    {"Protection", "Web_Monitoring", "347C61EC1B247CA086AEAEB3060B1445", "wm"},
    {"Protection", "Mail_Monitoring", "6C30", "mm"},
    {"Protection", "BehaviorDetection", "55AB95899201B4D0B448E11A85645151", "bd"},
    {"Protection", "ExploitPrevention", "6D2C74FF4BD1821BE8DF550D827E3B58", "ep"},
    {"Protection", "ids", "BF516925BB37A8544C8EE19A24E15C05", "ids"},
    {"Protection", "Firewall", "C5381DC540506DBB210E2D300554E4CD", "fw"},
    {"Protection", "AMSI", "BE6196E82E8C202B5D9AC8E868E7FADE", "amsi"},
    {"Controls", "DeviceControl", "AA9B322F3D4A7480F9B13B52E5ACF4E6", "dc"},
    {"Controls", "WebControl", "AD031CF982E7E08EF64421C664267F2C", "wc"},
    {"Controls", "EntAppControl", "AB06CA9328F75D5F7A8BF011C707D2F9", "ac"},
    {"Controls", "AdaptiveAnomaliesControl", "07161905CBE4ADBE9012E537E74E4536", "aac"},
    {"Controls", "KeyboardAuthorization", "2979E4033E64C7243C03B17238CB1C40", "ka"},
    {"Encryption", "DiskEncryption", "6F1D0A5C29B84E7F8C3A51D2E4B6F7A8", "fde"},
    {"Encryption", "FileEncryption", "C6049F8841C4CFF5431B2A56A9DAE6CD", "fle"},
    {nullptr, "HipsTask", "E297A9954F20A641CC4614E807E2970A", "hips"},
};

// For group "Controls" and name "WebControl" the node is profiles\Controls\profiles\WebControl
// under kComponentsRoot; with an empty group the middle part falls away. Adding the same name
// again overwrites these three values and leaves any others in place.
void AddComponentProfile(SettingsStorage& storage, const std::string& group, const std::string& name,
                         const std::string& guid, const std::string& type) {
  std::string path = std::string(kComponentsRoot) + "\\profiles";
  if (!group.empty()) path += "\\" + group + "\\profiles";
  storage.At(path).Child(name).Number("persistent", 1).Text("component_guid", guid).Text("type", type);
}

void AddSampleComponents(SettingsStorage& storage) {
  const std::string profiles = std::string(kComponentsRoot) + "\\profiles";
  for (const char* group : {"Protection", "Controls", "Encryption"}) {
    // The group's own node is a profile too, and never a component.
    storage.At(profiles).Child(group).Number("persistent", 1).Text("component_guid", "1").Text("type", "group");
    // Called for its side effect: the group gets its inner profiles node even before a component
    // is added.
    storage.At(profiles + "\\" + group + "\\profiles");
  }
  for (const SampleComponent& c : kSampleComponents)
    AddComponentProfile(storage, c.group ? c.group : "", c.name, c.guid, c.type);
  // Profiles that are not components: a task without "persistent", a service, a hidden one.
  storage.At(profiles).Child("Updater").Text("type", "updater");
  storage.At(profiles).Child("Scan_My_Computer").Number("persistent", 0).Text("type", "ods");
  storage.At(profiles).Child("AVService").Number("persistent", 1).Number("ServiceId", 5).Text("type", "av");
  // Carries the same three values as a real component and differs by admflags, so a reader that
  // ignores that value would list it.
  storage.At(profiles + "\\Controls\\profiles")
      .Child("Hidden_Control")
      .Number("persistent", 1)
      .Number("admflags", 3)
      .Text("component_guid", "3A")
      .Text("type", "hidden");
}

}  // namespace refhost
