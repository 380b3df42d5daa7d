/*
 * Tracks a skipped flag for each known id and a log of the requested ids, both under one mutex.
 */
#include "host/product/object_skip_service.h"

#include <utility>

namespace refhost {

void ObjectSkipService::AddObject(std::uint32_t objectId) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  // emplace leaves an existing entry alone, so adding a skipped id again does not clear its flag.
  m_objects.emplace(objectId, false);
}

bool ObjectSkipService::IsSkipped(std::uint32_t objectId) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_objects.find(objectId);
  return it != m_objects.end() && it->second;
}

std::vector<std::uint32_t> ObjectSkipService::Asked() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_asked;
}

yzo::result_t ObjectSkipService::SkipObject(std::uint32_t objectId) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Logged before the failure check and the lookup, so failed and unknown requests are in Asked
    // too.
    m_asked.push_back(objectId);
  }
  if (const yzo::result_t code = m_failures.Check()) return code;
  const std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_objects.find(objectId);
  if (it == m_objects.end()) return yzo::eNotFound;
  return std::exchange(it->second, true) ? yzo::eFalse : yzo::eOk;
}

}  // namespace refhost
