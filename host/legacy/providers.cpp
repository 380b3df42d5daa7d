#include "host/legacy/providers.h"

#include <windows.h>

namespace refhost::legacy {

namespace {
yzo::result_t Answer(ProviderMode mode, yzo::result_t code, VarnelObject object, VarnelObject* out) {
  if (!out) return yzo::eInvalidArgument;
  switch (mode) {
    case ProviderMode::kFail: return code;
    case ProviderMode::kSucceedWithNull: *out = nullptr; return yzo::eOk;
    case ProviderMode::kNormal: break;
  }
  *out = object;
  return yzo::eOk;
}
}  // namespace

yzo::result_t GRootProvider::GetRoot(VarnelObject* out) {
  ++m_calls;
  if (const std::uint32_t delay = m_delay.load()) ::Sleep(delay);
  return Answer(m_mode, m_code, Runtime::Root(), out);
}

void GRootProvider::SetMode(ProviderMode mode, yzo::result_t code) {
  m_code = code;
  m_mode = mode;
}

yzo::result_t TaskManagerProvider::GetTaskManager(VarnelObject* out) {
  ++m_calls;
  return Answer(m_mode, m_code, Runtime::TaskManagerObject(), out);
}

void TaskManagerProvider::SetMode(ProviderMode mode, yzo::result_t code) {
  m_code = code;
  m_mode = mode;
}

}  // namespace refhost::legacy
