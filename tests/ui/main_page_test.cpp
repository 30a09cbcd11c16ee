// The Quick Access window's main page, driven through the window's typed properties and
// callbacks, offscreen with the software scene graph.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QColor>
#include <QDir>
#include <QEasingCurve>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <map>
#include <memory>
#include <string>

#include "quick-access/quick_access_window.hpp"
#include "quick-access/system_appearance.hpp"
#include "ui/popup_test_support.hpp"
#include "ui/quick_access_test_main.hpp"

namespace zarn {
namespace {

constexpr double dimmed = 0.38;
constexpr int light = int(ColorScheme::light);
constexpr int dark = int(ColorScheme::dark);
constexpr int unknown = int(ColorScheme::unknown);

const QColor light_accent("#6750A4");
const QColor dark_accent("#D0BCFF");
const QColor light_surface("#FFFBFE");
const QColor dark_surface("#1C1B1F");
const QColor light_text("#1C1B1F");
const QColor dark_text("#E6E1E5");
const QColor light_border("#79747E");
const QColor dark_border("#938F99");

const QString running_hint = QStringLiteral("Press F8 to release mouse capture");

void set_scheme(int scheme) {
    SystemAppearance::instance().set_color_scheme(static_cast<ColorScheme>(scheme));
}

}  // namespace

class MainPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rows_sit_where_the_layouts_put_them();
    void long_texts_are_elided_not_wrapped();
    void seven_segment_digit_lights_its_segments_data();
    void seven_segment_digit_lights_its_segments();
    void readout_shows_rate_dashes_or_err_data();
    void readout_shows_rate_dashes_or_err();
    void readout_colour_follows_the_reported_scheme_data();
    void readout_colour_follows_the_reported_scheme();
    void controls_follow_running_busy_and_selection_data();
    void controls_follow_running_busy_and_selection();
    void lists_need_rows_and_geometry_button_needs_readiness();
    void lists_show_short_names_and_follow_controller_writes_data();
    void lists_show_short_names_and_follow_controller_writes();
    void list_selection_writes_the_root_index_before_its_callback();
    void status_card_looks_data();
    void status_card_looks();
    void status_card_background_change_is_animated();
    void virtual_display_card_data();
    void virtual_display_card();
    void static_texts_and_page_colours_data();
    void static_texts_and_page_colours();
    void buttons_take_the_palette_data();
    void buttons_take_the_palette();
    void accessible_roles_and_labels();
    void busy_indicator_reports_an_indeterminate_range();
    void escape_raises_hide_requested_and_other_keys_pass_on_data();
    void escape_raises_hide_requested_and_other_keys_pass_on();
    void escape_reaches_the_page_through_the_window();
    void buttons_raise_one_callback_per_click_data();
    void buttons_raise_one_callback_per_click();
    void button_default_action_clicks_data();
    void button_default_action_clicks();
    void geometry_button_follows_manual_data();
    void geometry_button_follows_manual();
    void icon_fill_and_opacity_by_pixel_data();
    void icon_fill_and_opacity_by_pixel();
    void rebuilt_page_reads_the_root_again();
    void target_list_popup_with_four_displays_opens_below();
    void list_popups_never_cover_their_lists_data();
    void list_popups_never_cover_their_lists();
    void saves_screenshots_of_the_main_states();

private:
    // The main page the window shows now, or null.
    QQuickItem* page() const {
        auto* slot = quick_->findChild<QObject*>("main_page_slot");
        return slot == nullptr ? nullptr : slot->property("item").value<QQuickItem*>();
    }

    QQuickItem* item(const char* name) const {
        QQuickItem* found = page()->findChild<QQuickItem*>(name);
        if (found == nullptr) {
            qWarning("no element %s", name);
        }
        return found;
    }

    // The element's rectangle in page coordinates.
    QRectF rect_of(const char* name) const {
        QQuickItem* element = item(name);
        if (element == nullptr) {
            return {};
        }
        return element->mapRectToItem(page(), QRectF(0, 0, element->width(), element->height()));
    }

    QVariant value(const char* name, const char* property) const {
        QQuickItem* element = item(name);
        return element == nullptr ? QVariant() : element->property(property);
    }
    QString text(const char* name) const { return value(name, "text").toString(); }
    QString colour(const char* name, const char* property = "color") const {
        return value(name, property).value<QColor>().name(QColor::HexArgb);
    }
    bool enabled(const char* name) const { return value(name, "enabled").toBool(); }

    // The page's two text brushes, foreground and control foreground, have the same values in
    // both schemes; these replace them with two different colours.
    static inline const QColor apart_foreground{0x12, 0x34, 0x56};
    static inline const QColor apart_control_foreground{0x65, 0x43, 0x21};
    void set_text_brushes_apart() const {
        QVERIFY(page()->setProperty("foreground", apart_foreground));
        QVERIFY(page()->setProperty("control_foreground", apart_control_foreground));
    }

    // The opacity an element is drawn with: its own times its ancestors' within the page.
    double drawn_opacity(const char* name) const {
        double opacity = 1.0;
        for (QQuickItem* at = item(name); at != nullptr && at != page(); at = at->parentItem()) {
            opacity *= at->opacity();
        }
        return opacity;
    }

    static QString accessible_name(QObject* object) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        return accessible == nullptr ? QStringLiteral("<not accessible>")
                                     : accessible->text(QAccessible::Name);
    }

    // The colour the status card's background is animated to.
    QString card_target() const { return colour("status_card", "look_color"); }

    // Elements that were dropped are deleted once the event loop is reached again.
    static void flush_deletions() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int raised(const std::string& callback) const {
        const auto found = raised_.find(callback);
        return found == raised_.end() ? 0 : found->second;
    }
    // True when exactly `callback` was raised, once; with an empty name, when nothing was.
    bool raised_only(const QString& callback) const {
        return callback.isEmpty() ? raised_total() == 0
                                  : raised(callback.toStdString()) == 1 && raised_total() == 1;
    }
    int raised_total() const {
        int total = 0;
        for (const auto& entry : raised_) {
            total += entry.second;
        }
        return total;
    }

    bool show() {
        quick_->show();
        if (!QTest::qWaitForWindowExposed(quick_)) {
            return false;
        }
        quick_->requestActivate();
        return QTest::qWaitForWindowActive(quick_);
    }

    // Clicks the centre of a page element.
    void click(const char* name) {
        QTest::mouseClick(quick_, Qt::LeftButton, Qt::NoModifier, rect_of(name).center().toPoint());
    }

    void set_displays() {
        window_->set_display_labels({QString::fromUtf8("Left · 2560×1440 · Primary"),
                                     QString::fromUtf8("Right · 1920×1080")});
        window_->set_display_names({"Left", "Right"});
        window_->set_reference_labels({QString::fromUtf8("Left · 2560×1440 · Primary"),
                                       QString::fromUtf8("Manual · Enter display geometry")});
        window_->set_reference_names({"Left", "Manual"});
    }

    std::shared_ptr<QuickAccessWindow> window_;
    QQuickWindow* quick_ = nullptr;
    std::map<std::string, int> raised_;
};

