/*
 * Provides an accessibility interface for the window's own QML text fields and installs a factory
 * that hands it out. The factory recognises those fields by an accessible_set_value method
 * declared by the object's own class. It reports each one as an editable text whose name,
 * description, value and help come from QML properties. Setting the value goes through that QML
 * method. Geometry and parent come from the shared item helpers, and no children are reported.
 */
#include "quick-access/text_field_accessible.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include "quick-access/accessible_item_support.hpp"

namespace zarn {
namespace {

// The method of TextField.qml that performs a set value; it also marks the window's own fields
// among the toolkit's text fields.
constexpr const char* set_value_method = "accessible_set_value";

class TextFieldAccessible : public QAccessibleObject {
public:
    explicit TextFieldAccessible(QQuickItem* field) : QAccessibleObject(field) {}

    // The constructor takes a QQuickItem, so the static_cast back from object() holds.
    QQuickItem* field() const { return static_cast<QQuickItem*>(object()); }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    // The placeholder is reported as the help text, where screen readers look for it (UI
    // Automation's HelpText).
    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return field()->property("accessible_label").toString();
            case QAccessible::Description:
                return field()->property("accessible_description").toString();
            case QAccessible::Value:
                return field()->property("text").toString();
            case QAccessible::Help:
                return field()->property("placeholderText").toString();
            default:
                return {};
        }
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        // Only the value is settable; name, description and help come from QML properties and
        // ignore writes.
        if (kind != QAccessible::Value) {
            return;
        }
        // The new text goes to the QML method as a QVariant argument, so the QML side applies the
        // edit.
        QMetaObject::invokeMethod(field(), set_value_method, Q_ARG(QVariant, QVariant(text)));
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QQuickItem* item = field();
        const bool read_only = item->property("readOnly").toBool();
        state.disabled = !item->isEnabled();
        state.invisible = !item->isVisible();
        // A disabled field is reported as not focusable; a read-only field stays focusable and
        // keeps selectable text.
        state.focusable = item->isEnabled();
        state.focused = item->hasActiveFocus();
        state.readOnly = read_only;
        state.editable = !read_only;
        state.selectableText = true;
        return state;
    }

    QRect rect() const override { return accessible_item_rect(*field()); }

    QWindow* window() const override { return field()->window(); }

    QAccessibleInterface* parent() const override { return accessible_item_parent(*field()); }

    // The field's inner parts (placeholder, background, menu) are not reported.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

bool is_window_text_field(const QObject* object) {
    const QMetaObject* meta = object->metaObject();
    // The loop starts at methodOffset, so it counts only methods the object's own class declares,
    // not those it inherits.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == set_value_method) {
            return true;
        }
    }
    return false;
}

QAccessibleInterface* text_field_factory(const QString& class_name, QObject* object) {
    // Asked once per class of the object's hierarchy: answer for the object's own class.
    if (object == nullptr || class_name != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    // Non-items and toolkit fields without the method get nullptr, so Qt falls back to its other
    // factories and its default interfaces.
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr || !is_window_text_field(object)) {
        return nullptr;
    }
    return new TextFieldAccessible(item);
}

}  // namespace

void install_text_field_accessibility() {
    // The initialiser of a function-local static runs once per process, even across threads, so
    // repeated calls never install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(&text_field_factory);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace zarn
