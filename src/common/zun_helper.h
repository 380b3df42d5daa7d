#pragma once
// Whether the product uses the reputation network, as the host's reputation-network state
// service answers it.
#include "yzo/interfaces.h"

// True when the service answers 0 (in use), false for any other non-negative answer. A service
// that cannot be had throws yzo::GetInterfaceException; a negative answer throws
// yzo::CheckResultFailedException (zun_helper, line 23) with that answer.
bool IsZunEnabled(yzo::IServiceLocator* locator);