void MainPageTest::init() {
    set_scheme(light);
    SystemAppearance::instance().set_accent_color(QColor(0, 0, 0, 0));
    auto made = new_quick_access_window();
    QVERIFY2(made.has_value(), made ? "" : made.error().message.c_str());
    window_ = *made;
    quick_ = window_->root_window_adapter();
    QVERIFY(quick_ != nullptr);
    raised_.clear();
#define ZARN_COUNT_CALLBACK(name) window_->on_##name([this] { ++raised_[#name]; });
    ZARN_QUICK_ACCESS_WINDOW_CALLBACKS(ZARN_COUNT_CALLBACK)
#undef ZARN_COUNT_CALLBACK
    QVERIFY(page() != nullptr);
}

void MainPageTest::cleanup() {
    window_.reset();
    quick_ = nullptr;
    set_scheme(light);
}

// One window for the whole table: reading positions changes nothing.
void MainPageTest::rows_sit_where_the_layouts_put_them() {
    struct Row {
        const char* name;
        QRectF expected;
    };
    const Row rows[] = {
        {"header_row", {16, 16, 352, 48}},
        {"title_column", {16, 16, 268, 48}},
        {"frame_rate_readout", {292, 16, 76, 36}},
        {"digit_hundreds", {305, 22, 14, 24}},
        {"digit_tens", {323, 22, 14, 24}},
        {"digit_ones", {341, 22, 14, 24}},
        {"status_card", {16, 72, 352, 64}},
        {"state_dot", {32, 98, 12, 12}},
        {"busy_holder", {328, 88, 24, 32}},
        {"busy_indicator", {328, 92, 24, 24}},
        {"physical_caption", {16, 144, 352, 20}},
        {"target_row", {16, 172, 352, 48}},
        {"target_display_list", {16, 172, 256, 48}},
        {"refresh_button", {280, 172, 88, 48}},
        {"reference_block", {16, 228, 352, 72}},
        {"choice_labels_row", {16, 228, 352, 20}},
        {"reference_caption", {16, 228, 144, 20}},
        {"sizing_caption", {168, 228, 144, 20}},
        {"caption_spacer", {320, 228, 48, 20}},
        {"choice_row", {16, 252, 352, 48}},
        {"reference_display_list", {16, 252, 144, 48}},
        {"sizing_strategy_list", {168, 252, 144, 48}},
        {"geometry_button", {320, 252, 48, 48}},
        {"geometry_inner_button", {320, 252, 48, 48}},
        {"calculator_icon", {332, 264, 24, 24}},
        {"virtual_card", {16, 308, 352, 64}},
        {"geometry_dot", {32, 334, 12, 12}},
        {"card_text_column", {56, 324, 140, 32}},
        {"card_value_column", {208, 324, 144, 32}},
        {"filler", {16, 380, 352, 10}},
        {"start_stop_button", {16, 398, 352, 48}},
        {"hint_line", {16, 454, 352, 18}},
    };
    QCOMPARE(page()->size(), QSizeF(384, 488));
    for (const Row& row : rows) {
        const QRectF actual = rect_of(row.name);
        QVERIFY2(actual == row.expected, qPrintable(QStringLiteral("%1 at %2, %3 %4 × %5")
                                                        .arg(QString::fromLatin1(row.name))
                                                        .arg(actual.x())
                                                        .arg(actual.y())
                                                        .arg(actual.width())
                                                        .arg(actual.height())));
    }
}

void MainPageTest::long_texts_are_elided_not_wrapped() {
    const QString long_text(200, QLatin1Char('W'));
    window_->set_status_text(long_text);
    window_->set_virtual_size_text(long_text);
    window_->set_virtual_refresh_text(long_text);
    for (const char* name : {"status_line", "virtual_size", "virtual_refresh"}) {
        QCOMPARE(text(name), long_text);
        QVERIFY2(value(name, "truncated").toBool(), name);
        QCOMPARE(value(name, "lineCount").toInt(), 1);
    }
    // The status texts take the card's free width; the busy indicator keeps its place.
    QCOMPARE(rect_of("busy_holder"), QRectF(328, 88, 24, 32));
    QCOMPARE(rect_of("status_texts"), QRectF(56, 88, 248, 32));
    QCOMPARE(value("virtual_size", "horizontalAlignment").toInt(), int(Qt::AlignRight));
    QCOMPARE(value("virtual_refresh", "horizontalAlignment").toInt(), int(Qt::AlignRight));
    QCOMPARE(rect_of("virtual_size").width(), 144.0);

    // A line break is not a second line either.
    const QString one_line = QStringLiteral("Ready");
    window_->set_status_text(one_line);
    const qreal line_height = value("status_line", "height").toReal();
    window_->set_status_text(one_line + QStringLiteral("\nsecond line"));
    QCOMPARE(value("status_line", "lineCount").toInt(), 1);
    QCOMPARE(value("status_line", "height").toReal(), line_height);
}

void MainPageTest::seven_segment_digit_lights_its_segments_data() {
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("lit");
    const auto row = [](int shown, const char* lit) {
        QTest::addRow("%d", shown) << shown << QString::fromLatin1(lit);
    };
    row(-1, "");
    row(0, "abcdef");
    row(1, "bc");
    row(2, "abdeg");
    row(3, "abcdg");
    row(4, "bcfg");
    row(5, "acdfg");
    row(6, "acdefg");
    row(7, "abc");
    row(8, "abcdefg");
    row(9, "abcdfg");
    row(10, "adefg");
    row(11, "eg");
    row(12, "g");
    row(13, "");
}

void MainPageTest::seven_segment_digit_lights_its_segments() {
    QFETCH(int, shown);
    QFETCH(QString, lit);
    QQuickItem* digit = item("digit_ones");
    QVERIFY(digit != nullptr);
    const QColor lit_colour("#123456");
    digit->setProperty("lit_color", lit_colour);
    digit->setProperty("value", shown);
    QString found;
    for (const QChar segment : QStringLiteral("abcdefg")) {
        auto* bar = digit->findChild<QQuickItem*>(QStringLiteral("segment_") + segment);
        QVERIFY(bar != nullptr);
        const QColor colour = bar->property("color").value<QColor>();
        if (colour == lit_colour) {
            found += segment;
        } else {
            QCOMPARE(colour.alpha(), 0);
        }
    }
    QCOMPARE(found, lit);
}

