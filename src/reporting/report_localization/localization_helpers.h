#pragma once
// The creation parameters of a localizer cache: the localization source's description of the
// folder that "%Localization%" names.
#include "contracts/environment_service.h"
#include "contracts/localization_manager.h"

// Throws yzo::InvalidArgumentException for a null service or source, the expander's exception for
// an undefined "%Localization%", and yzo::CheckResultFailedException for a failing source.
LocalizationDescriptor GetLocalizationDescriptor(IEnvironmentService* environment, ILocalizationSource* source);
