/*
 * Gives IndeterminateProgress an accessibility interface: assistive technology sees a read-only
 * progress bar with no children and a value interface with no current value. The first
 * construction of an IndeterminateProgress installs a factory once per process. From then on,
 * whenever Qt looks up an interface for an object, the factory returns a new
 * IndeterminateProgressAccessible for objects of this type. Every query reads the item's live
 * state, so nothing is cached.
 */
#include "quick-access/busy_indicator_accessible.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleValueInterface>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>

#include "quick-access/accessible_item_support.hpp"

namespace zarn {
namespace {

// Implements both interfaces on one object, and interface_cast hands out the value side.
class IndeterminateProgressAccessible : public QAccessibleObject, public QAccessibleValueInterface {
public:
    explicit IndeterminateProgressAccessible(IndeterminateProgress* item)
        : QAccessibleObject(item) {}

    IndeterminateProgress* item() const { return static_cast<IndeterminateProgress*>(object()); }

    QAccessible::Role role() const override { return QAccessible::ProgressBar; }

    // The label is the one the QML side gives through `Accessible.name`; the value is empty
    // because the progress is indeterminate.
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) {
            return {};
        }
        // An item that was not created by a QML engine has no context, and then the name is empty.
        QQmlContext* context = qmlContext(item());
        if (context == nullptr) {
            return {};
        }
        // The attached property `Accessible.name` can only be resolved through a QML context,
        // which is why the context is passed here.
        return QQmlProperty(item(), QStringLiteral("Accessible.name"), context).read().toString();
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const IndeterminateProgress* shown = item();
        const QQuickWindow* window = shown->window();
        // The indicator counts as invisible without a window, while its window or the item is
        // hidden, or while its opacity is effectively zero.
        state.invisible = window == nullptr || !window->isVisible() || !shown->isVisible() ||
                          qFuzzyIsNull(shown->opacity());
        state.readOnly = true;
        return state;
    }

    QRect rect() const override {
        const IndeterminateProgress* shown = item();
        // A hidden item reports an empty rectangle, even though it may still have a window.
        return shown->isVisible() ? accessible_item_rect(*shown) : QRect();
    }

    QWindow* window() const override { return item()->window(); }

    QAccessibleInterface* parent() const override { return accessible_item_parent(*item()); }

    // The visible indicator inside is not reported.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            // Only the value interface is added here; every other type falls through to the base
            // class.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleObject::interface_cast(type);
    }

    // Indeterminate: no current value within the range 0 to 1, which cannot be set.
    QVariant currentValue() const override { return {}; }
    // Writes are ignored because the value cannot be set.
    void setCurrentValue(const QVariant&) override {}
    QVariant minimumValue() const override { return 0.0; }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

// Qt offers the factory each class name along the object's meta-object chain, so a QML type
// derived from IndeterminateProgress also matches when its chain reaches this name.
QAccessibleInterface* indeterminate_progress_factory(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(IndeterminateProgress::staticMetaObject.className())) {
        if (auto* item = qobject_cast<IndeterminateProgress*>(object)) {
            // Qt takes ownership of the returned interface.
            return new IndeterminateProgressAccessible(item);
        }
    }
    return nullptr;
}

}  // namespace

IndeterminateProgress::IndeterminateProgress(QQuickItem* parent) : QQuickItem(parent) {
    // The static's initialiser runs once, on the first construction, so later items do not install
    // the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&indeterminate_progress_factory);
        return true;
    }();
    // The cast only uses the flag so that it is not reported as unused.
    static_cast<void>(installed);
}

}  // namespace zarn
