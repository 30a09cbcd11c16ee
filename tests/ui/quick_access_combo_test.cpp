// The window's drop-down list: keys and pointer on the closed list and in its popup, the value
// it shows, its look, where its popup goes, and what assistive technology sees.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEasingCurve>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include "quick-access/drop_down.hpp"
#include "quick-access/qml_component_host.hpp"
#include "quick-access/system_appearance.hpp"
#include "quick_access_test_main.hpp"

using zarn::DropDownBase;
using zarn::QmlComponentHost;
using zarn::SystemAppearance;

namespace {

// A window with one list linked both ways to the window's `index`, as the pages link theirs.
// Keys the list passes on reach `passed_keys`; wheel turns it passes on reach `wheel_turns`.
const char* const harness_source = R"(
import QtQuick
import QtQuick.Window
import Zarn.QuickAccess

Window {
    id: harness
    width: 384
    height: 488
    visible: true

    property int index: -1
    property list<string> rows: ["Alpha", "Beta", "Gamma"]
    property bool list_enabled: true
    property real list_y: 172
    property real list_width: 256
    property int selected_count: 0
    property int index_when_selected: -100
    property int passed_keys: 0
    property int wheel_turns: 0

    Item {
        objectName: "page"
        anchors.fill: parent
        Keys.onPressed: event => { harness.passed_keys++ }

        MouseArea {
            anchors.fill: parent
            onWheel: wheel => { harness.wheel_turns++ }
        }

        ComboBox {
            objectName: "list"
            x: 16
            y: harness.list_y
            width: harness.list_width
            height: 48
            model: harness.rows
            current_index: harness.index
            onCurrent_indexChanged: harness.index = current_index
            onSelected: {
                harness.selected_count++
                harness.index_when_selected = harness.index
            }
            enabled: harness.list_enabled
            accessible_label: "Physical target display"
        }
    }
}
)";

// Builds rows named "Row 0", "Row 1" and so on, so each row's text carries its own index; a count
// of 0 gives an empty list, which the keys table uses for its empty-list rows.
QStringList rows_of(int count) {
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QStringLiteral("Row %1").arg(i));
    }
    return rows;
}

}  // namespace

// Each test function gets a fresh harness window: init loads it and finds the list, and cleanup
// destroys it. The tests drive the list with keys, the mouse and direct calls, then read the
// window's properties through host_ to see what reached the page.
class DropDownTest : public QObject {
    Q_OBJECT

private:
    // Owns the loaded harness; the window and the list below live inside it and are destroyed when
    // it is reset.
    std::unique_ptr<QmlComponentHost> host_;
    // Root of the harness, not owned here; it is the target of every simulated key, mouse and
    // wheel event.
    QQuickWindow* window_ = nullptr;
    // The ComboBox found by its objectName "list", not owned here; it is null again after cleanup.
    DropDownBase* list_ = nullptr;

    // Reads a property of the harness root, such as index, selected_count or passed_keys,
    // converted to int.
    int harness_int(const char* name) const { return host_->read<int>(name); }

    // The list's popup object while one is open; otherwise the property holds null.
    QObject* popup() const { return list_->property("open_popup").value<QObject*>(); }

    // Maps a point given in the list's own coordinates to scene coordinates, which are also the
    // window coordinates that QTest clicks expect.
    QPoint list_point(double x, double y) const {
        return list_->mapToScene(QPointF(x, y)).toPoint();
    }

    // Flushes pending deleteLater deletions, which a plain processEvents call does not process, so
    // a closed popup is really gone before the next lookup.
    void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Focus comes first because the key click goes to the window and only reaches the list through
    // active focus; the QVERIFY ends the calling test if the popup did not open.
    void open_with_return() {
        list_->forceActiveFocus();
        QTest::keyClick(window_, Qt::Key_Return);
        QVERIFY(list_->popup_open());
    }

private slots:
    // Applies an empty appearance to the shared instance before loading, because
    // popup_rows_highlight_the_selection changes the colour scheme on that same instance.
    void init() {
        SystemAppearance::instance().apply({});
        auto host = QmlComponentHost::load_text(harness_source);
        // The loader returns either the host or an error; the error's message becomes the failure
        // text.
        QVERIFY2(host.has_value(), host ? "" : host.error().message.c_str());
        host_ = std::move(*host);
        window_ = qobject_cast<QQuickWindow*>(host_->root());
        QVERIFY(window_ != nullptr);
        // Waits for exposure so that later mouse and key events land on a laid-out window.
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        list_ = window_->findChild<DropDownBase*>(QStringLiteral("list"));
        QVERIFY(list_ != nullptr);
    }

