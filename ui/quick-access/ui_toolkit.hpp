#pragma once

#include <expected>
#include <string>
#include <vector>

#include "common/ui_error.hpp"

namespace zarn {

// Chooses the software scene graph and the Basic controls style. Call before the application
// object is created; new_quick_access_window and new_tray_components do it again (harmless).
void prepare_ui_toolkit();

// Makes sure the UI platform can be used: a GUI application object exists on this thread, the
// event loop keeps running while only the tray icon is shown, the bundled Roboto faces are
// loaded, and (on Windows) the palette follows the system's colour settings.
std::expected<void, UiError> ensure_ui_platform();

// Registers the Roboto faces shipped in the window's resources (Windows has no Roboto of its
// own) with the application's font database, once per process; gives the font families that
// were loaded. Needs the GUI application object.
const std::vector<std::string>& load_bundled_fonts();

}  // namespace zarn
