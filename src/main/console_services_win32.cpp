/*
 * Builds the console's services for the real system, and performs the per-monitor DPI step through
 * a function looked up at run time.
 */
#include "main/console_services_win32.hpp"

#include <windows.h>

#include "common/system_error_win32.hpp"
#include "display/display_enumeration.hpp"
#include "main/map_console_win32.hpp"
#include "mapping/session_platform_win32.hpp"
#include "ui/shutdown_signal.hpp"

namespace zarn {
namespace {

using SetProcessDpiAwarenessContextFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);

}  // namespace

std::expected<void, SystemError> make_process_dpi_aware_through(const char* export_name) {
    // Resolved at run time: a Windows without the function still starts and reports this
    // step's error (GetProcAddress leaves ERROR_PROC_NOT_FOUND).
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    // A user32.dll that is already loaded is used as it is. Otherwise it is loaded from the system
    // directory only.
    if (user32 == nullptr) {
        user32 = ::LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (user32 == nullptr) {
        return std::unexpected(last_system_error());
    }
    // GetProcAddress returns a generic function pointer; the cast through void* gives it the
    // SetProcessDpiAwarenessContext signature.
    const auto set_context = reinterpret_cast<SetProcessDpiAwarenessContextFunction>(
        reinterpret_cast<void*>(::GetProcAddress(user32, export_name)));
    if (set_context == nullptr) {
        return std::unexpected(last_system_error());
    }
    // Each of the three failures is read from the last error right after the call that failed.
    if (!set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        return std::unexpected(last_system_error());
    }
    return {};
}

std::expected<void, SystemError> make_process_dpi_aware() {
    return make_process_dpi_aware_through("SetProcessDpiAwarenessContext");
}

// run_quick_access is left empty, so `ui` fails with its message unless the caller sets it. Each
// `map` run creates its own session platform and uses the default configuration file system.
ConsoleServices win32_console_services() {
    ConsoleServices services;
    services.make_dpi_aware = make_process_dpi_aware;
    services.enumerate_displays = [] { return enumerate_displays(); };
    services.config_files = &default_config_file_system();
    services.signal_shutdown = signal_shutdown;
    services.run_mapping = [](const MapRequest& request, OutputStream& out, OutputStream& err) {
        const auto platform = new_win32_session_platform();
        return run_console_map(request, *platform, default_config_file_system(), out, err);
    };
    return services;
}

}  // namespace zarn
