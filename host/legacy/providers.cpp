/*
 * Hands out the runtime's root and task manager through one shared routine, which checks the out
 * pointer before the failure code and writes only on success.
 */
#include "host/legacy/providers.h"

#include <windows.h>

namespace refhost::legacy {

namespace {
yzo::result_t Answer(yzo::result_t failure, bool null, VarnelObject object, VarnelObject* out) {
  if (!out) return yzo::eInvalidArgument;
  if (failure) return failure;
  *out = null ? nullptr : object;
  return yzo::eOk;
}
}  // namespace

yzo::result_t GRootProvider::GetRoot(VarnelObject* out) {
  // Taken before the sleep, so racing callers are counted as they arrive.
  const yzo::result_t failure = m_failures.Check();
  if (const std::uint32_t delay = m_delay.load()) ::Sleep(delay);
  return Answer(failure, m_null, Runtime::Root(), out);
}

yzo::result_t TaskManagerProvider::GetTaskManager(VarnelObject* out) {
  return Answer(m_failures.Check(), m_null, Runtime::TaskManagerObject(), out);
}

}  // namespace refhost::legacy
