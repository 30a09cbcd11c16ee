/*
 * Loads QuickAccessWindow.qml and wraps its host and root window in a QuickAccessWindow, or passes
 * on the load's UiError.
 */
#include "quick-access/quick_access_window.hpp"

#include <QQuickWindow>

namespace zarn {

std::expected<std::shared_ptr<QuickAccessWindow>, UiError> new_quick_access_window() {
    auto host = QmlComponentHost::load("QuickAccessWindow.qml");
    if (!host) {
        return std::unexpected(host.error());
    }
    // qobject_cast yields null for a root of any other type, so that case fails here.
    auto* window = qobject_cast<QQuickWindow*>((*host)->root());
    if (window == nullptr) {
        return std::unexpected(UiError{"the Quick Access window's root is not a window"});
    }
    return std::shared_ptr<QuickAccessWindow>(new QuickAccessWindow(std::move(*host), window));
}

}  // namespace zarn
