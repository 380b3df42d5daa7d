/*
 * Stores a machine id and a self-protection flag behind one mutex and answers queries for them. A
 * query checks its out pointer, then its own failure point, and only then takes the lock and
 * writes the value.
 */
#include "host/product/product_settings.h"

#include <new>
#include <stdexcept>

namespace refhost {

void ProductSettingsProvider::SetMachineId(std::u16string_view id) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_machineId = id;
}

void ProductSettingsProvider::SetSelfProtectionEnabled(bool enabled) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_selfProtection = enabled;
}

yzo::result_t ProductSettingsProvider::GetMachineId(yzo::types::basic_string_t<char16_t>* out) {
  if (!out) return yzo::eInvalidArgument;
  if (const yzo::result_t failure = m_failures[Operation::kMachineId].Check()) return failure;
  const std::lock_guard<std::mutex> lock(m_mutex);
  // The assignment may have to allocate, and its exceptions are turned into result codes here. A
  // string too long for the container is reported as eOutOfMemory, just like a failed allocation.
  try {
    out->assign(m_machineId.data(), static_cast<std::uint32_t>(m_machineId.size()));
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  } catch (const std::length_error&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t ProductSettingsProvider::Reserved2() { return yzo::eNotImplemented; }

yzo::result_t ProductSettingsProvider::IsSelfProtectionEnabled(bool* out) {
  if (!out) return yzo::eInvalidArgument;
  if (const yzo::result_t failure = m_failures[Operation::kSelfProtection].Check()) return failure;
  const std::lock_guard<std::mutex> lock(m_mutex);
  *out = m_selfProtection;
  return yzo::eOk;
}

}  // namespace refhost
