#pragma once
// The legacy runtime's "ProductServices" service object, with its two localizations: the text of
// a key, and the text of a key whose placeholders a record's fields fill. Texts are templates by
// key; in a structure's template "{SerId}" stands for the record's type id, and for a record based
// on cGuiErrorInfo (0x130500) "{ErrorCode}" for its error code (0x%08x) and "{Component}" for its
// component; for a record based on cProfileBase (0x160c00) "{ProfileName}" stands for its name and
// "{ProfileDisplayName}" for the name's display name (the name itself when it has none), as the
// key "switch(name, \"ProfileName\")" uses it. A key without a template answers the legacy "not
// found" (0x8000d002). Each operation
// has its failure point (a legacy result) and every call is recorded.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/varnel_abi.h"
#include "host/framework/failure_injection.h"

namespace refhost::legacy {

class Runtime;

class ProductServices {
 public:
  enum class Operation { kLocalizeText, kLocalizeStruct };
  struct Call {
    Operation operation;
    std::string key;
    std::uint32_t serId;  // the record's, 0xFFFFFFFF for a text
  };

  // Adds the service object to runtime's task manager, with the templates of the product's
  // profile errors.
  explicit ProductServices(Runtime& runtime);
  ProductServices(const ProductServices&) = delete;
  ProductServices& operator=(const ProductServices&) = delete;
  ~ProductServices();

  void SetTemplate(const std::string& key, std::u16string text);
  // The display name of a profile (and component) name; a new object knows the product's
  // components' names.
  void SetProfileDisplayName(const std::string& name, std::u16string text);
  FailurePoints<Operation>& failures() noexcept { return m_failures; }
  std::vector<Call> Calls() const;
  VarnelObject handle() const noexcept { return m_handle; }

  varnel::result_t LocalizeText(const char* key, VarnelObject text);
  varnel::result_t LocalizeStruct(const char* key, const cSerializable* record, VarnelObject text);

 private:
  varnel::result_t Localize(Operation operation, const char* key, const cSerializable* record, VarnelObject text);

  Runtime& m_runtime;
  VarnelObject m_handle;
  mutable std::mutex m_mutex;
  std::map<std::string, std::u16string> m_templates;
  std::map<std::u16string, std::u16string> m_displayNames;
  std::vector<Call> m_calls;
  FailurePoints<Operation> m_failures;
};

}  // namespace refhost::legacy
