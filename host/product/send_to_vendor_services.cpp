/*
 * Answers lookups of stored objects and module files from two in-memory maps keyed by a 64-bit id.
 * Add fills a map, and the matching query joins the two 32-bit halves it receives into the key and
 * copies out what it finds, each service under its own mutex. RegisterWith offers both services to
 * a locator under their interface ids.
 */
#include "host/product/send_to_vendor_services.h"

#include <utility>

namespace refhost {

namespace {

constexpr yzo::result_t kNotFound = 0x8000004c;

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. Low
// 5 and high 1 give 0x100000005.
std::uint64_t Id(std::uint32_t low, std::uint32_t high) noexcept { return (std::uint64_t{high} << 32) | low; }

}  // namespace

void QuarantineObjectService::Add(std::uint64_t id, StoredObject object) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // Adding an id again replaces the earlier object.
  m_objects[id] = std::move(object);
}

yzo::result_t QuarantineObjectService::GetObjectInfo(std::uint32_t idLow, std::uint32_t idHigh,
                                                     product::facade::QuarantineObjectInfo* info) {
  if (!info) return yzo::eInvalidArgument;
  // An injected failure is answered before the lookup, so it also hides an unknown id. On every
  // failure info stays untouched.
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_objects.find(Id(idLow, idHigh));
  if (it == m_objects.end()) return kNotFound;
  info->objectId = it->first;
  info->storageNumber = it->second.storageNumber;
  info->descriptionKey = it->second.descriptionKey;
  info->originalPath = std::u16string_view(it->second.originalPath);
  return yzo::eOk;
}

void ModuleInfoService::Add(std::uint64_t id, std::u16string path) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_paths[id] = std::move(path);
}

yzo::result_t ModuleInfoService::GetModuleInfo(std::uint32_t idLow, std::uint32_t idHigh,
                                               product::facade::ModuleFileInfo* info) {
  if (!info) return yzo::eInvalidArgument;
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_paths.find(Id(idLow, idHigh));
  if (it == m_paths.end()) return kNotFound;
  const std::u16string_view path = it->second;
  // Either slash ends a folder, so "C:\dir\a.dll" gives the name "a.dll". A path without a
  // separator is its own name, and one that ends in a separator has an empty name.
  const std::size_t separator = path.find_last_of(u"\\/");
  info->moduleId = it->first;
  info->name = separator == path.npos ? path : path.substr(separator + 1);
  info->path = path;
  return yzo::eOk;
}

void SendToVendorServices::RegisterWith(ServiceLocator& locator) const {
  locator.Register(product::facade::IQuarantineObjectService::iid,
                   static_cast<product::facade::IQuarantineObjectService*>(quarantine.get()));
  locator.Register(product::facade::IModuleInfoService::iid,
                   static_cast<product::facade::IModuleInfoService*>(modules.get()));
}

}  // namespace refhost
