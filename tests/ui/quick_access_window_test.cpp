// The Quick Access root window: initial values, typed access, handlers, weak handles, page
// switching, fixed geometry and the background that follows the system's colour scheme.
#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <thread>
#include <vector>

#include "quick-access/drop_down.hpp"
#include "quick-access/quick_access_window.hpp"
#include "quick-access/system_appearance.hpp"
#include "quick-access/ui_toolkit.hpp"
#include "quick_access_test_main.hpp"

using zarn::ColorScheme;
using zarn::QuickAccessWindow;
using zarn::SystemAppearance;

namespace {

// A value different from `value`, of the same type.
bool changed(bool value) {
    // Each overload returns a value that differs from its argument, so a setter given the result
    // must change something. ZARN_CHECK_PROPERTY picks the overload through the getter's return
    // type.
    return !value;
}
int changed(int value) {
    return value + 7;
}
QString changed(const QString& value) {
    return value + QStringLiteral("x");
}
QStringList changed(const QStringList& value) {
    // Appending an element always changes a list, including an empty one.
    return value + QStringList{QStringLiteral("x")};
}
QList<int> changed(const QList<int>& value) {
    return value + QList<int>{7};
}

// The page in the window's slot `slot` ("main_page_slot" or "planner_page_slot"), or null.
QObject* current_page(QQuickWindow* window, const char* slot) {
    // Each slot is found by object name and its "item" property read. Null means either the slot
    // is missing or it currently holds no page.
    auto* loader = window->findChild<QObject*>(QLatin1String(slot));
    return loader != nullptr ? loader->property("item").value<QObject*>() : nullptr;
}

// Objects released with deleteLater() are destroyed only when their DeferredDelete events are
// delivered. Sending those events for every object first, then processing the rest, lets QPointers
// to replaced pages become null before the next check.
void drop_deleted_objects() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

// Each test gets a new window built against the default appearance.
class QuickAccessWindowTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<QuickAccessWindow> window_;

    // The native QQuickWindow carries the QML-visible properties and signals that the typed
    // getters, setters and handlers mirror.
    QQuickWindow* native() const { return window_->root_window_adapter(); }

private slots:
    void init() {
        SystemAppearance::instance().apply({});
        auto window = zarn::new_quick_access_window();
        QVERIFY2(window.has_value(), window ? "" : window.error().message.c_str());
        window_ = *window;
    }

    // The appearance is not reset here; the next init() resets it before building, so every test
    // still starts from the default scheme.
    void cleanup() { window_.reset(); }

    // The window's font comes with the program: both faces load from its resources (the Medium
    // face also names itself "Roboto Medium").
    void bundled_roboto_faces_are_loaded() {
        // Both faces report the family "Roboto", so exactly two entries equal it; any further
        // entries must still begin with "Roboto".
        const std::vector<std::string>& families = zarn::load_bundled_fonts();
        QVERIFY(families.size() >= 2);
        QCOMPARE(std::count(families.begin(), families.end(), std::string("Roboto")), 2);
        for (const std::string& family : families) {
            QVERIFY(family.starts_with("Roboto"));
        }
    }

