/*
 * Loads TrayIcon.qml and wraps its host in a TrayIcon, or passes on the load's UiError.
 */
#include "quick-access/tray_icon.hpp"

namespace zarn {

std::expected<std::shared_ptr<TrayIcon>, UiError> new_tray_components() {
    auto host = QmlComponentHost::load("TrayIcon.qml");
    if (!host) {
        return std::unexpected(host.error());
    }
    return std::shared_ptr<TrayIcon>(new TrayIcon(std::move(*host)));
}

}  // namespace zarn
