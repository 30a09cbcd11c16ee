// zarn.exe built without the window (no Qt for this toolchain): `zarn ui` has no controller.

#include "main/quick_access_win32.hpp"

namespace zarn {

std::function<std::expected<void, CommandError>()> ui_command_win32() {
    return {};
}

}  // namespace zarn