void MainPageTest::readout_shows_rate_dashes_or_err_data() {
    QTest::addColumn<bool>("has_error");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QList<int>>("digits");
    QTest::addColumn<QString>("label");
    const QString unavailable = QStringLiteral("Mapping frame rate unavailable");
    const auto rate_label = [](int n) {
        return QStringLiteral("Mapping frame rate %1 frames per second").arg(n);
    };
    QTest::newRow("idle") << false << false << false << 0 << QList<int>{12, 12, 12} << unavailable;
    QTest::newRow("running, no report")
        << false << true << false << 60 << QList<int>{12, 12, 12} << unavailable;
    QTest::newRow("known but stopped")
        << false << false << true << 60 << QList<int>{12, 12, 12} << unavailable;
    QTest::newRow("60") << false << true << true << 60 << QList<int>{0, 6, 0} << rate_label(60);
    QTest::newRow("0") << false << true << true << 0 << QList<int>{0, 0, 0} << rate_label(0);
    QTest::newRow("7") << false << true << true << 7 << QList<int>{0, 0, 7} << rate_label(7);
    QTest::newRow("144") << false << true << true << 144 << QList<int>{1, 4, 4} << rate_label(144);
    QTest::newRow("999") << false << true << true << 999 << QList<int>{9, 9, 9} << rate_label(999);
    QTest::newRow("1234 clamped") << false << true << true << 1234 << QList<int>{9, 9, 9}
                                  << rate_label(999);
    QTest::newRow("-5 clamped") << false << true << true << -5 << QList<int>{0, 0, 0}
                                << rate_label(0);
    QTest::newRow("error while running")
        << true << true << true << 60 << QList<int>{10, 11, 11} << "Mapping error";
    QTest::newRow("error while idle")
        << true << false << false << 0 << QList<int>{10, 11, 11} << "Mapping error";
}

void MainPageTest::readout_shows_rate_dashes_or_err() {
    QFETCH(bool, has_error);
    QFETCH(bool, running);
    QFETCH(bool, known);
    QFETCH(int, rate);
    QFETCH(QList<int>, digits);
    QFETCH(QString, label);
    window_->set_has_error(has_error);
    window_->set_running(running);
    window_->set_frame_rate_known(known);
    window_->set_frame_rate(rate);
    const QList<int> shown = {value("digit_hundreds", "value").toInt(),
                              value("digit_tens", "value").toInt(),
                              value("digit_ones", "value").toInt()};
    QCOMPARE(shown, digits);
    QCOMPARE(accessible_name(item("frame_rate_readout")), label);
    const QColor expected = has_error ? QColor("#BA1A1A") : light_accent;
    QCOMPARE(colour("digit_ones", "lit_color"), expected.name(QColor::HexArgb));
}

void MainPageTest::readout_colour_follows_the_reported_scheme_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("has_error");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("light error") << light << true << QColor("#BA1A1A");
    QTest::newRow("dark error") << dark << true << QColor("#FFB4AB");
    QTest::newRow("unknown scheme error") << unknown << true << QColor("#BA1A1A");
    QTest::newRow("light rate") << light << false << light_accent;
    QTest::newRow("dark rate") << dark << false << dark_accent;
}

void MainPageTest::readout_colour_follows_the_reported_scheme() {
    QFETCH(int, scheme);
    QFETCH(bool, has_error);
    QFETCH(QColor, expected);
    set_scheme(scheme);
    window_->set_has_error(has_error);
    for (const char* digit : {"digit_hundreds", "digit_tens", "digit_ones"}) {
        QCOMPARE(colour(digit, "lit_color"), expected.name(QColor::HexArgb));
    }
}

void MainPageTest::controls_follow_running_busy_and_selection_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("button_text");
    QTest::addColumn<QString>("button_label");
    QTest::addColumn<bool>("button_enabled");
    QTest::addColumn<bool>("controls_enabled");
    QTest::addColumn<QString>("hint");
    const QString start = QStringLiteral("Start mapping");
    const QString stop = QStringLiteral("Stop and restore");
    const QString stop_label = QStringLiteral("Stop mapping and restore windows");
    // An error detail changes none of these.
    for (const QString& detail : {QString(), QStringLiteral("the driver is missing")}) {
        const char* with = detail.isEmpty() ? "" : ", error";
        QTest::addRow("idle, none selected%s", with)
            << false << false << -1 << detail << start << start << false << true << "";
        QTest::addRow("idle, selected%s", with)
            << false << false << 0 << detail << start << start << true << true << "";
        QTest::addRow("busy, none selected%s", with)
            << false << true << -1 << detail << "Starting" << start << false << false << "";
        QTest::addRow("busy, selected%s", with)
            << false << true << 0 << detail << "Starting" << start << false << false << "";
        QTest::addRow("running, none selected%s", with)
            << true << false << -1 << detail << stop << stop_label << true << false << running_hint;
        QTest::addRow("running, selected%s", with)
            << true << false << 0 << detail << stop << stop_label << true << false << running_hint;
        QTest::addRow("running and busy, none selected%s", with)
            << true << true << -1 << detail << stop << stop_label << false << false << running_hint;
        QTest::addRow("running and busy, selected%s", with)
            << true << true << 0 << detail << stop << stop_label << false << false << running_hint;
    }
}

void MainPageTest::controls_follow_running_busy_and_selection() {
    QFETCH(bool, running);
    QFETCH(bool, busy);
    QFETCH(int, index);
    QFETCH(QString, detail);
    QFETCH(QString, button_text);
    QFETCH(QString, button_label);
    QFETCH(bool, button_enabled);
    QFETCH(bool, controls_enabled);
    QFETCH(QString, hint);
    set_displays();
    window_->set_geometry_ready(true);
    window_->set_state_label("Starting");
    window_->set_status_detail(detail);
    window_->set_running(running);
    window_->set_busy(busy);
    window_->set_selected_display_index(index);

    QCOMPARE(text("start_stop_button"), button_text);
    QCOMPARE(accessible_name(item("start_stop_button")), button_label);
    QCOMPARE(enabled("start_stop_button"), button_enabled);
    QCOMPARE(drawn_opacity("start_stop_button"), button_enabled ? 1.0 : dimmed);
    QCOMPARE(drawn_opacity("refresh_button"), controls_enabled ? 1.0 : dimmed);
    QCOMPARE(text("hint_line"), hint);
    QVERIFY(value("hint_line", "visible").toBool());
    QCOMPARE(rect_of("hint_line").height(), 18.0);
    QCOMPARE(value("busy_indicator", "visible").toBool(), busy);
    QCOMPARE(value("busy_indicator", "running").toBool(), busy);
    for (const char* control : {"refresh_button", "target_display_list", "reference_display_list",
                                "sizing_strategy_list", "geometry_button"}) {
        QVERIFY2(enabled(control) == controls_enabled, control);
    }
    for (const char* list :
         {"target_display_list", "reference_display_list", "sizing_strategy_list"}) {
        QVERIFY2(qFuzzyCompare(drawn_opacity(list), controls_enabled ? 1.0 : dimmed), list);
    }
}

