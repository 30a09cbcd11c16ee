/*
 * Hosts one QML component in its own engine. build creates the engine, lets a callback fill the
 * component, instantiates the root, and turns load errors into UiError. load wraps a module type
 * in a small generated QML text, and load_text takes test QML. install connects a root signal by
 * name to a CallbackRelay, once per name, and later calls only swap the handler. The destructor
 * drops the relays, then deletes the root before the engine goes away.
 */
#include "quick-access/qml_component_host.hpp"

#include <QtQml/qqmlextensionplugin.h>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>

// Links the statically built QML plugin of the module so that `import Zarn.QuickAccess` resolves.
Q_IMPORT_QML_PLUGIN(Zarn_QuickAccessPlugin)

namespace zarn {
namespace {

// Joins all component errors into one line with "; " between them.
std::string errors_text(const QQmlComponent& component) {
    QStringList lines;
    for (const auto& error : component.errors()) {
        lines.append(error.toString());
    }
    return lines.join(QStringLiteral("; ")).toStdString();
}

}  // namespace

std::expected<std::unique_ptr<QmlComponentHost>, UiError> QmlComponentHost::build(
    const std::function<void(QQmlComponent&)>& fill) {
    // Fails before any engine is created when the UI platform cannot be set up.
    if (auto ready = ensure_ui_platform(); !ready) {
        return std::unexpected(ready.error());
    }
    // Built with new because the constructor is private.
    std::unique_ptr<QmlComponentHost> host(new QmlComponentHost);
    host->engine_ = std::make_unique<QQmlEngine>();
    // Lets the engine find QML modules embedded under this resource prefix.
    host->engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(host->engine_.get());
    fill(component);
    // A component that is not ready, because of errors or while it is still loading, is not
    // instantiated and is reported with its URL and errors.
    QObject* root = component.isReady() ? component.create() : nullptr;
    if (root == nullptr) {
        return std::unexpected(UiError{"cannot build " + component.url().toString().toStdString() +
                                       ": " + errors_text(component)});
    }
    host->root_ = root;
    return host;
}

std::expected<std::unique_ptr<QmlComponentHost>, UiError> QmlComponentHost::load(
    const char* file_name) {
    // Through the module's name, so that its C++ types are registered before its files load.
    const QString type = QString::fromLatin1(file_name).section(QLatin1Char('.'), 0, 0);
    const QByteArray source = "import Zarn.QuickAccess\n" + type.toUtf8() + " {}\n";
    // build calls fill before it returns, so the captured references are still alive when they are
    // used.
    return build([&source, &type](QQmlComponent& component) {
        component.setData(source,
                          QUrl(QStringLiteral("qrc:/zarn/") + type + QStringLiteral("Host.qml")));
    });
}

std::expected<std::unique_ptr<QmlComponentHost>, UiError> QmlComponentHost::load_text(
    const QByteArray& source) {
    return build([&source](QQmlComponent& component) {
        component.setData(source, QUrl(QStringLiteral("qrc:/zarn-test/Harness.qml")));
    });
}

QmlComponentHost::~QmlComponentHost() {
    // Destroying the relays first drops their connections, so no handler runs while the root is
    // torn down. The members are then destroyed, with the engine destroyed after the root.
    relays_.clear();
    // QPointer yields null if the root is already gone, and deleting null does nothing.
    delete root_.data();
}

void QmlComponentHost::install(const char* callback, CallbackRelay::Handler handler) {
    auto found = relays_.find(callback);
    if (found == relays_.end()) {
        auto relay = std::make_unique<CallbackRelay>();
        const QMetaObject* meta = root_->metaObject();
        // The callback must be a signal without arguments, because only the name followed by "()"
        // is looked up.
        const int signal_index = meta->indexOfSignal(
            QMetaObject::normalizedSignature((std::string(callback) + "()").c_str()).constData());
        const int slot_index = relay->metaObject()->indexOfSlot("raise()");
        if (signal_index < 0 || slot_index < 0) {
            // qFatal ends the program, so a wrong callback name cannot be silently ignored.
            qFatal("the component has no callback %s", callback);
        }
        QObject::connect(root_, meta->method(signal_index), relay.get(),
                         relay->metaObject()->method(slot_index));
        found = relays_.emplace(callback, std::move(relay)).first;
    }
    // An empty handler clears the slot, and raise then does nothing.
    found->second->set_handler(std::move(handler));
}

}  // namespace zarn
