#pragma once
// The raw-input record as the capture reads it, apart from the GetRawInputData call that fills
// it: tested on records built by hand, since Wine's raw mouse deltas cannot be trusted.

#include <windows.h>

#include "input/input_platform.hpp"

namespace zarn {

// GetRawInputData's result `count` (bytes copied, or the error value) and the record it filled:
// the type, and for a mouse record its flags, deltas and extra information. A count below a
// whole record, or the error value, keeps only the count.
[[nodiscard]] RawInputRead raw_input_read_from(UINT count, const RAWINPUT& record) noexcept;

}  // namespace zarn
