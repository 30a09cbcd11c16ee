#include "renderer/mirror_window_win32.hpp"

namespace zarn {

MirrorInput mirror_input_capture() {
    // No input capture in this build yet: the mirror only shows the virtual display.
    return {};
}

}  // namespace zarn
