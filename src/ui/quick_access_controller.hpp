#pragma once
// The Quick Access controller's whole life in one call on the process's main thread, which
// becomes the UI thread: single instance, shutdown listener, window and tray, geometry editor,
// mapping worker, the event loop, and the teardown that stops a running session first.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "config/config_file.hpp"
#include "config/sizing.hpp"
#include "quick-access/ui_toolkit.hpp"
#include "ui/controller_platform.hpp"
#include "ui/geometry_editor.hpp"
#include "ui/mapping_worker.hpp"

class QQuickWindow;

namespace zarn {

class QuickAccessWindow;
class TrayIcon;

// A toolkit error, or one of the controller's texts ("CreateMutexW(tray) failed: ...").
using QuickAccessError = std::variant<UiError, std::string>;

struct QuickAccessServices {
    ControllerPlatform* platform = nullptr;
    FlyoutPlatform* flyout = nullptr;
    std::shared_ptr<WorkerServices> worker;
    ConfigFileSystem* files = &default_config_file_system();
    SizingCalculation calculate = calculate_sizing_plan;
    // How often the visible flyout checks whether another program took the foreground.
    std::chrono::milliseconds focus_check_period{150};
    // How long an error detail stays shown.
    std::chrono::milliseconds detail_lifetime{6000};
    // Runs on the UI thread once everything is set up, just before the event loop (tests drive
    // the running controller from here).
    std::function<void(QuickAccessWindow&, TrayIcon&)> on_ready;
};

// `show_now`: the window is shown at once (`zarn ui`), or only the tray icon (`zarn_tray`).
// Success at once, with nothing created, when another controller of this session runs.
[[nodiscard]] std::expected<void, QuickAccessError> run_quick_access(bool show_now,
                                                                     QuickAccessServices& services);

// The flyout's physical top-left corner from the tray icon's rectangle in the toolkit's
// coordinates. Each screen keeps its physical top-left corner as its origin and scales sizes by
// its device pixel ratio; an empty rectangle gives nothing (the cursor is the anchor then).
[[nodiscard]] std::optional<DisplayRect> physical_icon_rect(const DisplayRect& logical,
                                                            ScreenPoint screen_origin,
                                                            double device_pixel_ratio);

}  // namespace zarn
