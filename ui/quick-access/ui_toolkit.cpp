/*
 * Sets up the Qt Quick toolkit for the process: the software renderer and Basic style, no quit on
 * last window closed, the bundled fonts, text field accessibility and, on Windows, following the
 * system appearance. Each step is guarded by a function-local static or is idempotent, so
 * ensure_ui_platform may run many times.
 */
#include "quick-access/ui_toolkit.hpp"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>

#include "quick-access/system_appearance.hpp"
#include "quick-access/text_field_accessible.hpp"

namespace zarn {

void prepare_ui_toolkit() {
    // Both take effect only before the first window and the first control exist, so they are
    // chosen once.
    static const bool prepared = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        return true;
    }();
    static_cast<void>(prepared);
}

std::expected<void, UiError> ensure_ui_platform() {
    // qobject_cast gives null both when no application exists and when it is a plain
    // QCoreApplication.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return std::unexpected(UiError{"no GUI application object exists for the UI platform"});
    }
    if (application->thread() != QThread::currentThread()) {
        return std::unexpected(UiError{"the UI platform is used from a thread other than its own"});
    }
    prepare_ui_toolkit();
    // Otherwise closing the last window would quit the application while the tray icon should
    // stay.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Only the registration is needed here; the list of families is not used.
    static_cast<void>(load_bundled_fonts());
    install_text_field_accessibility();
#ifdef _WIN32
    // Guarded so that only one follower, with one set of registry watches, is ever created.
    static const bool following = [] {
        follow_system_appearance(SystemAppearance::instance());
        return true;
    }();
    static_cast<void>(following);
#endif
    return {};
}

const std::vector<std::string>& load_bundled_fonts() {
    static const std::vector<std::string> families = [] {
        std::vector<std::string> loaded;
        for (const char* face : {"Roboto-Regular.ttf", "Roboto-Medium.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(
                QStringLiteral(":/qt/qml/Zarn/QuickAccess/fonts/") + QLatin1String(face));
            // A failed load gives id -1, whose family list is empty, so a missing face adds
            // nothing instead of failing.
            for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
                loaded.push_back(family.toStdString());
            }
        }
        return loaded;
    }();
    return families;
}

}  // namespace zarn
