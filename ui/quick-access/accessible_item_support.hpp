#pragma once

#include <QRect>

class QAccessibleInterface;
class QQuickItem;

namespace zarn {

// Shared parts of the accessibility interfaces of the window's own items.

// The item's rectangle on the screen; empty while it has no window.
QRect accessible_item_rect(const QQuickItem& item);

// The interface of the nearest ancestor item that assistive technology sees, else of the item's
// window; null without either.
QAccessibleInterface* accessible_item_parent(const QQuickItem& item);

}  // namespace zarn