void MainPageTest::lists_need_rows_and_geometry_button_needs_readiness() {
    // No rows yet: the two display lists are disabled, dimmed and blank; Refresh and the
    // strategy list stay usable; the geometry button waits for geometry_ready.
    QVERIFY(!enabled("target_display_list"));
    QVERIFY(!enabled("reference_display_list"));
    QCOMPARE(drawn_opacity("target_display_list"), dimmed);
    QCOMPARE(drawn_opacity("reference_display_list"), dimmed);
    QCOMPARE(value("target_display_list", "current_value").toString(), QString());
    QVERIFY(enabled("refresh_button"));
    QVERIFY(enabled("sizing_strategy_list"));
    QCOMPARE(value("sizing_strategy_list", "current_value").toString(), "Physical");
    QVERIFY(!enabled("geometry_button"));

    set_displays();
    window_->set_geometry_ready(true);
    QVERIFY(enabled("target_display_list"));
    QVERIFY(enabled("reference_display_list"));
    QVERIFY(enabled("geometry_button"));
    QCOMPARE(drawn_opacity("target_display_list"), 1.0);

    // An empty display list from the controller disables the target list again, while
    // Refresh stays enabled.
    window_->set_display_labels({});
    window_->set_display_names({});
    QVERIFY(!enabled("target_display_list"));
    QVERIFY(enabled("refresh_button"));
}

void MainPageTest::lists_show_short_names_and_follow_controller_writes_data() {
    QTest::addColumn<int>("display_index");
    QTest::addColumn<int>("reference_index");
    QTest::addColumn<int>("strategy_index");
    QTest::addColumn<QString>("display_text");
    QTest::addColumn<QString>("reference_text");
    QTest::addColumn<QString>("strategy_text");
    QTest::newRow("nothing selected") << -1 << -1 << 0 << ""
                                      << ""
                                      << "Physical";
    QTest::newRow("first rows") << 0 << 0 << 1 << "Left"
                                << "Left"
                                << "Rounded";
    QTest::newRow("last rows") << 1 << 1 << 2 << "Right"
                               << "Manual"
                               << "Integer";
    QTest::newRow("past the end") << 2 << 5 << 3 << ""
                                  << ""
                                  << "";
}

void MainPageTest::lists_show_short_names_and_follow_controller_writes() {
    QFETCH(int, display_index);
    QFETCH(int, reference_index);
    QFETCH(int, strategy_index);
    QFETCH(QString, display_text);
    QFETCH(QString, reference_text);
    QFETCH(QString, strategy_text);
    set_displays();
    window_->set_selected_display_index(display_index);
    window_->set_reference_index(reference_index);
    window_->set_sizing_strategy_index(strategy_index);
    QCOMPARE(value("target_display_list", "current_value").toString(), display_text);
    QCOMPARE(value("reference_display_list", "current_value").toString(), reference_text);
    QCOMPARE(value("sizing_strategy_list", "current_value").toString(), strategy_text);
    QCOMPARE(value("target_display_list", "current_index").toInt(), display_index);
    QCOMPARE(raised_total(), 0);
}

void MainPageTest::list_selection_writes_the_root_index_before_its_callback() {
    set_displays();
    window_->set_selected_display_index(0);
    QVERIFY(show());
    int seen_display_index = -2;
    window_->on_target_display_changed([&] {
        ++raised_["target_display_changed"];
        seen_display_index = window_->get_selected_display_index();
    });
    int seen_strategy_index = -2;
    window_->on_sizing_strategy_changed([&] {
        ++raised_["sizing_strategy_changed"];
        seen_strategy_index = window_->get_sizing_strategy_index();
    });

    click("target_display_list");
    QTest::keyClick(quick_, Qt::Key_Escape);  // closes the popup the click opened
    QCOMPARE(raised_total(), 0);
    QTest::keyClick(quick_, Qt::Key_Down);
    QCOMPARE(window_->get_selected_display_index(), 1);
    QCOMPARE(seen_display_index, 1);
    QCOMPARE(raised("target_display_changed"), 1);
    QCOMPARE(value("target_display_list", "current_value").toString(), "Right");

    click("sizing_strategy_list");
    QTest::keyClick(quick_, Qt::Key_Escape);
    QTest::keyClick(quick_, Qt::Key_Down);
    QTest::keyClick(quick_, Qt::Key_Down);
    QCOMPARE(window_->get_sizing_strategy_index(), 2);
    QCOMPARE(seen_strategy_index, 2);
    QCOMPARE(raised("sizing_strategy_changed"), 2);
    QCOMPARE(raised_total(), 3);
    QCOMPARE(raised("hide_requested"), 0);
}

void MainPageTest::status_card_looks_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QColor>("card");
    QTest::addColumn<QColor>("dot");
    QTest::addColumn<QString>("state_text");
    QTest::addColumn<QColor>("text_colour");
    QTest::addColumn<QColor>("line_colour");
    QTest::newRow("idle, light") << light << "" << false << light_surface << light_border
                                 << "Stopped" << light_text << light_text;
    QTest::newRow("idle, dark") << dark << "" << false << dark_surface << dark_border << "Stopped"
                                << dark_text << dark_text;
    QTest::newRow("running, light") << light << "" << true << QColor("#EADDFF") << light_accent
                                    << "Running" << QColor("#21005D") << QColor("#21005D");
    QTest::newRow("running, dark") << dark << "" << true << QColor("#4F378B") << dark_accent
                                   << "Running" << QColor("#EADDFF") << QColor("#EADDFF");
    QTest::newRow("error, light") << light << "boom" << false << QColor("#FFDAD6")
                                  << QColor("#410002") << "Action failed" << QColor("#410002")
                                  << QColor("#410002");
    QTest::newRow("error while running, dark")
        << dark << "boom" << true << QColor("#93000A") << QColor("#FFDAD6") << "Action failed"
        << QColor("#FFDAD6") << QColor("#FFDAD6");
    // An unknown scheme takes the light column of the fixed colours.
    QTest::newRow("error, unknown scheme")
        << unknown << "boom" << false << QColor("#FFDAD6") << QColor("#410002") << "Action failed"
        << QColor("#410002") << QColor("#410002");
    QTest::newRow("running, unknown scheme")
        << unknown << "" << true << QColor("#EADDFF") << light_accent << "Running"
        << QColor("#21005D") << QColor("#21005D");
}

