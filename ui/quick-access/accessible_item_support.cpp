/*
 * Helpers shared by the accessibility interfaces of the window's items, for their screen rectangle
 * and their parent in the accessibility tree.
 */
#include "quick-access/accessible_item_support.hpp"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

namespace zarn {

QRect accessible_item_rect(const QQuickItem& item) {
    QQuickWindow* window = item.window();
    if (window == nullptr) {
        return {};
    }
    // The item's local bounds are mapped to scene coordinates so that transforms of its ancestors
    // are included, and then to global screen coordinates through the window.
    const QRectF scene = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

QAccessibleInterface* accessible_item_parent(const QQuickItem& item) {
    // The walk goes up the visual parent chain and returns the first ancestor that has an
    // accessibility interface, skipping any ancestor without one.
    for (QQuickItem* ancestor = item.parentItem(); ancestor != nullptr;
         ancestor = ancestor->parentItem()) {
        if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(ancestor)) {
            return found;
        }
    }
    QQuickWindow* window = item.window();
    return window != nullptr ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

}  // namespace zarn
