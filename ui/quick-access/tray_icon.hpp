#pragma once

#include <QRect>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <thread>

#include "quick-access/qml_component_host.hpp"
#include "quick-access/ui_toolkit.hpp"
#include "quick-access/weak_handle.hpp"

namespace zarn {

// The notification-area icon with its menu ("Open ZARN", a separator, "Exit"). Its tooltip is
// "ZARN · " followed by `status`. UI thread only.
class TrayIcon {
public:
    using Handler = std::function<void()>;

    QString get_status() const { return host_->read<QString>("status"); }
    void set_status(const QString& status) { host_->write("status", status); }
    bool get_icon_visible() const { return host_->read<bool>("icon_visible"); }
    void set_icon_visible(bool visible) { host_->write("icon_visible", visible); }
    QString get_tooltip() const { return host_->read<QString>("tooltip"); }
    QString get_title() const { return host_->read<QString>("title"); }

    void on_icon_activated(Handler handler) {
        host_->install("icon_activated", std::move(handler));
    }
    void on_open_requested(Handler handler) {
        host_->install("open_requested", std::move(handler));
    }
    void on_exit_requested(Handler handler) {
        host_->install("exit_requested", std::move(handler));
    }

    // The icon's rectangle on the screen as the platform reports it (empty where the platform
    // has no notification area).
    QRect icon_rect() const { return host_->read<QRect>("geometry"); }

    // The QML object of the icon (its menu is its `menu`).
    QObject* root_object() const { return host_->root(); }

    std::thread::id creating_thread() const { return host_->creating_thread(); }

private:
    friend std::expected<std::shared_ptr<TrayIcon>, UiError> new_tray_components();
    explicit TrayIcon(std::unique_ptr<QmlComponentHost> host) : host_(std::move(host)) {}

    std::unique_ptr<QmlComponentHost> host_;
};

// Builds the icon with its menu, shown in the notification area, or gives the UI toolkit's
// error.
std::expected<std::shared_ptr<TrayIcon>, UiError> new_tray_components();

}  // namespace zarn