void MainPageTest::status_card_looks() {
    QFETCH(int, scheme);
    QFETCH(QString, detail);
    QFETCH(bool, running);
    QFETCH(QColor, card);
    QFETCH(QColor, dot);
    QFETCH(QString, state_text);
    QFETCH(QColor, text_colour);
    QFETCH(QColor, line_colour);
    set_scheme(scheme);
    window_->set_status_text("Mapping onto Left");
    window_->set_status_detail(detail);
    window_->set_running(running);
    window_->set_state_label(running ? "Running" : "Stopped");
    QCOMPARE(card_target(), card.name(QColor::HexArgb));
    QCOMPARE(colour("state_dot"), dot.name(QColor::HexArgb));
    QCOMPARE(text("state_text"), state_text);
    QCOMPARE(accessible_name(item("state_text")), state_text);
    QCOMPARE(colour("state_text"), text_colour.name(QColor::HexArgb));
    QCOMPARE(text("status_line"), "Mapping onto Left");
    QCOMPARE(colour("status_line"), line_colour.name(QColor::HexArgb));
}

void MainPageTest::status_card_background_change_is_animated() {
    auto* behaviour = page()->findChild<QObject*>("status_card_behaviour");
    QVERIFY(behaviour != nullptr);
    auto* animation = behaviour->property("animation").value<QObject*>();
    QVERIFY(animation != nullptr);
    QCOMPARE(animation->property("duration").toInt(), 150);
    const QEasingCurve easing = animation->property("easing").value<QEasingCurve>();
    QCOMPARE(easing.type(), QEasingCurve::BezierSpline);
    const QList<QPointF> curve = easing.toCubicSpline();
    QCOMPARE(curve, (QList<QPointF>{{0.42, 0}, {0.58, 1}, {1, 1}}));

    QVERIFY(show());
    const QString error_container = QColor("#FFDAD6").name(QColor::HexArgb);
    window_->set_status_detail("boom");
    QVERIFY(colour("status_card") != error_container);
    // The dot and the texts change at once.
    QCOMPARE(colour("state_dot"), QColor("#410002").name(QColor::HexArgb));
    QTRY_COMPARE_WITH_TIMEOUT(colour("status_card"), error_container, 1000);
}

void MainPageTest::virtual_display_card_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QColor>("dot");
    QTest::addColumn<QColor>("card");
    QTest::addColumn<QColor>("strong");
    QTest::addColumn<QColor>("soft");
    QTest::newRow("driver default, light")
        << light << false << "Using driver default" << light_border << light_surface << light_text
        << light_text;
    QTest::newRow("saved, light") << light << true << "Saved geometry" << light_accent
                                  << light_surface << light_text << light_text;
    QTest::newRow("saved, dark") << dark << true << "Saved geometry" << dark_accent << dark_surface
                                 << dark_text << dark_text;
    QTest::newRow("driver default, dark") << dark << false << "Using driver default" << dark_border
                                          << dark_surface << dark_text << dark_text;
}

void MainPageTest::virtual_display_card() {
    QFETCH(int, scheme);
    QFETCH(bool, saved);
    QFETCH(QString, source);
    QFETCH(QColor, dot);
    QFETCH(QColor, card);
    QFETCH(QColor, strong);
    QFETCH(QColor, soft);
    QCOMPARE(text("virtual_size"), QString::fromUtf8("3840 × 2160"));
    QCOMPARE(text("virtual_refresh"), QString::fromUtf8("Driver · 240 Hz"));
    window_->set_virtual_size_text(QString::fromUtf8("2560 × 1440"));
    window_->set_virtual_refresh_text(QString::fromUtf8("Plan · 144 Hz"));
    QCOMPARE(text("virtual_size"), QString::fromUtf8("2560 × 1440"));
    QCOMPARE(accessible_name(item("virtual_refresh")), QString::fromUtf8("Plan · 144 Hz"));

    set_scheme(scheme);
    window_->set_has_saved_geometry(saved);
    QCOMPARE(text("geometry_source_line"), source);
    QCOMPARE(accessible_name(item("geometry_source_line")), source);
    QCOMPARE(colour("geometry_dot"), dot.name(QColor::HexArgb));
    QCOMPARE(colour("virtual_card"), card.name(QColor::HexArgb));
    QCOMPARE(colour("card_title"), strong.name(QColor::HexArgb));
    QCOMPARE(colour("virtual_size"), strong.name(QColor::HexArgb));
    QCOMPARE(colour("geometry_source_line"), soft.name(QColor::HexArgb));
    QCOMPARE(colour("virtual_refresh"), soft.name(QColor::HexArgb));
    set_text_brushes_apart();
    for (const char* name : {"card_title", "virtual_size"}) {
        QCOMPARE(colour(name), apart_control_foreground.name(QColor::HexArgb));
    }
    for (const char* name : {"geometry_source_line", "virtual_refresh"}) {
        QCOMPARE(colour(name), apart_foreground.name(QColor::HexArgb));
    }
}

void MainPageTest::static_texts_and_page_colours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixel_size");
    QTest::addColumn<bool>("medium");
    QTest::addColumn<bool>("strong");  // control_foreground rather than foreground
    QTest::newRow("product_name") << "ZARN" << 22 << true << true;
    QTest::newRow("subtitle") << "Display mapping" << 12 << false << false;
    QTest::newRow("physical_caption") << "Physical display" << 14 << true << false;
    QTest::newRow("reference_caption") << "Reference display" << 14 << true << false;
    QTest::newRow("sizing_caption") << "Sizing" << 14 << true << false;
    QTest::newRow("card_title") << "Virtual display" << 16 << true << true;
    QTest::newRow("state_text") << "Stopped" << 16 << true << true;
    QTest::newRow("status_line") << "Select a physical display to begin" << 12 << false << false;
    QTest::newRow("hint_line") << "" << 12 << false << false;
}

void MainPageTest::static_texts_and_page_colours() {
    QFETCH(QString, text);
    QFETCH(int, pixel_size);
    QFETCH(bool, medium);
    QFETCH(bool, strong);
    const char* name = QTest::currentDataTag();
    QCOMPARE(this->text(name), text);
    const QFont font = value(name, "font").value<QFont>();
    QCOMPARE(font.pixelSize(), pixel_size);
    QCOMPARE(font.weight() == QFont::Medium, medium);
    QCOMPARE(font.family(), "Roboto");
    for (const int scheme : {light, dark}) {
        set_scheme(scheme);
        const QColor expected = scheme == dark ? dark_text : light_text;
        QCOMPARE(colour(name), expected.name(QColor::HexArgb));
        QCOMPARE(colour("page_background"),
                 QColor(scheme == dark ? "#2A282D" : "#F8F3F9").name(QColor::HexArgb));
    }
    // Both brushes have one value per scheme: set them apart to see which one the text follows.
    set_text_brushes_apart();
    QCOMPARE(colour(name),
             (strong ? apart_control_foreground : apart_foreground).name(QColor::HexArgb));
}

