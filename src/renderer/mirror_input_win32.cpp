#include "input/input_capture_win32.hpp"
#include "renderer/mirror_window_win32.hpp"

namespace zarn {

MirrorInput mirror_input_capture() {
    MirrorInput input;
    input.start = [](HWND window, const DisplayRect& target, const DisplayRect& virtual_display,
                     HINSTANCE instance) {
        return start_input_capture(window, target, virtual_display, instance);
    };
    input.handle = [](UINT message, WPARAM wparam, LPARAM lparam) {
        return handle_mirror_input(message, wparam, lparam);
    };
    input.resend = [] { resend_mapped_cursor(); };
    input.stop = [] { stop_input_capture(); };
    return input;
}

}  // namespace zarn
