#pragma once
// What the Win32 configuration file system decides on its own, apart from its calls.

#include <cstdint>

#include "config/config_file.hpp"

namespace zarn {

// The kind of a Win32 error code that a file operation met: file not found, path not found,
// invalid drive, network path not found and network name not found (2, 3, 15, 53, 67) are
// `not_found`; file exists and already exists (80, 183) `already_exists`; the two "unable to move
// replacement" codes of ReplaceFileW (1176, 1177) `replacement_not_moved`, which tells the caller
// that the new bytes are only in the replacement file; every other code is `other`.
[[nodiscard]] FileError::Kind file_error_kind(std::uint32_t win32_code) noexcept;

}  // namespace zarn
