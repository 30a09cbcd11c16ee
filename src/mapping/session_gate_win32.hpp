#pragma once
// The session gate on the real system.

#include <expected>
#include <string>

#include "common/unique_handle_win32.hpp"
#include "virtual_display/virtual_mode.hpp"

namespace zarn {

// Validates the mode, builds the access rules for the user the process runs as, creates the
// file mapping and writes the content. Fails with "another ZARN mapping session is already
// running" while any handle to the gate is open anywhere on the machine (for a process the
// access rules admit; any other gets the system's access-denied error). The handle is not
// inheritable; the view is not kept mapped.
[[nodiscard]] std::expected<UniqueHandle, std::string> create_session_gate(const VirtualMode& mode);

// Closes the gate; a failure to close is ignored.
void close_session_gate(UniqueHandle gate) noexcept;

}  // namespace zarn
