#pragma once

// The host's selector dispatch: the routine of each selector of plugin_abi.h.

#include <cstdint>

#include "platform/library/plugin_abi.h"

// Null for a selector outside the table (the entry point answers -9007).
OrmaRoutine LookUpRoutine(std::int32_t selector);
