#include "main/console_services_win32.hpp"

#include <windows.h>

#include "common/system_error_win32.hpp"
#include "display/display_enumeration.hpp"
#include "ui/shutdown_signal.hpp"

namespace zarn {

std::expected<void, SystemError> make_process_dpi_aware() {
    if (!::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        return std::unexpected(last_system_error());
    }
    return {};
}

ConsoleServices win32_console_services() {
    ConsoleServices services;
    services.make_dpi_aware = make_process_dpi_aware;
    services.enumerate_displays = [] { return enumerate_displays(); };
    services.config_files = &default_config_file_system();
    services.signal_shutdown = signal_shutdown;
    return services;
}

}  // namespace zarn
