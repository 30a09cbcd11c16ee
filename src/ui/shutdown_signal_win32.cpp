#include <windows.h>

#include "common/system_error_win32.hpp"
#include "common/unique_handle_win32.hpp"
#include "ui/shutdown_signal.hpp"

namespace zarn {

std::expected<bool, std::string> signal_shutdown() {
    UniqueHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kShutdownEventName));
    if (!event) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return false;
        }
        return std::unexpected("OpenEventW(shutdown) failed: " +
                               system_error_from_win32(code).display());
    }
    if (!::SetEvent(event.get())) {
        return std::unexpected("SetEvent(shutdown) failed: " + last_system_error().display());
    }
    return true;
}

}  // namespace zarn
