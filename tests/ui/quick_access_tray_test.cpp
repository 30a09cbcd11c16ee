// The notification-area icon: its tooltip follows the state word, its activation and its menu
// entries raise exactly their own callback, and its image is the fixed vector icon.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QTest>
#include <map>
#include <memory>
#include <string>

#include "quick-access/system_appearance.hpp"
#include "quick-access/tray_icon.hpp"
#include "quick_access_test_main.hpp"

using zarn::TrayIcon;

namespace {

// The platform's activation reasons of the icon (Trigger: a click; Context: the menu).
enum ActivationReason {
    // These values are passed as plain ints through the activated signal, so each must equal the
    // platform enum's value for the same reason.
    unknown_reason = 0,
    context = 1,
    double_click = 2,
    trigger = 3,
    middle = 4
};

}  // namespace

// Each test builds a new tray and installs three handlers, each of which counts its own calls in
// counts_ under its own name.
class TrayTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<TrayIcon> tray_;
    // Keyed by callback name. Lookups with operator[] insert zero entries, which leave total()
    // unchanged.
    std::map<std::string, int> counts_;

    // Finds a menu entry by object name under the root object's "menu" property. Returns null when
    // there is no menu or no such entry, so callers verify the result before using it.
    QObject* entry(const char* name) const {
        auto* menu = tray_->root_object()->property("menu").value<QObject*>();
        return menu != nullptr ? menu->findChild<QObject*>(QLatin1String(name)) : nullptr;
    }

    // Stands in for the platform by looking up the root object's activated signal by its exact
    // signature and emitting it directly. The reason is passed by address under the platform
    // enum's type name, and an unknown signature yields an invalid method that fails the first
    // check.
    void activate_icon(int reason) {
        const QMetaObject* meta = tray_->root_object()->metaObject();
        const QMetaMethod activated = meta->method(
            meta->indexOfSignal("activated(QPlatformSystemTrayIcon::ActivationReason)"));
        QVERIFY(activated.isValid());
        QVERIFY(activated.invoke(
            tray_->root_object(),
            QGenericArgument("QPlatformSystemTrayIcon::ActivationReason", &reason)));
    }

    // Counts calls across all callbacks, which lets a test assert that nothing besides the
    // expected callback ran.
    int total() const {
        int sum = 0;
        for (const auto& [name, count] : counts_) {
            sum += count;
        }
        return sum;
    }