void MainPageTest::buttons_take_the_palette_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("label");
    QTest::newRow("start, light") << light << "start_stop_button" << light_accent
                                  << QColor("#FFFFFF");
    QTest::newRow("start, dark") << dark << "start_stop_button" << dark_accent << QColor("#371E73");
    QTest::newRow("Refresh, light")
        << light << "refresh_button" << QColor("#E8DEF8") << QColor("#1E192B");
    QTest::newRow("Refresh, dark")
        << dark << "refresh_button" << QColor("#4A4458") << QColor("#E8DEF8");
    QTest::newRow("geometry, dark")
        << dark << "geometry_inner_button" << QColor("#4A4458") << QColor("#E8DEF8");
}

// The start/stop button is filled with the accent, the others are tonal.
void MainPageTest::buttons_take_the_palette() {
    QFETCH(int, scheme);
    QFETCH(QString, button);
    QFETCH(QColor, fill);
    QFETCH(QColor, label);
    set_scheme(scheme);
    QQuickItem* control = item(button.toLatin1().constData());
    QVERIFY(control != nullptr);
    auto* background = control->property("background").value<QQuickItem*>();
    auto* content = control->property("contentItem").value<QQuickItem*>();
    QVERIFY(background != nullptr && content != nullptr);
    QCOMPARE(background->property("color").value<QColor>(), fill);
    QCOMPARE(content->property("color").value<QColor>(), label);
}

// One window for the whole table: asking for accessibility changes nothing.
void MainPageTest::accessible_roles_and_labels() {
    struct Row {
        const char* name;
        QAccessible::Role role;
        QString label;
    };
    const QAccessible::Role text = QAccessible::StaticText;
    const Row rows[] = {
        {"product_name", text, "ZARN"},
        {"subtitle", text, "Display mapping"},
        {"frame_rate_readout", text, "Mapping frame rate unavailable"},
        {"state_text", text, "Stopped"},
        {"status_line", text, "Select a physical display to begin"},
        {"physical_caption", text, "Physical display"},
        {"target_display_list", QAccessible::ComboBox, "Physical target display"},
        {"refresh_button", QAccessible::Button, "Refresh physical displays"},
        {"reference_caption", text, "Reference display"},
        {"sizing_caption", text, "Sizing"},
        {"reference_display_list", QAccessible::ComboBox, "Reference display"},
        {"sizing_strategy_list", QAccessible::ComboBox, "Virtual display sizing strategy"},
        {"geometry_inner_button", QAccessible::Button, "Calculate virtual display geometry"},
        {"card_title", text, "Virtual display"},
        {"geometry_source_line", text, "Using driver default"},
        {"virtual_size", text, QString::fromUtf8("3840 × 2160")},
        {"virtual_refresh", text, QString::fromUtf8("Driver · 240 Hz")},
        {"start_stop_button", QAccessible::Button, "Start mapping"},
        {"hint_line", text, ""},
        {"busy_switch", QAccessible::ProgressBar, ""},
    };
    for (const Row& row : rows) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item(row.name));
        QVERIFY2(accessible != nullptr, row.name);
        QVERIFY2(accessible->role() == row.role, row.name);
        QVERIFY2(accessible->text(QAccessible::Name) == row.label,
                 qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(row.name),
                                                         accessible->text(QAccessible::Name))));
    }
}

// The busy indicator is announced as a read-only progress indicator without a value in the
// range 0 to 1, reachable from the window's accessibility tree and shown only while busy.
void MainPageTest::busy_indicator_reports_an_indeterminate_range() {
    QVERIFY(show());
    QQuickItem* busy_switch = item("busy_switch");
    QVERIFY(busy_switch != nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(busy_switch);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Name), QString());
    QCOMPARE(accessible->text(QAccessible::Value), QString());
    QCOMPARE(accessible->childCount(), 0);
    QVERIFY(accessible->state().readOnly);

    QAccessibleValueInterface* range = accessible->valueInterface();
    QVERIFY(range != nullptr);
    QVERIFY(!range->currentValue().isValid());
    QCOMPARE(range->currentValue().toString(), QString());
    QCOMPARE(range->minimumValue().toString(), QStringLiteral("0"));
    QCOMPARE(range->maximumValue().toString(), QStringLiteral("1"));
    range->setCurrentValue(0.5);
    QVERIFY(!range->currentValue().isValid());

    QAccessibleInterface* parent = accessible->parent();
    QVERIFY(parent != nullptr);
    QVERIFY(parent->indexOfChild(accessible) >= 0);
    QCOMPARE(parent->child(parent->indexOfChild(accessible)), accessible);

    QVERIFY(accessible->state().invisible);
    QVERIFY(accessible->rect().isEmpty());
    window_->set_busy(true);
    QVERIFY(!accessible->state().invisible);
    QCOMPARE(accessible->rect().size(), QSize(24, 32));

    // The label is the one the page gives the element.
    QQmlProperty name(busy_switch, QStringLiteral("Accessible.name"), qmlContext(busy_switch));
    QVERIFY(name.write(QStringLiteral("Working")));
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Working"));
}

void MainPageTest::escape_raises_hide_requested_and_other_keys_pass_on_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << true;
    // The key's text decides, not its code.
    QTest::newRow("Escape's text from another key") << int(Qt::Key_BracketLeft) << "\x1b" << true;
    QTest::newRow("Escape's code without its text") << int(Qt::Key_Escape) << "" << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << "\r" << false;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << "\n" << false;
    QTest::newRow("a") << int(Qt::Key_A) << "a" << false;
    QTest::newRow("Up") << int(Qt::Key_Up) << "" << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << "\t" << false;
    QTest::newRow("F8") << int(Qt::Key_F8) << "" << false;
}

void MainPageTest::escape_raises_hide_requested_and_other_keys_pass_on() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    press.setAccepted(true);
    QCoreApplication::sendEvent(page(), &press);
    QCOMPARE(press.isAccepted(), accepted);
    QCOMPARE(raised("hide_requested"), accepted ? 1 : 0);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    release.setAccepted(true);
    QCoreApplication::sendEvent(page(), &release);
    QVERIFY(!release.isAccepted());  // releases are not handled
    QCOMPARE(raised_total(), accepted ? 1 : 0);
}

