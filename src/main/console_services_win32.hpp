#pragma once
// The console's services on the real system.

#include <expected>

#include "common/system_error.hpp"
#include "main/console.hpp"

namespace zarn {

// SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2), looked up in
// user32.dll when called, so that the program starts on a system without it; the error is made
// from GetLastError, also when the function is missing.
[[nodiscard]] std::expected<void, SystemError> make_process_dpi_aware();

// The same with the export looked up under another name (tests name a missing one).
[[nodiscard]] std::expected<void, SystemError> make_process_dpi_aware_through(
    const char* export_name);

// DPI step, display enumeration, configuration file, shutdown signal and the mapping session
// (`map`) of the system; zarn.exe adds the Quick Access controller (`ui`) itself.
[[nodiscard]] ConsoleServices win32_console_services();

}  // namespace zarn