private slots:
    // counts_ is cleared before the handlers are installed. The handlers capture this and live
    // only as long as tray_.
    void init() {
        auto tray = zarn::new_tray_components();
        QVERIFY2(tray.has_value(), tray ? "" : tray.error().message.c_str());
        tray_ = *tray;
        counts_.clear();
        tray_->on_icon_activated([this] { ++counts_["icon_activated"]; });
        tray_->on_open_requested([this] { ++counts_["open_requested"]; });
        tray_->on_exit_requested([this] { ++counts_["exit_requested"]; });
    }

    void cleanup() { tray_.reset(); }

    // The tooltip is the title, " · ", then the state word.
    void initial_state_and_tooltip() {
        QCOMPARE(tray_->get_status(), QStringLiteral("Stopped"));
        QCOMPARE(tray_->get_tooltip(), QStringLiteral("ZARN · Stopped"));
        QCOMPARE(tray_->get_title(), QStringLiteral("ZARN"));
        QVERIFY(tray_->get_icon_visible());
        QCOMPARE(tray_->root_object()->property("visible").toBool(), true);
        QVERIFY(tray_->icon_rect().isEmpty());  // no notification area here
    }

    // The loop ends on "Stopped", which leaves the tray in its initial state before the visibility
    // check.
    void tooltip_follows_status() {
        for (const char* word : {"Starting", "Running", "Stopping", "Stopped"}) {
            tray_->set_status(QString::fromUtf8(word));
            QCOMPARE(tray_->get_tooltip(), QStringLiteral("ZARN · ") + QString::fromUtf8(word));
        }
        tray_->set_icon_visible(false);
        QCOMPARE(tray_->root_object()->property("visible").toBool(), false);
    }

    void menu_entries() {
        auto* menu = tray_->root_object()->property("menu").value<QObject*>();
        QVERIFY(menu != nullptr);
        QObject* open = entry("open_entry");
        QObject* separator = entry("separator_entry");
        QObject* exit = entry("exit_entry");
        // All three must exist before any property is read through them.
        QVERIFY(open && separator && exit);
        QCOMPARE(open->property("text").toString(), QStringLiteral("Open ZARN"));
        QCOMPARE(exit->property("text").toString(), QStringLiteral("Exit"));
        QVERIFY(separator->property("separator").toBool());
        for (QObject* item : {open, exit}) {
            QVERIFY(item->property("enabled").toBool());
            QVERIFY(!item->property("checkable").toBool());
            QVERIFY(!item->property("checked").toBool());
        }
    }

    // An empty "raised" value means the action must raise no callback at all. Only a trigger, the
    // two real entries and nothing else raise one; for example, a double click raises none.
    void each_action_raises_only_its_callback_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("raised");
        QTest::newRow("click on the icon") << "trigger"
                                           << "icon_activated";
        QTest::newRow("context request") << "context"
                                         << "";
        QTest::newRow("double click") << "double_click"
                                      << "";
        QTest::newRow("Open ZARN") << "open_entry"
                                   << "open_requested";
        QTest::newRow("Exit") << "exit_entry"
                              << "exit_requested";
        QTest::newRow("separator") << "separator_entry"
                                   << "";
    }

    // Actions other than the three activation reasons are treated as entry object names and
    // activated through the entry's own "activate" method.
    void each_action_raises_only_its_callback() {
        QFETCH(QString, action);
        QFETCH(QString, raised);
        if (action == QLatin1String("trigger")) {
            activate_icon(trigger);
        } else if (action == QLatin1String("context")) {
            activate_icon(context);
        } else if (action == QLatin1String("double_click")) {
            activate_icon(double_click);
        } else {
            QObject* item = entry(action.toLatin1().constData());
            QVERIFY(item != nullptr);
            QVERIFY(QMetaObject::invokeMethod(item, "activate"));
        }
        // Either nothing ran, or exactly one callback ran and it is the one named in the row.
        QCOMPARE(total(), raised.isEmpty() ? 0 : 1);
        if (!raised.isEmpty()) {
            QCOMPARE(counts_[raised.toStdString()], 1);
        }
    }

    // The replacing handler counts into a local variable, so a zero for open_requested in counts_
    // shows the first handler was dropped. Installing nullptr makes Exit do nothing, and total()
    // stays zero.
    void handler_replacement_and_no_handler() {
        int second = 0;
        tray_->on_open_requested([&second] { ++second; });
        QVERIFY(QMetaObject::invokeMethod(entry("open_entry"), "activate"));
        QCOMPARE(counts_["open_requested"], 0);
        QCOMPARE(second, 1);
        tray_->on_exit_requested(nullptr);
        QVERIFY(QMetaObject::invokeMethod(entry("exit_entry"), "activate"));
        QCOMPARE(total(), 0);
    }

    // The menu reaches its icon weakly: without the icon its entries do nothing, and the menu
    // goes with the icon.
    void menu_without_its_icon() {
        auto* menu = tray_->root_object()->property("menu").value<QObject*>();
        // Clearing the menu's "tray_icon" reference leaves the entries with nothing to reach, so
        // activating them raises no callback.
        menu->setProperty("tray_icon", QVariant::fromValue<QObject*>(nullptr));
        QVERIFY(QMetaObject::invokeMethod(entry("open_entry"), "activate"));
        QVERIFY(QMetaObject::invokeMethod(entry("exit_entry"), "activate"));
        QCOMPARE(total(), 0);
        // Checked straight after reset with no event processing in between, so the entries must be
        // destroyed synchronously along with the icon.
        QPointer<QObject> kept = entry("exit_entry");
        tray_.reset();
        QVERIFY(!kept);
    }

    // The icon image is the fixed vector document, the same in every scheme.
    void icon_image() {
        // Read from the compiled-in Qt resource that the tray's icon is loaded from.
        QFile file(QStringLiteral(":/qt/qml/Zarn/QuickAccess/tray-icon.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray document = file.readAll();
        // The exact byte size pins the document, so any edit to the icon file fails here.
        QCOMPARE(document.size(), 314);
        QVERIFY(document.contains("viewBox=\"0 0 32 32\""));
        QSvgRenderer renderer(document);
        QVERIFY(renderer.isValid());
        // Rendered at 32×32 to match the viewBox, so the document's units map one-to-one onto the
        // sampled pixel coordinates. The transparent fill keeps unpainted areas at alpha 0.
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        QCOMPARE(image.pixelColor(4, 14), QColor("#6750A4"));   // the screen
        QCOMPARE(image.pixelColor(16, 14), QColor("#FFFFFF"));  // the picture
        QCOMPARE(image.pixelColor(23, 9), QColor("#B6F2C2"));   // the status dot
        QCOMPARE(image.pixelColor(16, 27), QColor("#6750A4"));  // the stand
        QCOMPARE(image.pixelColor(1, 30).alpha(), 0);
        // Only checks that the tray object has an icon set; the image itself is checked from the
        // file above.
        QVERIFY(tray_->root_object()->property("icon").isValid());
    }
};

// Expands to a main() that prepares the toolkit before the QApplication is created.
ZARN_QUICK_ACCESS_TEST_MAIN(TrayTest)

#include "quick_access_tray_test.moc"
