#pragma once
// The UI update channel's end on the UI thread: what each update of the mapping worker (status,
// display list, frame rate) does to the window and the tray, and the expiry of an error detail.

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "quick-access/quick_access_window.hpp"
#include "quick-access/tray_icon.hpp"
#include "quick-access/weak_handle.hpp"
#include "ui/display_rows.hpp"
#include "ui/geometry_editor.hpp"
#include "ui/mapping_worker.hpp"
#include "ui/ui_inbox.hpp"

namespace zarn {

// What accompanies every update; the worker holds one and each posted update a copy.
struct UiLink {
    std::shared_ptr<EditorMemory> editor;  // touched on the UI thread only
    WeakHandle<QuickAccessWindow> window;
    WeakHandle<TrayIcon> tray;
    // The number of the last applied status; an error detail expires only if no status came
    // after it.
    std::shared_ptr<std::atomic<std::uint64_t>> status_sequence;
    std::shared_ptr<DisplayMetadata> display_metadata;
    std::shared_ptr<UiInbox> inbox;
    std::chrono::milliseconds detail_lifetime{6000};
    SizingCalculation calculate = calculate_sizing_plan;
    // Receiver of the expiry timers, used on the UI thread only; gone with the run, which
    // discards the timers still pending.
    QObject* context = nullptr;
    // Runs on the UI thread once a status that says a session has started is shown, with the
    // target's desktop rectangle that the status carries.
    std::function<void(const std::optional<DisplayRect>& target_desktop)> mapping_started;
};

// Applies one update; does nothing on another thread than the window's or after it is gone.
void apply_ui_update(const UiLink& link, UiUpdate update);

// Posts the update to the UI thread through the link's inbox; never waits. Dropped when the
// inbox is closed.
void publish_ui_update(const UiLink& link, UiUpdate update);

}  // namespace zarn
