// zarn.exe: the console program.

#include <windows.h>

#include <string>
#include <vector>

#include "common/win32_text.hpp"
#include "main/console.hpp"
#include "main/console_output_win32.hpp"
#include "main/console_services_win32.hpp"
#include "main/quick_access_win32.hpp"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> command_line;
    command_line.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) {
        // Arguments that are not valid UTF-16 keep U+FFFD in place of each lone surrogate; such
        // an id then matches no display.
        command_line.push_back(zarn::from_wide(argv[i]));
    }
    zarn::Win32OutputStream out(STD_OUTPUT_HANDLE);
    zarn::Win32OutputStream err(STD_ERROR_HANDLE);
    zarn::ConsoleServices services = zarn::win32_console_services();
    services.run_quick_access = zarn::ui_command_win32();
    return zarn::run_zarn(command_line, services, out, err);
}
