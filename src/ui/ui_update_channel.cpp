#include "ui/ui_update_channel.hpp"

#include <QString>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "ui/editor_binding.hpp"
#include "ui/window_binding.hpp"

namespace zarn {
namespace {

// The body of an error detail's expiry timer.
void expire_status_detail(const std::shared_ptr<std::atomic<std::uint64_t>>& sequence,
                          const WeakHandle<QuickAccessWindow>& handle, std::uint64_t number) {
    if (sequence->load() != number) {
        return;
    }
    auto window = handle.upgrade();
    if (!window) {
        return;
    }
    window->set_status_detail(QString());
    if (!window->get_running() && !window->get_busy()) {
        if (window->get_selected_display_index() < 0) {
            window->set_state_label(QStringLiteral("No displays"));
            window->set_status_text(QStringLiteral("Connect or enable a physical display"));
        } else {
            window->set_state_label(QStringLiteral("Stopped"));
            window->set_status_text(QStringLiteral("Choose a display to start"));
        }
    }
}

void apply_status(const UiLink& link, QuickAccessWindow& window, TrayIcon* tray,
                  const StatusUpdate& status) {
    const std::uint64_t number = ++*link.status_sequence;
    const QString state = QString::fromUtf8(status.state);
    if (tray != nullptr) {
        tray->set_status(state);
    }
    window.set_state_label(state);
    window.set_status_text(to_qstring(status.text));
    window.set_running(status.running);
    window.set_busy(status.busy);
    window.set_status_detail(to_qstring(status.detail));
    if (!status.detail.empty()) {
        window.set_has_error(true);
        window.set_frame_rate_known(false);
        QTimer::singleShot(link.detail_lifetime, link.context,
                           [sequence = link.status_sequence, handle = link.window, number] {
                               expire_status_detail(sequence, handle, number);
                           });
    } else {
        window.set_frame_rate(0);
        window.set_frame_rate_known(false);
        window.set_has_error(false);
    }
    // Only the started status is running and not busy (stopping is both).
    if (status.running && !status.busy && link.mapping_started) {
        link.mapping_started(status.target_desktop);
    }
}

}  // namespace

void apply_ui_update(const UiLink& link, UiUpdate update) {
    auto window = link.window.upgrade();
    if (!window) {
        return;
    }
    auto tray = link.tray.upgrade();
    if (const auto* status = std::get_if<StatusUpdate>(&update)) {
        apply_status(link, *window, tray.get(), *status);
    } else if (const auto* rate = std::get_if<FpsUpdate>(&update)) {
        if (window->get_running() && !window->get_has_error()) {
            window->set_frame_rate(
                static_cast<int>(std::min<std::uint32_t>(rate->frames_per_second, 999)));
            window->set_frame_rate_known(true);
        }
    } else {
        auto& displays = std::get<DisplaysUpdate>(update);
        (void)apply_displays(*window, *link.display_metadata, std::move(displays.rows),
                             *link.editor, link.calculate);
    }
}

void publish_ui_update(const UiLink& link, UiUpdate update) {
    (void)link.inbox->post(
        [link, update = std::move(update)]() mutable { apply_ui_update(link, std::move(update)); });
}

}  // namespace zarn