void MainPageTest::escape_reaches_the_page_through_the_window() {
    // The page has the focus when it is shown and takes it back on a click on an empty part.
    QVERIFY(show());
    QTest::keyClick(quick_, Qt::Key_Escape);
    QCOMPARE(raised("hide_requested"), 1);
    window_->set_display_labels({"Left"});
    window_->set_display_names({"Left"});
    click("target_display_list");
    QTest::keyClick(quick_, Qt::Key_Escape);  // closes the list's popup
    QVERIFY(value("target_display_list", "has_focus").toBool());
    QTest::mouseClick(quick_, Qt::LeftButton, Qt::NoModifier, QPoint(200, 385));
    // The list no longer has the focus (nor its focus border).
    QCOMPARE(quick_->activeFocusItem(), page());
    QVERIFY(!value("target_display_list", "has_focus").toBool());
    QTest::keyClick(quick_, Qt::Key_Escape);
    QCOMPARE(raised("hide_requested"), 2);
    QCOMPARE(raised_total(), 2);
}

void MainPageTest::buttons_raise_one_callback_per_click_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");  // empty: nothing is raised
    QTest::newRow("Refresh, idle") << false << false << 0 << "refresh_button"
                                   << "refresh_requested";
    QTest::newRow("Refresh, busy") << false << true << 0 << "refresh_button"
                                   << "";
    QTest::newRow("Refresh, running") << true << false << 0 << "refresh_button"
                                      << "";
    QTest::newRow("start") << false << false << 0 << "start_stop_button"
                           << "start_requested";
    QTest::newRow("start, none selected") << false << false << -1 << "start_stop_button"
                                          << "";
    QTest::newRow("stop") << true << false << -1 << "start_stop_button"
                          << "stop_requested";
    QTest::newRow("stop, busy") << true << true << 0 << "start_stop_button"
                                << "";
    QTest::newRow("start, busy") << false << true << 0 << "start_stop_button"
                                 << "";
}

void MainPageTest::buttons_raise_one_callback_per_click() {
    QFETCH(bool, running);
    QFETCH(bool, busy);
    QFETCH(int, index);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    set_displays();
    QVERIFY(show());
    window_->set_running(running);
    window_->set_busy(busy);
    window_->set_selected_display_index(index);
    click(control.toLatin1().constData());
    QVERIFY(raised_only(expected));
}

void MainPageTest::button_default_action_clicks_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");  // empty: nothing is raised
    QTest::newRow("Refresh") << false << false << "refresh_button"
                             << "refresh_requested";
    QTest::newRow("Refresh, busy") << false << true << "refresh_button"
                                   << "";
    QTest::newRow("start") << false << false << "start_stop_button"
                           << "start_requested";
    QTest::newRow("stop") << true << false << "start_stop_button"
                          << "stop_requested";
    QTest::newRow("stop, busy") << true << true << "start_stop_button"
                                << "";
    QTest::newRow("geometry") << false << false << "geometry_inner_button"
                              << "calculate_geometry_requested";
    QTest::newRow("geometry, running") << true << false << "geometry_inner_button"
                                       << "";
}

// Assistive technology's default action of a button is its click, and a disabled button
// delivers none.
void MainPageTest::button_default_action_clicks() {
    QFETCH(bool, running);
    QFETCH(bool, busy);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    set_displays();
    window_->set_selected_display_index(0);
    window_->set_geometry_ready(true);
    window_->set_running(running);
    window_->set_busy(busy);
    QVERIFY(show());
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(item(control.toLatin1().constData()));
    QVERIFY(accessible != nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(raised_only(expected));
}

void MainPageTest::geometry_button_follows_manual_data() {
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");  // empty: a click raises nothing
    const QString calculate = QStringLiteral("Calculate virtual display geometry");
    const QString configure = QStringLiteral("Configure manual reference display");
    QTest::newRow("calculate") << false << true << false << "calculator_icon" << calculate
                               << "calculate_geometry_requested";
    QTest::newRow("configure") << true << true << false << "tune_icon" << configure
                               << "configure_reference_requested";
    QTest::newRow("calculate, not ready")
        << false << false << false << "calculator_icon" << calculate << "";
    QTest::newRow("configure, not ready")
        << true << false << false << "tune_icon" << configure << "";
    QTest::newRow("configure, running") << true << true << true << "tune_icon" << configure << "";
}

void MainPageTest::geometry_button_follows_manual() {
    QFETCH(bool, manual);
    QFETCH(bool, ready);
    QFETCH(bool, running);
    QFETCH(QString, icon);
    QFETCH(QString, label);
    QFETCH(QString, expected);
    QVERIFY(show());
    // Start from the other choice, so that the icon is swapped on the way.
    window_->set_reference_is_manual(!manual);
    window_->set_reference_is_manual(manual);
    window_->set_geometry_ready(ready);
    window_->set_running(running);
    flush_deletions();
    QQuickItem* button = item("geometry_button");
    const bool has_calculator = button->findChild<QQuickItem*>("calculator_icon") != nullptr;
    const bool has_tune = button->findChild<QQuickItem*>("tune_icon") != nullptr;
    QVERIFY(has_calculator != has_tune);
    QCOMPARE(has_calculator ? QStringLiteral("calculator_icon") : QStringLiteral("tune_icon"),
             icon);
    const QByteArray icon_name = icon.toLatin1();
    QCOMPARE(rect_of(icon_name.constData()), QRectF(332, 264, 24, 24));
    QCOMPARE(value(icon_name.constData(), "opacity").toDouble(), ready && !running ? 1.0 : dimmed);
    QCOMPARE(accessible_name(item("geometry_inner_button")), label);
    click("geometry_button");
    QVERIFY(raised_only(expected));
    // The choice read at the moment of the click decides.
    if (!expected.isEmpty()) {
        window_->set_reference_is_manual(!manual);
        click("geometry_button");
        QCOMPARE(raised(manual ? "calculate_geometry_requested" : "configure_reference_requested"),
                 1);
        QCOMPARE(raised_total(), 2);
    }
}

void MainPageTest::icon_fill_and_opacity_by_pixel_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QPoint>("filled");  // inside the icon's 24 × 24 box
    QTest::addColumn<QPoint>("empty");
    QTest::newRow("calculator, light") << light << false << true << QPoint(12, 9) << QPoint(6, 12);
    QTest::newRow("calculator, dark") << dark << false << true << QPoint(12, 9) << QPoint(6, 12);
    QTest::newRow("calculator, light, disabled")
        << light << false << false << QPoint(12, 9) << QPoint(6, 12);
    QTest::newRow("calculator key, dark, disabled")
        << dark << false << false << QPoint(16, 18) << QPoint(10, 16);
    QTest::newRow("tune, dark") << dark << true << true << QPoint(8, 12) << QPoint(5, 15);
    QTest::newRow("tune, light, disabled")
        << light << true << false << QPoint(16, 6) << QPoint(19, 10);
}

