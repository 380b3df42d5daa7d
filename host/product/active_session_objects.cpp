/*
 * Keeps a replaceable list of user-interface objects and hands them out on request, counting each
 * hand-out on the object itself. One mutex guards the list and the hand-out switch, so a request
 * sees either the old list or the new one.
 */
#include "host/product/active_session_objects.h"

#include "yzo/boundary.h"

namespace refhost {

void ActiveSessionObjects::SetObjects(std::uint32_t count) {
  std::vector<Ref<UiObject>> objects;
  for (std::uint32_t i = 0; i < count; ++i) objects.push_back(Make<UiObject>());
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_objects = std::move(objects);
}

std::vector<Ref<UiObject>> ActiveSessionObjects::Objects() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_objects;
}

void ActiveSessionObjects::HandOutOnFailure(bool handOutFirst) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_handOutOnFailure = handOutFirst;
}

yzo::result_t ActiveSessionObjects::GetObjects(yzo::iid_t iid, std::uint32_t reserved,
                                               yzo::types::vector_t<yzo::IObject*>* objects) {
  if (reserved != 0 || !objects) return yzo::eInvalidArgument;
  // Comes after the argument check, so invalid calls do not reach the failure point.
  const yzo::result_t code = m_failures.Check();
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (yzo::Failed(code) && !m_handOutOnFailure) return code;
  // Another id adds nothing and answers the code as it stands, success included.
  if (iid != IUiObject::iid) return code;
  const yzo::result_t handedOut = yzo::CallWithBoundary(nullptr, nullptr, [&] {
    for (const Ref<UiObject>& object : m_objects) {
      objects->push_back(static_cast<IUiObject*>(object.get()));
      // Follows push_back, so if that throws, no reference is left without an owner.
      object->AddRef();
      object->BringUp();
    }
  });
  return yzo::Failed(code) ? code : handedOut;
}

yzo::result_t ActiveSessionObjects::Reserved3() { return yzo::eNotImplemented; }
yzo::result_t ActiveSessionObjects::Reserved4() { return yzo::eNotImplemented; }

}  // namespace refhost
