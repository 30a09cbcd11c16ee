#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "quick-access/ui_toolkit.hpp"

class QQmlComponent;
class QQmlEngine;

namespace zarn {

// Runs the handler installed on one callback of a QML component.
class CallbackRelay : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    void set_handler(Handler handler) {
        handler_ = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    }

public slots:
    void raise() {
        // Keeps the handler alive while it runs, even if it installs another one.
        const auto handler = handler_;
        if (handler) {
            (*handler)();
        }
    }

private:
    std::shared_ptr<const Handler> handler_;
};

// One public component of the window's QML module: its own engine (with its own style
// globals), its root object, typed access to the root's properties and the handlers of its
// callbacks. UI thread only.
class QmlComponentHost {
public:
    // Builds the module's component in `file_name` (e.g. "QuickAccessWindow.qml").
    static std::expected<std::unique_ptr<QmlComponentHost>, UiError> load(const char* file_name);
    // Builds a component from QML text (tests); `source` may import Zarn.QuickAccess.
    static std::expected<std::unique_ptr<QmlComponentHost>, UiError> load_text(
        const QByteArray& source);

    ~QmlComponentHost();
    QmlComponentHost(const QmlComponentHost&) = delete;
    QmlComponentHost& operator=(const QmlComponentHost&) = delete;

    QObject* root() const { return root_; }
    QQmlEngine* engine() const { return engine_.get(); }
    std::thread::id creating_thread() const { return thread_; }

    template <class T>
    T read(const char* name) const {
        return root_->property(name).value<T>();
    }

    // Writes `value` unless it equals the current one, so equal writes notify nothing.
    template <class T>
    void write(const char* name, const T& value) {
        if (read<T>(name) == value) {
            return;
        }
        root_->setProperty(name, QVariant::fromValue(value));
    }

    // Installs the handler of the root's signal `callback`, replacing the previous one.
    void install(const char* callback, CallbackRelay::Handler handler);

private:
    QmlComponentHost() = default;
    static std::expected<std::unique_ptr<QmlComponentHost>, UiError> build(
        const std::function<void(QQmlComponent&)>& fill);

    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QObject> root_;
    std::map<std::string, std::unique_ptr<CallbackRelay>> relays_;
    std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace zarn
