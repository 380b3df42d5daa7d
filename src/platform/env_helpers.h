#pragma once
// Placeholder expansion through the host's environment service. A result that still holds a
// percent sign is an undefined variable and is never used as a value.
#include <cstdint>

#include "contracts/environment_service.h"
#include "yzo/types/basic_string.h"

namespace yzo {
struct IServiceLocator;
struct ITracer;
}  // namespace yzo

// Expands text into out; throws when the service is null, fails, or leaves a '%'.
void ExpandEnvironmentStringTo(IEnvironmentService* service, const char16_t* text,
                               yzo::types::basic_string_t<char16_t>& out);
yzo::types::basic_string_t<char16_t> ExpandEnvironmentString(IEnvironmentService* service, const char16_t* text);
yzo::types::basic_string_t<char16_t> ExpandEnvironmentString(yzo::IServiceLocator* locator, const char16_t* text);

// A variable ("%Name%") as an unsigned decimal number, or the default when it is undefined or
// not a number (the latter with a warning line); a failing service throws.
std::uint32_t ReadEnvironmentVariable(IEnvironmentService* service, yzo::ITracer* tracer, const char16_t* variable,
                                      std::uint32_t defaultValue);
