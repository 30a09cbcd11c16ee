#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace zarn {

// The state and behaviour of the window's drop-down list (ComboBox.qml draws it and owns its
// popup). `current_index` is written from here without removing a binding the page put on it,
// so a list bound to a window property stays linked to it after the user picks a row.
class DropDownBase : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList model READ model WRITE set_model NOTIFY model_changed)
    Q_PROPERTY(QStringList value_source READ value_source WRITE set_value_source NOTIFY
                   value_source_changed)
    Q_PROPERTY(
        int current_index READ current_index WRITE set_current_index NOTIFY current_index_changed)
    Q_PROPERTY(QString current_value READ current_value NOTIFY current_value_changed)
    Q_PROPERTY(bool has_focus READ has_focus NOTIFY has_focus_changed)
    Q_PROPERTY(bool popup_open READ popup_open NOTIFY popup_open_changed)
    Q_PROPERTY(QString accessible_label READ accessible_label WRITE set_accessible_label NOTIFY
                   accessible_label_changed)

public:
    explicit DropDownBase(QQuickItem* parent = nullptr);

    QStringList model() const { return model_; }
    void set_model(const QStringList& model);
    QStringList value_source() const { return value_source_; }
    void set_value_source(const QStringList& names);
    int current_index() const { return current_index_; }
    void set_current_index(int index);
    QString current_value() const { return current_value_; }
    bool has_focus() const { return hasActiveFocus(); }
    bool popup_open() const { return popup_open_; }
    QString accessible_label() const { return accessible_label_; }
    void set_accessible_label(const QString& label);

    // Opens the popup (closing one that is open) unless the list is disabled or empty.
    Q_INVOKABLE void show_popup();
    // Closes the popup if one is open; reports nothing.
    Q_INVOKABLE void close_popup();

    // For ComboBox.qml: a click on the closed list, a key in the open popup (returns whether it
    // was handled), a click on a popup row, and the popup's life.
    Q_INVOKABLE void click();
    Q_INVOKABLE bool popup_key(int key);
    Q_INVOKABLE void choose_row(int row);
    Q_INVOKABLE void note_popup_open(bool open);
    // Where the popup goes: x, y relative to the list, width, height.
    Q_INVOKABLE QRectF popup_rect() const;

signals:
    void model_changed();
    void value_source_changed();
    void current_index_changed();
    void current_value_changed();
    void has_focus_changed();
    void popup_open_changed();
    void accessible_label_changed();
    // The user has set `current_index`.
    void selected();
    // For ComboBox.qml: build and show a new popup / close the open one.
    void popup_wanted();
    void popup_close_wanted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool usable() const { return isEnabled() && !model_.isEmpty(); }
    void step(bool down);
    void update_current_value();

    QStringList model_;
    QStringList value_source_;
    bool has_value_source_ = false;
    int current_index_ = -1;
    QString current_value_;
    bool popup_open_ = false;
    QString accessible_label_;
};

}  // namespace zarn
