#include "ui/quick_access_controller.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickWindow>
#include <QRect>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "quick-access/quick_access_window.hpp"
#include "quick-access/tray_icon.hpp"
#include "quick-access/weak_handle.hpp"
#include "ui/display_rows.hpp"
#include "ui/editor_binding.hpp"
#include "ui/flyout_placement.hpp"
#include "ui/geometry_editor.hpp"
#include "ui/ui_inbox.hpp"
#include "ui/ui_update_channel.hpp"
#include "ui/window_binding.hpp"

namespace zarn {

namespace {

// --- Flyout placement and visibility ---------------------------------------------------------

struct Flyout {
    WeakHandle<QuickAccessWindow> window;
    WeakHandle<TrayIcon> tray;
    FlyoutPlatform* platform = nullptr;
    // Receiver of the controller's queued tasks and timers; gone with the run, which discards
    // whatever is still pending for it.
    QObject* context = nullptr;
};

NativeWindow native_handle(QQuickWindow& window) {
    return static_cast<NativeWindow>(window.winId());
}

std::optional<DisplayRect> icon_anchor(const TrayIcon& tray) {
    const QRect rect = tray.icon_rect();
    if (rect.isEmpty()) {
        return std::nullopt;
    }
    // QRect::right() is one less than the exclusive right edge.
    const DisplayRect logical{rect.x(), rect.y(), rect.x() + rect.width(),
                              rect.y() + rect.height()};
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (screen == nullptr) {
        return std::nullopt;
    }
    const QPoint origin = screen->geometry().topLeft();
    return physical_icon_rect(logical, {origin.x(), origin.y()}, screen->devicePixelRatio());
}

void place_flyout(const Flyout& flyout, QuickAccessWindow& window) {
    QQuickWindow* native = window.root_window_adapter();
    std::optional<DisplayRect> anchor;
    if (auto tray = flyout.tray.upgrade()) {
        anchor = icon_anchor(*tray);
    }
    if (!anchor) {
        const auto cursor = flyout.platform->cursor_position();
        if (!cursor) {
            return;
        }
        anchor = cursor_anchor_rect(*cursor);
    }
    const ScreenPoint point = anchor_point(*anchor);
    const auto areas = flyout.platform->monitor_nearest(point);
    if (!areas) {
        return;
    }
    const double ratio = native->devicePixelRatio();
    const auto width = static_cast<std::uint32_t>(std::lround(native->width() * ratio));
    const auto height = static_cast<std::uint32_t>(std::lround(native->height() * ratio));
    flyout.platform->move_window(
        native_handle(*native),
        flyout_position(point, areas->monitor, areas->work_area, width, height));
}

void raise_flyout(const Flyout& flyout) {
    if (auto window = flyout.window.upgrade()) {
        QQuickWindow* native = window->root_window_adapter();
        flyout.platform->set_foreground(native_handle(*native));
        native->requestUpdate();
    }
}

void show_flyout(const Flyout& flyout, QuickAccessWindow& window) {
    place_flyout(flyout, window);
    window.root_window_adapter()->show();
    QTimer::singleShot(0, flyout.context, [flyout] { raise_flyout(flyout); });
}

void open_flyout(const Flyout& flyout) {
    if (auto window = flyout.window.upgrade()) {
        show_flyout(flyout, *window);
    }
}

void toggle_flyout(const Flyout& flyout) {
    if (auto window = flyout.window.upgrade()) {
        if (window->root_window_adapter()->isVisible()) {
            window->root_window_adapter()->hide();
        } else {
            show_flyout(flyout, *window);
        }
    }
}

void hide_flyout(const Flyout& flyout) {
    if (auto window = flyout.window.upgrade()) {
        window->root_window_adapter()->hide();
    }
}

void hide_when_focus_lost(const Flyout& flyout) {
    auto window = flyout.window.upgrade();
    if (!window || !window->root_window_adapter()->isVisible()) {
        return;
    }
    const auto foreground = flyout.platform->foreground_process_id();
    if (foreground && *foreground != flyout.platform->current_process_id()) {
        window->root_window_adapter()->hide();
    }
}

// A started session's mirror window covers the target display, topmost, without taking the
// foreground: a flyout there would keep the foreground unseen and take every key typed until
// the first click. It is hidden; a flyout on another display stays. The target lies where the
// session found it once the virtual display was active, which may differ from the last display
// list: the layout may have changed since, and the virtual display's arrival may move the
// physical displays.
void hide_flyout_on_target(const Flyout& flyout, const std::optional<DisplayRect>& target) {
    auto window = flyout.window.upgrade();
    if (!target || !window || !window->root_window_adapter()->isVisible()) {
        return;
    }
    QQuickWindow* native = window->root_window_adapter();
    const auto area = flyout.platform->window_rect(native_handle(*native));
    if (area && rects_overlap(*area, *target)) {
        native->hide();
    }
}

void schedule_replace_flyout(const Flyout& flyout) {
    QTimer::singleShot(0, flyout.context, [flyout] {
        if (auto window = flyout.window.upgrade()) {
            place_flyout(flyout, *window);
            window->root_window_adapter()->requestUpdate();
        }
    });
}

// --- Start-up -----------------------------------------------------------------------------------

// The application object: created here when the process has none (the controller's own), or
// the one that exists (a test's).
class Application {
public:
    Application() {
        if (QCoreApplication::instance() == nullptr) {
            prepare_ui_toolkit();
            static int argc = 1;
            static char name[] = "zarn";
            static char* argv[] = {name, nullptr};
            owned_ = std::make_unique<QApplication>(argc, argv);
        }
    }

private:
    std::unique_ptr<QApplication> owned_;
};

// Open from the application object's creation until just before its destruction. Tasks go to
// a receiver of this run's own: when the run ends the receiver goes, and with it every task
// still queued, so nothing of this run reaches a later event loop of the same application.
class InboxOpening {
public:
    explicit InboxOpening(const std::shared_ptr<UiInbox>& inbox)
        : inbox_(inbox), receiver_(std::make_unique<QObject>()) {
        QObject* receiver = receiver_.get();
        inbox_->open(
            [receiver](UiInbox::Task task) {
                QMetaObject::invokeMethod(receiver, std::move(task), Qt::QueuedConnection);
            },
            [] { QCoreApplication::quit(); });
    }
    ~InboxOpening() {
        // Closed first: no thread can post while the receiver is destroyed.
        inbox_->close();
        receiver_.reset();
    }
    InboxOpening(const InboxOpening&) = delete;
    InboxOpening& operator=(const InboxOpening&) = delete;