    void cleanup() {
        // Destroying the host destroys the window, so the raw pointers are cleared to keep them
        // from pointing at freed items.
        host_.reset();
        window_ = nullptr;
        list_ = nullptr;
    }

    // Columns: the row count, the starting index, whether the list is enabled, one key, then the
    // expected index, number of selected reports, whether the key reached the page, and whether
    // the popup opened.
    void keys_on_the_closed_list_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("passed_on");
        QTest::addColumn<bool>("opens");
        // clang-format off
        QTest::newRow("down from none")        << 3 << -1 << true << int(Qt::Key_Down)   << 0  << 1 << false << false;
        // From index -1 both arrows land on row 0, and a start past the ends is clamped before
        // moving: 7 with three rows gives 2 for both arrows, and -4 with Down gives 0. An arrow at
        // an end still reports a selection (selected 1), even though the index does not change.
        QTest::newRow("up from none")          << 3 << -1 << true << int(Qt::Key_Up)     << 0  << 1 << false << false;
        QTest::newRow("down from first")       << 3 << 0  << true << int(Qt::Key_Down)   << 1  << 1 << false << false;
        QTest::newRow("up on first")           << 3 << 0  << true << int(Qt::Key_Up)     << 0  << 1 << false << false;
        QTest::newRow("down on last")          << 3 << 2  << true << int(Qt::Key_Down)   << 2  << 1 << false << false;
        QTest::newRow("up from last")          << 3 << 2  << true << int(Qt::Key_Up)     << 1  << 1 << false << false;
        QTest::newRow("down past the end")     << 3 << 7  << true << int(Qt::Key_Down)   << 2  << 1 << false << false;
        QTest::newRow("up past the end")       << 3 << 7  << true << int(Qt::Key_Up)     << 2  << 1 << false << false;
        QTest::newRow("down below none")       << 3 << -4 << true << int(Qt::Key_Down)   << 0  << 1 << false << false;
        // Return and Enter open the popup without reporting, while the other keys fall through to
        // the page; an empty list passes even the arrows and Return on.
        QTest::newRow("return opens")          << 3 << 1  << true << int(Qt::Key_Return) << 1  << 0 << false << true;
        QTest::newRow("enter opens")           << 3 << 1  << true << int(Qt::Key_Enter)  << 1  << 0 << false << true;
        QTest::newRow("escape passed on")      << 3 << 1  << true << int(Qt::Key_Escape) << 1  << 0 << true  << false;
        QTest::newRow("left passed on")        << 3 << 1  << true << int(Qt::Key_Left)   << 1  << 0 << true  << false;
        QTest::newRow("right passed on")       << 3 << 1  << true << int(Qt::Key_Right)  << 1  << 0 << true  << false;
        QTest::newRow("letter passed on")      << 3 << 1  << true << int(Qt::Key_A)      << 1  << 0 << true  << false;
        QTest::newRow("empty ignores down")    << 0 << -1 << true << int(Qt::Key_Down)   << -1 << 0 << true  << false;
        QTest::newRow("empty ignores up")      << 0 << -1 << true << int(Qt::Key_Up)     << -1 << 0 << true  << false;
        QTest::newRow("empty ignores return")  << 0 << -1 << true << int(Qt::Key_Return) << -1 << 0 << true  << false;
        // A disabled list has no focus, so the key neither moves it nor opens it; passed_keys is
        // not checked for these rows.
        QTest::newRow("disabled ignores down") << 3 << 1  << false << int(Qt::Key_Down)  << 1  << 0 << false << false;
        QTest::newRow("disabled no return")    << 3 << 1  << false << int(Qt::Key_Return) << 1 << 0 << false << false;
        // clang-format on
    }

    void keys_on_the_closed_list() {
        QFETCH(int, rows);
        QFETCH(int, start);
        QFETCH(bool, enabled);
        QFETCH(int, key);
        QFETCH(int, index);
        QFETCH(int, selected);
        QFETCH(bool, passed_on);
        QFETCH(bool, opens);
        host_->write("rows", rows_of(rows));
        host_->write("index", start);
        list_->forceActiveFocus();
        // Disabling after focusing is what takes focus away, so the has_focus check shows that a
        // disabled list cannot keep focus.
        host_->write("list_enabled", enabled);
        QCOMPARE(list_->has_focus(), enabled);

        QTest::keyClick(window_, Qt::Key(key));
        QCOMPARE(harness_int("index"), index);
        QCOMPARE(list_->current_index(), index);
        QCOMPARE(harness_int("selected_count"), selected);
        if (selected > 0) {
            // The window's index already holds the new value when the selected handler runs, so
            // the link is updated before the report.
            QCOMPARE(harness_int("index_when_selected"), index);  // linked before the report
        }
        if (enabled) {
            QCOMPARE(harness_int("passed_keys"), passed_on ? 1 : 0);
        }
        QCOMPARE(list_->popup_open(), opens);
    }

    // Each row starts from an index, opens the popup with Return, presses the keys in order, then
    // expects the final index, the number of selected reports and whether the popup is still open.
    void keys_in_the_open_popup_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("open");
        // clang-format off
        QTest::newRow("up")                   << 1  << QList<int>{Qt::Key_Up}                 << 0  << 1 << true;
        QTest::newRow("down")                 << 1  << QList<int>{Qt::Key_Down}               << 2  << 1 << true;
        // From 1, the first Down goes to 2 and reports; the second Down stays on 2 but still
        // reports, giving 2 reports.
        QTest::newRow("down at the end")      << 1  << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2  << 2 << true;
        QTest::newRow("return picks the shown row") << 1 << QList<int>{Qt::Key_Return}        << 1  << 1 << false;
        QTest::newRow("enter picks the shown row")  << 1 << QList<int>{Qt::Key_Enter}         << 1  << 1 << false;
        // The arrows already report each move, so Up then Return gives 2 reports: one for the move
        // and one for the pick.
        QTest::newRow("return picks after a move")  << 1 << QList<int>{Qt::Key_Up, Qt::Key_Return} << 0 << 2 << false;
        QTest::newRow("return on no row closes")    << -1 << QList<int>{Qt::Key_Return}       << -1 << 0 << false;
        QTest::newRow("escape closes")        << 1  << QList<int>{Qt::Key_Escape}             << 1  << 0 << false;
        // Escape closes without undoing the earlier move: the index stays at 0 and the Up's report
        // remains.
        QTest::newRow("escape keeps moves")   << 1  << QList<int>{Qt::Key_Up, Qt::Key_Escape} << 0  << 1 << false;
        QTest::newRow("other key ignored")    << 1  << QList<int>{Qt::Key_Left}               << 1  << 0 << true;
        // clang-format on
    }

    void keys_in_the_open_popup() {
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        QFETCH(int, index);
        QFETCH(int, selected);
        QFETCH(bool, open);
        host_->write("index", start);
        open_with_return();
        for (const int key : keys) {
            QTest::keyClick(window_, Qt::Key(key));
            // After every key the shown value must match the model row at the current index, or be
            // empty at -1, so the value follows each arrow move at once.
            QCOMPARE(list_->current_value(), list_->current_index() >= 0
                                                 ? list_->model().at(list_->current_index())
                                                 : QString());
        }
        QCOMPARE(harness_int("index"), index);
        QCOMPARE(harness_int("selected_count"), selected);
        if (selected > 0) {
            QCOMPARE(harness_int("index_when_selected"), index);  // linked before the report
        }
        QCOMPARE(list_->popup_open(), open);
        // While the popup is open no key, not even Left, which it ignores, reaches the page.
        QCOMPARE(harness_int("passed_keys"), 0);
    }

    void click_opens_and_row_click_picks() {
        host_->write("index", 0);
        QTest::mouseClick(window_, Qt::LeftButton, {}, list_point(100, 24));
        QVERIFY(list_->popup_open());
        QCOMPARE(harness_int("selected_count"), 0);
        // Rows start 4 px into the popup, which ends 4 px above the list.
        const double popup_top = -(48 * 3 + 12);
        // The centre of the third row is -156 + 4 + 96 + 24 = -32 in list coordinates, which picks
        // "Gamma" at index 2.
        QTest::mouseClick(window_, Qt::LeftButton, {},
                          list_point(100, popup_top + 4 + 48 * 2 + 24));
        QCOMPARE(harness_int("index"), 2);
        QCOMPARE(harness_int("selected_count"), 1);
        QCOMPARE(harness_int("index_when_selected"), 2);
        QVERIFY(!list_->popup_open());
        QCOMPARE(list_->current_value(), QStringLiteral("Gamma"));
    }

    void click_outside_closes_without_report() {
        host_->write("index", 1);
        QTest::mouseClick(window_, Qt::LeftButton, {}, list_point(100, 24));
        QVERIFY(list_->popup_open());
        // This point is in the harness's bottom-right corner (384 by 488), away from both the list
        // and the popup above it.
        QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(370, 470));
        QVERIFY(!list_->popup_open());
        QCOMPARE(harness_int("selected_count"), 0);
        QCOMPARE(harness_int("index"), 1);
    }

    void disabled_or_empty_list_ignores_clicks() {
        host_->write("list_enabled", false);
        QTest::mouseClick(window_, Qt::LeftButton, {}, list_point(100, 24));
        QVERIFY(!list_->popup_open());
        // A direct show_popup call is refused as well when the list is disabled, not only a click.
        list_->show_popup();
        QVERIFY(!list_->popup_open());
        host_->write("list_enabled", true);
        host_->write("rows", QStringList{});
        QTest::mouseClick(window_, Qt::LeftButton, {}, list_point(100, 24));
        QVERIFY(!list_->popup_open());
        QCOMPARE(list_->current_value(), QString());
    }

    // A list that becomes disabled or empty closes its popup; nothing is reported.
    void unusable_list_closes_its_popup() {
        list_->show_popup();
        QVERIFY(list_->popup_open());
        host_->write("list_enabled", false);
        QVERIFY(!list_->popup_open());
        host_->write("list_enabled", true);
        // The popup is reopened first, so the check after emptying the rows shows that emptying,
        // not the earlier disabling, closes it.
        list_->show_popup();
        host_->write("rows", QStringList{});
        QVERIFY(!list_->popup_open());
        QCOMPARE(harness_int("selected_count"), 0);
    }

    // The selected row is highlighted, in the scheme's colour; the others are transparent.
    void popup_rows_highlight_the_selection() {
        host_->write("index", 1);
        // Runs the same check for each scheme; the selected row must take exactly the given
        // colour.
        for (const auto& [scheme, colour] : {std::pair{zarn::ColorScheme::light, "#EADDFF"},
                                             std::pair{zarn::ColorScheme::dark, "#4F378B"}}) {
            SystemAppearance::instance().set_color_scheme(scheme);
            list_->show_popup();
            auto* rows = window_->findChild<QQuickItem*>(QStringLiteral("popup_rows"));
            QVERIFY(rows != nullptr);
            QQuickItem* content = rows->property("contentItem").value<QQuickItem*>();
            QList<QQuickItem*> delegates;
            // Only children that have a modelData property are row delegates; the content item can
            // hold other children as well.
            for (QQuickItem* child : content->childItems()) {
                if (child->metaObject()->indexOfProperty("modelData") >= 0) {
                    delegates.append(child);
                }
            }
            // childItems order is not the order on screen, so the rows are sorted by y to line
            // them up with indexes 0 to 2.
            std::sort(delegates.begin(), delegates.end(),
                      [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
            QCOMPARE(delegates.size(), 3);
            QCOMPARE(delegates[0]->height(), 48.0);
            QCOMPARE(delegates[1]->property("color").value<QColor>(), QColor(colour));
            QCOMPARE(delegates[0]->property("color").value<QColor>().alpha(), 0);
            QCOMPARE(delegates[2]->property("color").value<QColor>().alpha(), 0);
            // Closing and then flushing deletions keeps the next round's findChild from finding
            // this popup's rows again.
            list_->close_popup();
            settle();
        }
    }

    // A wheel turn over the closed list must leave the index alone and reach the MouseArea under
    // it, which counts it once.
    void wheel_passes_over_the_closed_list() {
        host_->write("index", 1);
        // An angle delta of -120 is one notch turned down.
        QWheelEvent wheel(list_point(100, 24), window_->mapToGlobal(list_point(100, 24)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window_, &wheel);
        QCOMPARE(harness_int("index"), 1);
        QCOMPARE(harness_int("selected_count"), 0);
        QCOMPARE(harness_int("wheel_turns"), 1);
    }

    // A second opening closes the first popup: never two.
    void reopening_replaces_the_popup() {
        list_->show_popup();
        // QPointer becomes null if the first popup is deleted, so the later check accepts either a
        // deleted or a hidden first popup.
        QPointer<QObject> first = popup();
        QVERIFY(first);
        list_->show_popup();
        QObject* second = popup();
        QVERIFY(second != nullptr && second != first.data());
        settle();
        QVERIFY(!first || !first->property("visible").toBool());
        QVERIFY(second->property("visible").toBool());
        QVERIFY(list_->popup_open());
    }

    void shown_value_follows_index_rows_and_names() {
        QCOMPARE(list_->current_value(), QString());
        host_->write("index", 1);
        QCOMPARE(list_->current_value(), QStringLiteral("Beta"));
        // Index 3 is past the three rows, so nothing is shown.
        host_->write("index", 3);
        QCOMPARE(list_->current_value(), QString());
        host_->write("index", 2);
        // Once a names list is given, the shown value comes from it rather than from the rows:
        // index 2 has no entry in two names but gives "C" in three.
        list_->set_value_source({QStringLiteral("A"), QStringLiteral("B")});
        QCOMPARE(list_->current_value(), QString());  // the names list is shorter
        list_->set_value_source({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        QCOMPARE(list_->current_value(), QStringLiteral("C"));
        QCOMPARE(harness_int("selected_count"), 0);  // writes from outside report nothing
    }

    // Naming the list of shown names takes effect at once, also when that list is empty.
    void empty_names_list_blanks_the_value() {
        host_->write("index", 1);
        QCOMPARE(list_->current_value(), QStringLiteral("Beta"));
        list_->set_value_source({});
        QCOMPARE(list_->current_value(), QString());
    }

    // The link survives the user's choices: later writes to the window property still move it.
    void link_survives_user_choice() {
        host_->write("index", 0);
        list_->forceActiveFocus();
        QTest::keyClick(window_, Qt::Key_Down);
        QCOMPARE(harness_int("index"), 1);
        // The user's Down did not break the link from the window's index to the list: writing 2
        // still moves the list, and only the key press counted as a report.
        host_->write("index", 2);
        QCOMPARE(list_->current_index(), 2);
        QCOMPARE(harness_int("selected_count"), 1);
    }

    void look_follows_state() {
        auto* frame = list_->findChild<QQuickItem*>(QStringLiteral("frame"));
        QVERIFY(frame != nullptr);
        // Reads one sub-property, such as width or color, of the frame's border group object.
        auto border = [frame](const char* name) {
            return frame->property("border").value<QObject*>()->property(name);
        };
        QCOMPARE(list_->opacity(), 1.0);
        QCOMPARE(border("width").toInt(), 1);
        QCOMPARE(border("color").value<QColor>(), QColor("#79747E"));
        list_->forceActiveFocus();
        QCOMPARE(border("width").toInt(), 2);
        QCOMPARE(border("color").value<QColor>(), QColor("#6750A4"));
        // Opening moves focus off the list, yet the border stays 2 px wide while the popup is
        // open.
        open_with_return();
        QVERIFY(!list_->has_focus());
        QCOMPARE(border("width").toInt(), 2);
        QTest::keyClick(window_, Qt::Key_Escape);
        host_->write("list_enabled", false);
        QCOMPARE(list_->opacity(), 0.38);
        QCOMPARE(border("width").toInt(), 1);

        // The background animation is checked by its settings: a 120 ms cubic Bezier whose control
        // points come back from toCubicSpline as a triple of two control points and the end point
        // (1, 1).
        auto* animation = list_->property("background_animation").value<QObject*>();
        QVERIFY(animation != nullptr);
        QCOMPARE(animation->property("duration").toInt(), 120);
        const auto curve = animation->property("easing").value<QEasingCurve>();
        QCOMPARE(curve.type(), QEasingCurve::BezierSpline);
        const QList<QPointF> points = curve.toCubicSpline();
        QCOMPARE(points.value(0), QPointF(0.42, 0));
        QCOMPARE(points.value(1), QPointF(0.58, 1));
        QCOMPARE(points.value(2), QPointF(1, 1));

        // The frame colour is read while the list is still disabled.
        QCOMPARE(frame->property("color").value<QColor>(), QColor("#F8F3F9"));
        host_->write("list_enabled", true);
        // The mouse is held down and the colour waited for up to 1000 ms, because the change is
        // animated; the release afterwards keeps a press from being left open.
        QTest::mousePress(window_, Qt::LeftButton, {}, list_point(100, 24));
        QTRY_COMPARE_WITH_TIMEOUT(frame->property("color").value<QColor>(), QColor("#FFFBFE"),
                                  1000);
        QTest::mouseRelease(window_, Qt::LeftButton, {}, list_point(100, 24));
    }

    // Long values are cut with an ellipsis before the chevron.
    void long_value_is_elided() {
        host_->write("rows",
                     QStringList{QStringLiteral(
                         "A display with a rather long friendly name · 5120×2880 · Primary")});
        host_->write("index", 0);
        // At a width of 144 the value text gets 92 px, so 52 px go to the rest of the field;
        // truncated and a single line show that the value was elided, not wrapped.
        host_->write("list_width", 144.0);
        auto* text = list_->findChild<QQuickItem*>(QStringLiteral("value_text"));
        QVERIFY(text != nullptr);
        QCOMPARE(text->width(), 92.0);
        QVERIFY(text->property("truncated").toBool());
        QCOMPARE(text->property("lineCount").toInt(), 1);
    }

    // Expected popup y is in the list's coordinates; height includes the 4 px padding at top and
    // bottom; scrolls is whether the rows view is interactive and its scroll bar visible.
    void popup_placement_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("list_y");
        QTest::addColumn<double>("popup_y");
        QTest::addColumn<double>("popup_height");
        QTest::addColumn<bool>("scrolls");
        // Three rows need 152 px, placed at 172 - 156 = 16 in the window, above the list.
        QTest::newRow("fits above") << 3 << 172.0 << -156.0 << 152.0 << false;
        // Four rows need 200 px and are placed below: y 52 is the list's 48 plus a 4 px gap, so
        // the popup runs from window y 224 to 424.
        QTest::newRow("four rows from 172: below") << 4 << 172.0 << 52.0 << 200.0 << false;
        // Six rows need 296 px; below the list at 140 they start at 192 and end exactly at the
        // window's bottom, 488.
        QTest::newRow("six rows from 140: below, to the bottom edge")
            << 6 << 140.0 << 52.0 << 296.0 << false;
        // From 160, the room below is 488 - 212 = 276, less than 296, so the popup is cut to 276
        // and scrolls.
        QTest::newRow("six rows from 160: below, as tall as the room there")
            << 6 << 160.0 << 52.0 << 276.0 << true;
        // Twelve rows from 252 are placed above, at window y 0 with height 248, which is cut from
        // the 584 px they would need.
        QTest::newRow("twelve rows from 252: above, as tall as the room there")
            << 12 << 252.0 << -252.0 << 248.0 << true;
    }

    void popup_placement() {
        QFETCH(int, rows);
        QFETCH(double, list_y);
        QFETCH(double, popup_y);
        QFETCH(double, popup_height);
        QFETCH(bool, scrolls);
        host_->write("rows", rows_of(rows));
        host_->write("list_y", list_y);
        list_->show_popup();
        QObject* shown = popup();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->property("y").toDouble(), popup_y);
        QCOMPARE(shown->property("height").toDouble(), popup_height);
        QCOMPARE(shown->property("width").toDouble(), list_->width());
        auto* rows_view = list_->window()->findChild<QQuickItem*>(QStringLiteral("popup_rows"));
        QVERIFY(rows_view != nullptr);
        QCOMPARE(rows_view->property("interactive").toBool(), scrolls);
        // The content item is the rows view inside the 4 px padding, so its top minus 4 is the
        // popup's top and its top plus the height minus 4 is the popup's bottom.
        const QPointF top =
            qobject_cast<QQuickItem*>(shown->property("contentItem").value<QObject*>())
                ->mapToScene(QPointF(0, 0));
        QVERIFY(top.y() - 4 >= 0);
        QVERIFY(top.y() + popup_height - 4 <= window_->height());
        // Never over the list itself.
        const double list_top = list_->mapToScene(QPointF(0, 0)).y();
        QVERIFY(top.y() - 4 >= list_top + 48 || top.y() + popup_height - 4 <= list_top);
        auto* bar = rows_view->findChild<QQuickItem*>(QStringLiteral("popup_scroll_bar"));
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->isVisible(), scrolls);
    }

    // New rows while the popup is open: it is sized and placed for them.
    void open_popup_follows_the_rows() {
        list_->show_popup();
        QObject* shown = popup();
        QVERIFY(shown != nullptr);
        host_->write("rows", rows_of(2));
        // Two rows give 2 × 48 + 8 = 104 px of height, at 104 + 4 = 108 above the list.
        QCOMPARE(shown->property("y").toDouble(), -(48.0 * 2 + 12));
        QCOMPARE(shown->property("height").toDouble(), 48.0 * 2 + 8);
        host_->write("rows", rows_of(3));
        QCOMPARE(shown->property("y").toDouble(), -(48.0 * 3 + 12));
        QCOMPARE(shown->property("height").toDouble(), 48.0 * 3 + 8);
        QVERIFY(list_->popup_open());
    }

    // In a popup that scrolls, the row the arrows select stays in view.
    void arrows_keep_the_selected_row_in_view() {
        // With twelve rows from 252 the popup opens above the list and scrolls, as the last
        // popup_placement row shows.
        host_->write("rows", rows_of(12));
        host_->write("list_y", 252.0);
        host_->write("index", 0);
        open_with_return();
        auto* rows_view = window_->findChild<QQuickItem*>(QStringLiteral("popup_rows"));
        QVERIFY(rows_view != nullptr);
        QVERIFY(rows_view->property("interactive").toBool());
        QCOMPARE(rows_view->property("contentY").toDouble(), 0.0);
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(window_, Qt::Key_Down);
        }
        QCOMPARE(harness_int("index"), 11);
        // The last row's bottom edge is the view's bottom edge.
        QCOMPARE(rows_view->property("contentY").toDouble() + rows_view->height(), 48.0 * 12);
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(window_, Qt::Key_Up);
        }
        QCOMPARE(rows_view->property("contentY").toDouble(), 0.0);
    }

    void accessibility() {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list_);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::ComboBox);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Physical target display"));
        QCOMPARE(accessible->text(QAccessible::Value), QString());
        host_->write("index", 1);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Beta"));
        QVERIFY(accessible->state().expandable);
        QVERIFY(!accessible->state().expanded);
        QVERIFY(!accessible->state().disabled);
        QVERIFY(accessible->parent() != nullptr);
        // The rectangle is in global coordinates and takes the list's 256 by 48 size from the
        // harness.
        QCOMPARE(accessible->rect(), QRect(window_->mapToGlobal(list_point(0, 0)), QSize(256, 48)));

        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions != nullptr);
        // showMenu is the only action offered, and performing it opens the popup like Return does.
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::showMenuAction()});
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(list_->popup_open());
        QVERIFY(accessible->state().expanded);
        QTest::keyClick(window_, Qt::Key_Escape);
        QVERIFY(!accessible->state().expanded);

        // Both the empty list and, after rows are restored, the disabled list refuse the showMenu
        // action.
        host_->write("rows", QStringList{});
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(!list_->popup_open());
        host_->write("rows", rows_of(2));
        host_->write("list_enabled", false);
        QVERIFY(accessible->state().disabled);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(!list_->popup_open());
    }
};

ZARN_QUICK_ACCESS_TEST_MAIN(DropDownTest)

#include "quick_access_combo_test.moc"
