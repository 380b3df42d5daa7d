#pragma once
// product::facade::tray::TeamProvider: the product team's credits, read once from the credits file
// of the interface's language in the skin's folder ("%Skin%\loc\%Localization%\credits.json")
// through the host's storage, meta-information and structure services, and handed out as copies.
#include "contracts/team.h"
#include "yzo/object.h"

namespace product::facade::tray {

class TeamProvider : public yzo::object::Ifaces<ITeam>, public yzo::TracerProvider {
 public:
  // Takes the meta-information provider, the structure serializer, the storage service, the
  // environment service and the tracer, in that order, reads the file and keeps only the tracer.
  explicit TeamProvider(yzo::IServiceLocator* locator);

  // groups gets a copy of the groups read; a null groups answers 0x80000046.
  yzo::result_t Get(yzo::types::vector_t<TeamGroup>* groups) override;

 private:
  struct Services;
  TeamProvider(yzo::IServiceLocator* locator, Services&& services);

  // Filled by the constructor, only read afterwards; on the process heap.
  yzo::types::vector_t<TeamGroup> m_groups;
};

}  // namespace product::facade::tray