    [[nodiscard]] QObject* receiver() const { return receiver_.get(); }

private:
    std::shared_ptr<UiInbox> inbox_;
    std::unique_ptr<QObject> receiver_;
};

}  // namespace

std::optional<DisplayRect> physical_icon_rect(const DisplayRect& logical, ScreenPoint origin,
                                              double ratio) {
    if (logical.right <= logical.left || logical.bottom <= logical.top) {
        return std::nullopt;
    }
    const auto scale = [ratio](std::int32_t value, std::int32_t base) {
        const double scaled = std::round(base + (static_cast<double>(value) - base) * ratio);
        return static_cast<std::int32_t>(
            std::clamp(scaled, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                       static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    };
    return DisplayRect{scale(logical.left, origin.x), scale(logical.top, origin.y),
                       scale(logical.right, origin.x), scale(logical.bottom, origin.y)};
}

std::expected<void, QuickAccessError> run_quick_access(bool show_now,
                                                       QuickAccessServices& services) {
    // 1. The toolkit, with its software renderer.
    Application application;
    auto inbox = std::make_shared<UiInbox>();
    const InboxOpening opening(inbox);
    if (auto platform = ensure_ui_platform(); !platform) {
        return std::unexpected(QuickAccessError(platform.error()));
    }
    ControllerPlatform& platform = *services.platform;

    // 2. One controller per session.
    auto instance = platform.acquire_tray_instance();
    if (!instance) {
        return std::unexpected(QuickAccessError(std::move(instance.error())));
    }
    if (!*instance) {
        return {};
    }
    std::unique_ptr<TrayInstanceGuard> guard = std::move(*instance);

    // 3. The shutdown listener. It holds only the inbox, which drops its quit once the
    // application is gone and latches one that comes before the loop runs.
    if (auto listener = platform.start_shutdown_listener([inbox] { inbox->request_quit(); });
        !listener) {
        return std::unexpected(QuickAccessError(std::move(listener.error())));
    }

    // 4. Window and tray.
    auto created_window = new_quick_access_window();
    if (!created_window) {
        return std::unexpected(QuickAccessError(created_window.error()));
    }
    std::shared_ptr<QuickAccessWindow> window = std::move(*created_window);
    auto created_tray = new_tray_components();
    if (!created_tray) {
        return std::unexpected(QuickAccessError(created_tray.error()));
    }
    std::shared_ptr<TrayIcon> tray = std::move(*created_tray);
    QQuickWindow* native = window->root_window_adapter();
    services.flyout->apply_window_attributes(native_handle(*native));

    // 5. and 6. The editor's start-up fill, and the display rows the handlers share.
    auto editor = std::make_shared<EditorMemory>(
        fill_editor_from_config(*window, *services.files, services.calculate));
    auto display_metadata = std::make_shared<DisplayMetadata>();

    // 7. Tray and hide callbacks.
    const Flyout flyout{as_weak(window), as_weak(tray), services.flyout, opening.receiver()};
    tray->on_icon_activated([flyout] { toggle_flyout(flyout); });
    tray->on_open_requested([flyout] { open_flyout(flyout); });
    tray->on_exit_requested([] { QCoreApplication::quit(); });
    window->on_hide_requested([flyout] { hide_flyout(flyout); });

    // 8. The link the worker publishes through.
    UiLink link{editor,
                as_weak(window),
                as_weak(tray),
                std::make_shared<std::atomic<std::uint64_t>>(0),
                display_metadata,
                inbox,
                services.detail_lifetime,
                services.calculate,
                opening.receiver(),
                [flyout](const std::optional<DisplayRect>& target) {
                    hide_flyout_on_target(flyout, target);
                }};

    // 9. The worker.
    auto spawned = spawn_mapping_worker(
        services.worker, [link](UiUpdate update) { publish_ui_update(link, std::move(update)); },
        platform);
    if (!spawned) {
        return std::unexpected(QuickAccessError(std::move(spawned.error())));
    }
    std::optional<WorkerHandle> worker(std::move(*spawned));
    WorkerSender sender = worker->sender();

    // 10. Window callbacks.
    window->on_start_requested([sender, handle = as_weak(window)] {
        auto target = handle.upgrade();
        if (!target) {
            return;
        }
        const int index = target->get_selected_display_index();
        const QStringList ids = target->get_display_ids();
        if (index < 0 || index >= ids.size()) {
            return;
        }
        send_start_mapping(sender, to_utf8(ids[index]));
    });
    window->on_stop_requested([sender] { send_stop_mapping(sender); });
    window->on_refresh_requested([sender] { send_refresh_displays(sender); });
    install_editor_handlers(window, EditorServices{display_metadata, editor,
                                                   [flyout] { schedule_replace_flyout(flyout); },
                                                   services.files, services.calculate});

    // 11. The focus check, which runs only while the flyout is shown.
    QTimer focus_check;
    focus_check.setInterval(services.focus_check_period);
    QObject::connect(&focus_check, &QTimer::timeout, [flyout] { hide_when_focus_lost(flyout); });
    QObject::connect(native, &QWindow::visibleChanged, &focus_check, [&focus_check](bool shown) {
        if (shown) {
            focus_check.start();
        } else {
            focus_check.stop();
        }
    });

    // 12. to 14. The first display list, the icon, and the window for `zarn ui`.
    send_refresh_displays(sender);
    tray->set_icon_visible(true);
    if (show_now) {
        show_flyout(flyout, *window);
    }
    if (services.on_ready) {
        services.on_ready(*window, *tray);
    }

    // 15. The event loop, unless a shutdown came before it could run. At a log-off or shutdown
    // of Windows, Qt's Windows platform answers WM_QUERYENDSESSION (after commitDataRequest, to
    // which nothing here is connected) and, on WM_ENDSESSION, emits aboutToQuit and asks the
    // loop to quit; the system would end the process once that message is answered, but the
    // platform's session-end window answers only after the teardown below, which stops the
    // worker's session or ends its start in progress (at most kConsoleCloseWait).
    int loop_result = 0;
    if (!inbox->quit_requested()) {
        loop_result = QCoreApplication::exec();
    }

    focus_check.stop();
    if (loop_result != 0) {
        // 17. The worker is left to run detached; a session it holds is not stopped.
        worker.reset();
        return std::unexpected(QuickAccessError(
            UiError{"the event loop ended with code " + std::to_string(loop_result)}));
    }

    // 16. Stop the worker (a start in progress ends where it stands, a running session is stopped
    // first); the hidden window keeps answering what the system sends it meanwhile.
    native->hide();
    worker->stop(platform);
    worker.reset();
    return {};
}

}  // namespace zarn