    // Properties of a newly built window, listed by name with their expected values. List values
    // are wrapped explicitly so their meta-types are QStringList and QList<int>.
    void initial_values_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        const QVariant no_texts = QVariant::fromValue(QStringList{});
        const QVariant no_numbers = QVariant::fromValue(QList<int>{});
        const std::vector<std::pair<const char*, QVariant>> rows = {
            {"busy", false},
            {"display_heights", no_numbers},
            {"display_ids", no_texts},
            {"display_labels", no_texts},
            {"display_names", no_texts},
            {"display_widths", no_numbers},
            {"status_detail", QString()},
            {"has_saved_geometry", false},
            {"plan_message", QString()},
            {"planner_open", false},
            {"plan_size_text", QStringLiteral("Enter display measurements")},
            {"plan_scale_text", QStringLiteral("All values use pixels or millimetres")},
            {"plan_saved", false},
            {"plan_savable", false},
            {"config_blocked", false},
            {"plan_can_save", false},
            {"virtual_size_text", QStringLiteral("3840 × 2160")},
            {"virtual_refresh_text", QStringLiteral("Driver · 240 Hz")},
            {"frame_rate", 0},
            {"has_error", false},
            {"frame_rate_known", false},
            {"geometry_ready", false},
            {"aspect_ratio_index", 0},
            {"diagonal_text", QString()},
            {"height_text", QString()},
            {"height_completion", QString()},
            {"height_suggestion", QString()},
            {"reference_ids", no_texts},
            {"reference_labels", no_texts},
            {"reference_is_manual", false},
            {"reference_names", no_texts},
            {"orientation_index", 0},
            {"width_text", QString()},
            {"width_completion", QString()},
            {"width_suggestion", QString()},
            {"running", false},
            {"selected_display_index", -1},
            {"reference_index", -1},
            {"sizing_strategy_index", 0},
            {"state_label", QStringLiteral("Stopped")},
            {"status_text", QStringLiteral("Select a physical display to begin")},
        };
        for (const auto& [name, value] : rows) {
            QTest::newRow(name) << QString::fromLatin1(name) << value;
        }
    }

    void initial_values() {
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        // Read by name from the native window; an invalid variant means the name is not a property
        // at all.
        const QVariant actual = native()->property(name.toLatin1().constData());
        QVERIFY2(actual.isValid(), "no such property");
        // A string comparison does not check list contents, so rows holding lists are also
        // compared as typed lists below.
        QCOMPARE(actual.toString(), expected.toString());
        if (expected.metaType() == QMetaType::fromType<QStringList>()) {
            QCOMPARE(actual.value<QStringList>(), expected.value<QStringList>());
        } else if (expected.metaType() == QMetaType::fromType<QList<int>>()) {
            QCOMPARE(actual.value<QList<int>>(), expected.value<QList<int>>());
        }
    }

    // Every setter changes its property once and notifies; writing the same value again
    // notifies nothing.
    void setters_notify_only_changes() {
// "2" followed by the signature is the form Qt's SIGNAL() macro produces, which is what
// QSignalSpy's string constructor expects. The second write passes an equal copy of the value, and
// the spy's count must stay at one.
#define ZARN_CHECK_PROPERTY(type, name)                                  \
    {                                                                    \
        QSignalSpy spy(native(), "2" #name "Changed()");                 \
        QVERIFY2(spy.isValid(), #name);                                  \
        const type value = changed(window_->get_##name());               \
        window_->set_##name(value);                                      \
        QVERIFY2(window_->get_##name() == value, #name);                 \
        QVERIFY2(spy.count() == 1, #name);                               \
        window_->set_##name(type(value));                                \
        QVERIFY2(spy.count() == 1, #name " notified on an equal write"); \
    }
        // Expands to one check per property the window declares, deriving the getter, setter and
        // signal names from each property name.
        ZARN_QUICK_ACCESS_WINDOW_PROPERTIES(ZARN_CHECK_PROPERTY)
#undef ZARN_CHECK_PROPERTY
    }

    // Lists written through the typed setters must read back the same through the typed getter and
    // through the QML property.
    void typed_lists_round_trip() {
        window_->set_display_widths({1920, 2560});
        window_->set_display_labels({QStringLiteral("Dell · 1920×1080 · Primary")});
        QCOMPARE(window_->get_display_widths(), (QList<int>{1920, 2560}));
        QCOMPARE(native()->property("display_widths").value<QList<int>>(),
                 (QList<int>{1920, 2560}));
        QCOMPARE(window_->get_display_labels().value(0),
                 QStringLiteral("Dell · 1920×1080 · Primary"));
    }

    // All four combinations are tried; plan_can_save is true only when the plan is savable and not
    // blocked.
    void plan_can_save_needs_savable_and_unblocked() {
        for (const bool savable : {false, true}) {
            for (const bool blocked : {false, true}) {
                window_->set_plan_savable(savable);
                window_->set_config_blocked(blocked);
                QCOMPARE(window_->get_plan_can_save(), savable && !blocked);
            }
        }
    }

    // Each callback runs only its own handler; none installed does nothing.
    void callbacks_reach_their_own_handler() {
        std::map<std::string, int> counts;
// Installs, for every callback the window declares, a handler that counts calls under the
// callback's name.
#define ZARN_INSTALL(name) window_->on_##name([&counts] { ++counts[#name]; });
        ZARN_QUICK_ACCESS_WINDOW_CALLBACKS(ZARN_INSTALL)
#undef ZARN_INSTALL
        const std::vector<const char*> names = {
#define ZARN_NAME(name) #name,
            ZARN_QUICK_ACCESS_WINDOW_CALLBACKS(ZARN_NAME)
#undef ZARN_NAME
        };
        // The callback list has exactly twelve entries, so an added or removed callback shows up
        // here.
        QCOMPARE(names.size(), std::size_t{12});
        // After the k-th callback is raised, counts must hold k entries that are each one. For
        // example, after the third name the map has three entries and a total of three, so no
        // raise reached any other handler or ran twice.
        for (const char* name : names) {
            QVERIFY(QMetaObject::invokeMethod(native(), name));
            QVERIFY2(counts[name] == 1, name);
            int total = 0;
            for (const auto& entry : counts) {
                total += entry.second;
            }
            QVERIFY2(total == static_cast<int>(counts.size()) && counts.size() <= names.size(),
                     name);
        }
        QCOMPARE(counts.size(), names.size());
    }

    void raising_without_handler_does_nothing() {
        // Raising before any handler is installed must succeed and do nothing.
        QVERIFY(QMetaObject::invokeMethod(native(), "start_requested"));
        int first = 0;
        int second = 0;
        window_->on_start_requested([&first] { ++first; });
        // Installing a second handler replaces the first rather than adding to it.
        window_->on_start_requested([&second] { ++second; });
        QVERIFY(QMetaObject::invokeMethod(native(), "start_requested"));
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
    }

    // A handler may replace itself while it runs; the running one finishes and the new one
    // runs next time.
    void handler_replaced_while_running() {
        // The token is captured only by the first handler. Reading 5 after the handler has
        // replaced itself shows it kept running to the end. A use count of one afterwards shows
        // the replaced handler, along with its captured copy, was destroyed.
        int later = 0;
        auto token = std::make_shared<int>(5);
        int seen = 0;
        window_->on_stop_requested([this, token, &seen, &later] {
            window_->on_stop_requested([&later] { ++later; });
            seen = *token;
        });
        QVERIFY(QMetaObject::invokeMethod(native(), "stop_requested"));
        QCOMPARE(seen, 5);
        QCOMPARE(token.use_count(), 1L);
        QVERIFY(QMetaObject::invokeMethod(native(), "stop_requested"));
        QCOMPARE(later, 1);
    }

    void weak_handle_only_on_its_thread_and_while_alive() {
        // The weak handle upgrades to the same window on this thread, to null on another thread
        // even while the window lives, and to null on any thread once the window is gone.
        const auto weak = zarn::as_weak(window_);
        QCOMPARE(weak.upgrade(), window_);
        bool upgraded_elsewhere = true;
        std::thread other([&] { upgraded_elsewhere = weak.upgrade() != nullptr; });
        other.join();
        QVERIFY(!upgraded_elsewhere);
        window_.reset();
        QVERIFY(weak.upgrade() == nullptr);
    }

    // Components are built on the UI thread only.
    void other_thread_gets_an_error() {
        // Starts as true, so the check passes only if the build on the other thread actually
        // reports failure.
        bool built = true;
        std::thread other([&built] { built = zarn::new_quick_access_window().has_value(); });
        other.join();
        QVERIFY(!built);
    }

    void fixed_window_settings() {
        QQuickWindow* window = native();
        QCOMPARE(window->title(), QStringLiteral("ZARN Quick Access"));
        // Size, minimum and maximum are all equal, so the window cannot be resized.
        QCOMPARE(window->size(), QSize(384, 488));
        QCOMPARE(window->minimumSize(), QSize(384, 488));
        QCOMPARE(window->maximumSize(), QSize(384, 488));
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!window->isVisible());
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
        QCOMPARE(window->property("font").value<QFont>().family(), QStringLiteral("Roboto"));
        QVERIFY(window->findChild<QObject*>(QStringLiteral("main_page_slot")) != nullptr);
        QVERIFY(window->findChild<QObject*>(QStringLiteral("planner_page_slot")) != nullptr);
    }

    // The unknown scheme falls back to the light background.
    void background_follows_scheme_live() {
        QCOMPARE(native()->color(), QColor("#F8F3F9"));
        SystemAppearance::instance().set_color_scheme(ColorScheme::dark);
        QCOMPARE(native()->color(), QColor("#2A282D"));
        SystemAppearance::instance().set_color_scheme(ColorScheme::light);
        QCOMPARE(native()->color(), QColor("#F8F3F9"));
        SystemAppearance::instance().set_color_scheme(ColorScheme::unknown);
        QCOMPARE(native()->color(), QColor("#F8F3F9"));
    }

    // The planner replaces the main page; back on the main page a new instance reads the
    // values that stayed in the window.
    void page_switching_builds_fresh_pages() {
        // QPointer turns null once the page object is deleted, which is how the later checks
        // detect that the page was rebuilt.
        QPointer<QObject> first_main = current_page(native(), "main_page_slot");
        QVERIFY(first_main);
        QVERIFY(!current_page(native(), "planner_page_slot"));
        // The page's "root" refers back to the native window, where the values that outlive the
        // page are held.
        QCOMPARE(first_main->property("root").value<QObject*>(), native());

        // These values are set on the window, not on the page, so they must survive the page being
        // replaced.
        window_->set_display_labels({QStringLiteral("Studio Display · 5120×2880"),
                                     QStringLiteral("Dell U2720Q · 3840×2160")});
        window_->set_display_names(
            {QStringLiteral("Studio Display"), QStringLiteral("Dell U2720Q")});
        window_->set_selected_display_index(1);
        window_->set_sizing_strategy_index(2);
        window_->set_width_text(QStringLiteral("2560"));
        // State held only by the page goes with it: here an open popup.
        auto* first_list =
            first_main->findChild<zarn::DropDownBase*>(QStringLiteral("target_display_list"));
        QVERIFY(first_list != nullptr);
        // The open popup belongs to the page, so it must be destroyed along with that page.
        first_list->show_popup();
        QPointer<QObject> popup = first_list->property("open_popup").value<QObject*>();
        QVERIFY(popup);
        window_->set_planner_open(true);
        // Deferred deletions have to be delivered before the old page and its popup are really
        // gone.
        drop_deleted_objects();
        QVERIFY(!first_main);
        QVERIFY(!popup);
        QPointer<QObject> planner = current_page(native(), "planner_page_slot");
        QVERIFY(planner);
        QVERIFY(!current_page(native(), "main_page_slot"));

        // Closing the planner builds a second main page, which must read its state from the
        // window.
        window_->set_planner_open(false);
        drop_deleted_objects();
        QVERIFY(!planner);
        QPointer<QObject> second_main = current_page(native(), "main_page_slot");
        QVERIFY(second_main);
        QCOMPARE(window_->get_selected_display_index(), 1);
        QCOMPARE(window_->get_sizing_strategy_index(), 2);
        QCOMPARE(window_->get_width_text(), QStringLiteral("2560"));
        // The new page's lists start from the window's values.
        auto* target =
            second_main->findChild<zarn::DropDownBase*>(QStringLiteral("target_display_list"));
        auto* sizing =
            second_main->findChild<zarn::DropDownBase*>(QStringLiteral("sizing_strategy_list"));
        QVERIFY(target != nullptr && sizing != nullptr);
        // Index 1 selects the second entry of display_names, "Dell U2720Q". The popup starts
        // closed because its open state was held only by the deleted page.
        QCOMPARE(target->current_index(), 1);
        QCOMPARE(target->current_value(), QStringLiteral("Dell U2720Q"));
        QVERIFY(!target->popup_open());
        QCOMPARE(sizing->current_index(), 2);
        QCOMPARE(sizing->current_value(), QStringLiteral("Integer"));

        // Switching again deletes the second main page as well, so every switch rebuilds the
        // pages.
        window_->set_planner_open(true);
        drop_deleted_objects();
        QVERIFY(!second_main);
        QVERIFY(current_page(native(), "planner_page_slot") != nullptr);
    }

    // Screenshots for people to look at, in the test's build folder.
    void screenshots() {
        // Each scheme is saved as quick-access-light.png and quick-access-dark.png under
        // ZARN_TEST_OUTPUT_DIR.
        window_->set_display_labels({QStringLiteral("Studio Display · 5120×2880 · Primary"),
                                     QStringLiteral("Dell U2720Q · 3840×2160")});
        window_->set_display_names(
            {QStringLiteral("Studio Display"), QStringLiteral("Dell U2720Q")});
        window_->set_selected_display_index(0);
        QQuickWindow* window = native();
        window->show();
        for (const auto& [scheme, name] :
             {std::pair{ColorScheme::light, "light"}, std::pair{ColorScheme::dark, "dark"}}) {
            SystemAppearance::instance().set_color_scheme(scheme);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTest::qWait(250);  // colour changes are animated
            const QImage image = window->grabWindow();
            // The grab is in device pixels, so at a device pixel ratio of 2.0 the expected size is
            // 768×976.
            QCOMPARE(image.size(), QSize(384, 488) * window->devicePixelRatio());
            const QString path =
                QDir(QStringLiteral(ZARN_TEST_OUTPUT_DIR))
                    .filePath(QStringLiteral("quick-access-%1.png").arg(QLatin1String(name)));
            QVERIFY(image.save(path));
        }
        // Hidden again so the window ends the test in its initial, hidden state.
        window->hide();
    }
};

// Expands to a main() that prepares the toolkit before the QApplication is created.
ZARN_QUICK_ACCESS_TEST_MAIN(QuickAccessWindowTest)

#include "quick_access_window_test.moc"
