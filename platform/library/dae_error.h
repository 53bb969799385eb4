#pragma once

#include <cstdint>

#include "platform/library/plugin_abi.h"

// The library's exception: a status code for the host. The host boundary answers it with its
// code; any other exception becomes ORMA_STATUS_EXCEPTION (-7401).
class CDAEError {
public:
    explicit CDAEError(std::int32_t status) : code(status) {}
    std::int32_t GetCode() const { return code; }

private:
    std::int32_t code;
};

// The status a caught CDAEError answers: its code; a code of 0 would report the failure as a
// success, so it answers ORMA_STATUS_EXCEPTION instead.
inline std::int32_t StatusOf(const CDAEError& error)
{
    return error.GetCode() != 0 ? error.GetCode() : ORMA_STATUS_EXCEPTION;
}
