// zarn_tray.exe: the tray program, a program of the graphical subsystem (no console window).

#include <windows.h>

#include "main/console_output_win32.hpp"
#include "main/console_services_win32.hpp"
#include "main/quick_access_win32.hpp"
#include "tray/tray_main.hpp"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
    // Arguments are ignored. Without a console the error line normally goes nowhere; the exit
    // code is what remains.
    zarn::Win32OutputStream err(STD_ERROR_HANDLE);
    const zarn::TrayEntry entry{zarn::make_process_dpi_aware,
                                [] { return zarn::run_quick_access_win32(false); }};
    return zarn::tray_main(entry, err);
}
