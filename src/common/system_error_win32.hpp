#pragma once
// System errors made from the calling thread's last Win32 error or from an HRESULT.

#include <cstdint>
#include <string>

#include "common/system_error.hpp"

namespace zarn {

// The system's message for a Win32 error code, without the trailing line break; empty when the
// system has none.
[[nodiscard]] std::string win32_message(std::uint32_t win32_code);

[[nodiscard]] SystemError system_error_from_hresult(std::int32_t hresult);
[[nodiscard]] SystemError system_error_from_win32(std::uint32_t win32_code);
// From GetLastError(), read at once.
[[nodiscard]] SystemError last_system_error();

// A file-system failure: the message and " (os error N)".
[[nodiscard]] std::string win32_os_error_text(std::uint32_t win32_code);

}  // namespace zarn
