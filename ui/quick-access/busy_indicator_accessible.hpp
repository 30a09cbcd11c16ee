#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

namespace zarn {

// A plain item that assistive technology sees as an indeterminate progress indicator: role
// progress bar, the label its `Accessible.name` gives, and a value interface whose current value
// is empty while the range is 0 to 1. It draws nothing; the page puts the visible indicator
// inside it and hides that one from accessibility. Its QML side still sets an `Accessible`
// property so that the item is part of the window's accessibility tree.
class IndeterminateProgress : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit IndeterminateProgress(QQuickItem* parent = nullptr);
};

}  // namespace zarn
