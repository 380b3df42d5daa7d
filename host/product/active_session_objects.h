#pragma once
// The host's active-session object provider (IActiveSessionObjectProvider, 0xccd853a8) with the
// user-interface objects of the active session that answer the warm-up id: asking for them
// brings each one up (counted) and hands it out with a reference.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "contracts/ui_warmer.h"
#include "host/framework/failure_injection.h"
#include "host/framework/host_object.h"

namespace refhost {

// The interface of the user-interface objects as the host sees it.
struct IUiObject : yzo::IObject {
  static constexpr yzo::iid_t iid = kWarmUpObjectsIid;
};

class UiObject final : public HostObject<IUiObject> {
 public:
  std::uint32_t BroughtUp() const noexcept { return m_broughtUp.load(); }
  void BringUp() noexcept { ++m_broughtUp; }

 private:
  ~UiObject() override = default;
  std::atomic<std::uint32_t> m_broughtUp{0};
};

class ActiveSessionObjects final : public HostObject<IActiveSessionObjectProvider> {
 public:
  // The active session's user-interface objects, replacing the ones before.
  void SetObjects(std::uint32_t count);
  std::vector<Ref<UiObject>> Objects() const;
  // A failing GetObjects answers the code; with handOutFirst the objects are in the vector all
  // the same.
  FailurePoint& failures() noexcept { return m_failures; }
  void HandOutOnFailure(bool handOutFirst);

  // Objects of other ids: none. A reserved value other than 0 or a null vector answers 0x80000046.
  yzo::result_t GetObjects(yzo::iid_t iid, std::uint32_t reserved,
                           yzo::types::vector_t<yzo::IObject*>* objects) override;
  yzo::result_t Reserved3() override;
  yzo::result_t Reserved4() override;

 private:
  ~ActiveSessionObjects() override = default;

  mutable std::mutex m_mutex;
  std::vector<Ref<UiObject>> m_objects;
  bool m_handOutOnFailure = false;
  FailurePoint m_failures;
};

}  // namespace refhost