void MainPageTest::icon_fill_and_opacity_by_pixel() {
    QFETCH(int, scheme);
    QFETCH(bool, manual);
    QFETCH(bool, ready);
    QFETCH(QPoint, filled);
    QFETCH(QPoint, empty);
    QVERIFY(show());
    set_scheme(scheme);
    window_->set_reference_is_manual(manual);
    window_->set_geometry_ready(ready);
    const QImage image = quick_->grabWindow();
    QVERIFY(!image.isNull());
    const QPoint icon_origin(332, 264);
    const QColor fill(scheme == dark ? dark_text : light_text);
    const QColor beneath = image.pixelColor(icon_origin + empty);
    const QColor shown = image.pixelColor(icon_origin + filled);
    QVERIFY(beneath != fill);
    const double alpha = ready ? 1.0 : dimmed;
    const auto expect_channel = [&](int shown_value, int fill_value, int beneath_value) {
        const double expected = alpha * fill_value + (1 - alpha) * beneath_value;
        return std::abs(shown_value - expected) <= 3;
    };
    QVERIFY2(expect_channel(shown.red(), fill.red(), beneath.red()) &&
                 expect_channel(shown.green(), fill.green(), beneath.green()) &&
                 expect_channel(shown.blue(), fill.blue(), beneath.blue()),
             qPrintable(QStringLiteral("shown %1 over %2").arg(shown.name(), beneath.name())));
}

void MainPageTest::rebuilt_page_reads_the_root_again() {
    set_displays();
    window_->set_selected_display_index(1);
    window_->set_reference_index(1);
    window_->set_sizing_strategy_index(2);
    window_->set_reference_is_manual(true);
    window_->set_running(true);
    window_->set_frame_rate_known(true);
    window_->set_frame_rate(75);
    QPointer<QQuickItem> first = page();
    window_->set_planner_open(true);
    flush_deletions();
    QVERIFY(first.isNull());
    QVERIFY(page() == nullptr);
    window_->set_planner_open(false);
    QVERIFY(page() != nullptr);
    QCOMPARE(value("target_display_list", "current_value").toString(), "Right");
    QCOMPARE(value("reference_display_list", "current_value").toString(), "Manual");
    QCOMPARE(value("sizing_strategy_list", "current_value").toString(), "Integer");
    QVERIFY(item("geometry_button")->findChild<QQuickItem*>("tune_icon") != nullptr);
    QCOMPARE(value("digit_tens", "value").toInt(), 7);
    QCOMPARE(text("hint_line"), running_hint);
    QCOMPARE(raised_total(), 0);
}

// With four displays there is no room above the target list (top at 172): the popup opens
// below it instead of covering the list.
void MainPageTest::target_list_popup_with_four_displays_opens_below() {
    QVERIFY(show());
    window_->set_display_labels({"A", "B", "C", "D"});
    window_->set_display_names({"A", "B", "C", "D"});
    click("target_display_list");
    auto* popup = value("target_display_list", "open_popup").value<QObject*>();
    QVERIFY(popup != nullptr);
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(content != nullptr);
    // The rows start 4 px of padding below the popup's top, which is 4 px below the list.
    QCOMPARE(content->mapToItem(page(), QPointF(0, 0)), QPointF(16, 172 + 48 + 4 + 4));
    QCOMPARE(popup->property("height").toDouble(), 48.0 * 4 + 8);
}

void MainPageTest::list_popups_never_cover_their_lists_data() {
    test::add_popup_table({"target_display_list", "reference_display_list"});
}

// Wherever the popup goes (above, below, or on the side with more room where it fits neither
// way), it stays inside the window, leaves its list's field uncovered, and every row can be
// scrolled to and picked.
void MainPageTest::list_popups_never_cover_their_lists() {
    QFETCH(QString, list);
    QFETCH(int, rows);
    QVERIFY(show());
    const QStringList labels = test::numbered(QStringLiteral("Display"), rows);
    if (list == "target_display_list") {
        window_->set_display_labels(labels);
        window_->set_display_names(labels);
    } else {
        window_->set_reference_labels(labels);
        window_->set_reference_names(labels);
    }
    const QByteArray name = list.toLatin1();
    click(name.constData());
    test::check_popup_beside_its_list(quick_, item(name.constData()), rows);
}

// Pictures of the page for people to look at; not compared with anything.
void MainPageTest::saves_screenshots_of_the_main_states() {
    struct State {
        const char* name;
        bool running;
        bool busy;
        const char* state_label;
        const char* status_text;
        const char* detail;
        int frame_rate;  // -1: none reported
        bool saved;
    };
    const State states[] = {
        {"idle", false, false, "Stopped", "Ready to map onto Left", "", -1, false},
        {"starting", false, true, "Starting", "Creating the virtual display…", "", -1, true},
        {"running", true, false, "Running", "Mapping 2560 × 1440 onto Left", "", 60, true},
        {"error", false, false, "Stopped", "virtual-display: the driver did not answer",
         "the driver did not answer", -1, true},
    };
    QVERIFY(show());
    const QString folder = QStringLiteral(ZARN_TEST_OUTPUT_DIR "/main-page-screenshots");
    QVERIFY(QDir().mkpath(folder));
    set_displays();
    window_->set_selected_display_index(0);
    window_->set_reference_index(0);
    window_->set_geometry_ready(true);
    window_->set_virtual_size_text(QString::fromUtf8("2560 × 1440"));
    window_->set_virtual_refresh_text(QString::fromUtf8("Saved · 144 Hz"));
    for (const int scheme : {light, dark}) {
        set_scheme(scheme);
        for (const State& state : states) {
            window_->set_running(state.running);
            window_->set_busy(state.busy);
            window_->set_state_label(QString::fromUtf8(state.state_label));
            window_->set_status_text(QString::fromUtf8(state.status_text));
            window_->set_status_detail(QString::fromUtf8(state.detail));
            window_->set_has_error(std::string(state.detail) != "");
            window_->set_frame_rate_known(state.frame_rate >= 0);
            window_->set_frame_rate(std::max(state.frame_rate, 0));
            window_->set_has_saved_geometry(state.saved);
            // Lets the status card's colour animation finish.
            const QString card = card_target();
            QTRY_COMPARE_WITH_TIMEOUT(colour("status_card"), card, 1000);
            if (state.busy) {
                QTest::qWait(300);  // the busy indicator fades in
            }
            const QString file = QStringLiteral("%1/main-page-%2-%3.png")
                                     .arg(folder, QString::fromLatin1(state.name),
                                          scheme == dark ? "dark" : "light");
            QVERIFY2(quick_->grabWindow().save(file), qPrintable(file));
        }
    }
}

}  // namespace zarn

ZARN_QUICK_ACCESS_TEST_MAIN(zarn::MainPageTest)

#include "main_page_test.moc"
