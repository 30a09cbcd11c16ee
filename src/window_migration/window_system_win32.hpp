#pragma once
// The real top-level window calls.

#include <memory>

#include "window_migration/window_moves.hpp"
#include "window_migration/window_system.hpp"

namespace zarn {

class Win32WindowSystem : public WindowSystemApi {
public:
    // `arranged_export` is the user32 export asked for the arranged state, looked up once here;
    // tests name another export of the same shape where the system lacks that one.
    explicit Win32WindowSystem(const char* arranged_export = "IsWindowArranged");

    CallResult enum_windows(const std::function<bool(WindowHandle)>& callback) override;
    bool is_window(WindowHandle window) override;
    bool is_window_visible(WindowHandle window) override;
    bool is_iconic(WindowHandle window) override;
    bool is_zoomed(WindowHandle window) override;
    std::optional<bool> is_window_arranged(WindowHandle window) override;
    WindowHandle desktop_window() override;
    WindowHandle shell_window() override;
    std::uint32_t current_process_id() override;
    WindowThreadProcess window_thread_process_id(WindowHandle window) override;
    ValueResult<std::u16string> class_name(WindowHandle window) override;
    CloakedState cloaked(WindowHandle window) override;
    ValueResult<std::uint64_t> extended_style(WindowHandle window) override;
    MonitorHandle monitor_from_window(WindowHandle window) override;
    MonitorHandle monitor_from_rect(const DisplayRect& rect) override;
    ValueResult<MonitorAreas> monitor_areas(MonitorHandle monitor) override;
    ValueResult<DisplayRect> window_rect(WindowHandle window) override;
    ValueResult<WindowPlacement> window_placement(WindowHandle window) override;
    CallResult set_window_placement(WindowHandle window, const WindowPlacement& placement) override;
    CallResult set_window_pos(WindowHandle window, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height,
                              std::uint32_t flags) override;
    CallResult show_window_async(WindowHandle window, std::uint32_t command) override;
    SystemError system_error(std::uint32_t code) override;

private:
    // BOOL (WINAPI*)(HWND), or null where user32 lacks the export.
    std::uintptr_t is_window_arranged_ = 0;
};

// The services of a session on this system: the real window calls, the steady clock, the
// thread's sleep and standard error.
[[nodiscard]] WindowMigrationServices system_window_migration_services();

}  // namespace zarn
