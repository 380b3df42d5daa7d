#pragma once
// The machine's identifier as the product knows it.
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"

// The machine id from the host's product settings provider. Throws GenericException (source
// "productinfohelpers") for a null locator, a provider that cannot be had, and a failed read.
yzo::types::basic_string_t<char16_t> GetMachineId(yzo::IServiceLocator* locator);
