/*
 * Gives DropDownBase an accessibility interface: a combo box whose name, value and states are read
 * live from the list, and one action that opens its popup. install_drop_down_accessibility
 * registers the factory once per process, and it runs from each DropDownBase constructor. The
 * factory then returns a new DropDownAccessible for each matching object Qt asks about.
 */
#include "quick-access/drop_down_accessible.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QQuickWindow>

#include "quick-access/accessible_item_support.hpp"
#include "quick-access/drop_down.hpp"

namespace zarn {
namespace {

// One object serves both the base interface and the action interface, and interface_cast exposes
// the action side.
class DropDownAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit DropDownAccessible(DropDownBase* list) : QAccessibleObject(list) {}

    DropDownBase* list() const { return static_cast<DropDownBase*>(object()); }

    QAccessible::Role role() const override { return QAccessible::ComboBox; }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            // The name is the label the page sets; an empty label leaves the combo box unnamed.
            case QAccessible::Name:
                return list()->accessible_label();
            // The value is the derived current_value, so it is empty while no row is selected.
            case QAccessible::Value:
                return list()->current_value();
            default:
                return {};
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const DropDownBase* item = list();
        state.disabled = !item->isEnabled();
        state.invisible = !item->isVisible();
        // A disabled list is reported as not focusable.
        state.focusable = item->isEnabled();
        state.focused = item->has_focus();
        state.expandable = true;
        // Expanded and collapsed both follow the popup state that QML reported, so exactly one of
        // them is set at any time.
        state.expanded = item->popup_open();
        state.collapsed = !item->popup_open();
        state.hasPopup = true;
        return state;
    }

    QRect rect() const override { return accessible_item_rect(*list()); }

    QWindow* window() const override { return list()->window(); }

    QAccessibleInterface* parent() const override { return accessible_item_parent(*list()); }

    // The popup's rows are not exposed as children.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return QAccessibleObject::interface_cast(type);
    }

    // The expand action: the platforms' expand requests (UI Automation's ExpandCollapse) arrive
    // as the show-menu action.
    static QString expandAction() { return QAccessibleActionInterface::showMenuAction(); }

    QStringList actionNames() const override { return QStringList{expandAction()}; }

    // Other action names are ignored. show_popup itself refuses a disabled or empty list.
    void doAction(const QString& name) override {
        if (name == expandAction()) {
            list()->show_popup();
        }
    }

    // No key bindings are reported for the action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* drop_down_factory(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(DropDownBase::staticMetaObject.className())) {
        // Qt takes ownership of the returned interface, and objects of other types get none from
        // this factory.
        if (auto* list = qobject_cast<DropDownBase*>(object)) {
            return new DropDownAccessible(list);
        }
    }
    return nullptr;
}

}  // namespace

void install_drop_down_accessibility() {
    // The static initialiser runs once per process, however many lists are constructed.
    static const bool installed = [] {
        QAccessible::installFactory(&drop_down_factory);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace zarn
