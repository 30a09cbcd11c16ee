/*
 * Implements the drop-down list's state machine for ComboBox.qml. The model supplies the rows and
 * Up/Down step counts. current_index selects a row, and current_value is derived from value_source
 * (once set) or else from the model. The popup is opened and closed only by emitting requests to
 * QML, and QML reports the popup's real state back through note_popup_open. Every user change of
 * the index goes through set_current_index and then emits selected.
 */
#include "quick-access/drop_down.hpp"

#include <QKeyEvent>
#include <QQuickWindow>

#include "quick-access/drop_down_accessible.hpp"
#include "quick-access/drop_down_rules.hpp"

namespace zarn {

DropDownBase::DropDownBase(QQuickItem* parent) : QQuickItem(parent) {
    install_drop_down_accessibility();
    setActiveFocusOnTab(true);
    // Forwards focus changes as the notify signal of the has_focus property, which reads
    // hasActiveFocus directly.
    connect(this, &QQuickItem::activeFocusChanged, this, &DropDownBase::has_focus_changed);
    // A list that can no longer be used does not leave its popup open.
    connect(this, &QQuickItem::enabledChanged, this, [this] {
        if (!isEnabled()) {
            close_popup();
        }
    });
}

// current_index is kept as it is, and only the derived value is refreshed; an index outside the
// new rows yields an empty value.
void DropDownBase::set_model(const QStringList& model) {
    if (model == model_) {
        return;
    }
    model_ = model;
    emit model_changed();
    update_current_value();
    // An empty list cannot be used, so its popup is asked to close.
    if (model_.isEmpty()) {
        close_popup();
    }
}

void DropDownBase::set_value_source(const QStringList& names) {
    // The flag lets a first assignment of an empty list still switch the value lookup away from
    // the model, even though it equals the default.
    if (has_value_source_ && names == value_source_) {
        return;
    }
    has_value_source_ = true;
    value_source_ = names;
    emit value_source_changed();
    update_current_value();
}

// The index is not range-checked, so -1 or any out-of-range index is stored and gives an empty
// current_value.
void DropDownBase::set_current_index(int index) {
    if (index == current_index_) {
        return;
    }
    current_index_ = index;
    emit current_index_changed();
    update_current_value();
}

void DropDownBase::set_accessible_label(const QString& label) {
    if (label == accessible_label_) {
        return;
    }
    accessible_label_ = label;
    emit accessible_label_changed();
}

void DropDownBase::update_current_value() {
    // Once a value source is set, the value comes from it even when it is shorter than the model;
    // an index past its end gives an empty value.
    const QStringList& rows = has_value_source_ ? value_source_ : model_;
    const QString value =
        current_index_ >= 0 && current_index_ < rows.size() ? rows.at(current_index_) : QString();
    if (value == current_value_) {
        return;
    }
    current_value_ = value;
    emit current_value_changed();
}

void DropDownBase::show_popup() {
    if (!usable()) {
        return;
    }
    emit popup_wanted();
}

void DropDownBase::close_popup() {
    // popup_open_ is only what QML last reported, so no close request is sent before QML has
    // reported an open popup.
    if (popup_open_) {
        emit popup_close_wanted();
    }
}

void DropDownBase::click() {
    if (!usable()) {
        return;
    }
    // Focus is taken first so that later keys reach this list.
    forceActiveFocus(Qt::MouseFocusReason);
    show_popup();
}

void DropDownBase::step(bool down) {
    // The rows come from the model. For example, with 3 rows and index -1, Down gives
    // clamp(-1,-1,2)+1 = 0 and Up gives max(0-1,0) = 0.
    const int rows = static_cast<int>(model_.size());
    set_current_index(down ? drop_down::index_after_down(current_index_, rows)
                           : drop_down::index_after_up(current_index_, rows));
    // selected is emitted even when the index stays the same, for example on Down at the last row.
    emit selected();
}

void DropDownBase::keyPressEvent(QKeyEvent* event) {
    // Ignored keys propagate to the parent item, so a disabled or empty list lets every key pass.
    if (!usable()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            step(false);
            break;
        case Qt::Key_Down:
            step(true);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            show_popup();
            break;
        default:
            event->ignore();
            return;
    }
    event->accept();
}

// Returning false lets ComboBox.qml handle the key itself. Up and Down here also set the shown
// value at once.
bool DropDownBase::popup_key(int key) {
    if (model_.isEmpty()) {
        return false;
    }
    switch (key) {
        case Qt::Key_Up:
            step(false);
            return true;
        case Qt::Key_Down:
            step(true);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The highlighted row is chosen as a click chooses it, also the one already shown;
            // without one the popup just closes.
            if (current_index_ >= 0 && current_index_ < model_.size()) {
                choose_row(current_index_);
            } else {
                close_popup();
            }
            return true;
        case Qt::Key_Escape:
            close_popup();
            return true;
        default:
            return false;
    }
}

void DropDownBase::choose_row(int row) {
    // Rows outside the model are ignored, so no selected is emitted for them.
    if (row < 0 || row >= model_.size()) {
        return;
    }
    // The index is set and selected is emitted before the close request, so handlers see the new
    // value while the popup is still reported open.
    set_current_index(row);
    emit selected();
    close_popup();
}

void DropDownBase::note_popup_open(bool open) {
    if (open == popup_open_) {
        return;
    }
    popup_open_ = open;
    emit popup_open_changed();
}

QRectF DropDownBase::popup_rect() const {
    // The list's top is measured in scene coordinates, which is the room above it in the window.
    // For example, 3 rows give a height of 3*48+8 = 152, and with list_top 300 the room above is
    // 296, so the popup goes at y -156.
    const double list_top = mapToScene(QPointF(0, 0)).y();
    // Without a window the height is 0, and place_popup then opens upwards.
    const double window_height = window() != nullptr ? window()->height() : 0.0;
    const auto placement =
        drop_down::place_popup(static_cast<int>(model_.size()), list_top, height(), window_height);
    return QRectF(0.0, placement.y, width(), placement.height);
}

}  // namespace zarn
