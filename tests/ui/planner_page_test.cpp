// The Quick Access window's geometry planner page, driven through the window's typed properties
// and callbacks, offscreen with the software scene graph.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.hpp"
#include "fakes/config_file_system_fake.hpp"
#include "quick-access/qml_component_host.hpp"
#include "quick-access/quick_access_window.hpp"
#include "quick-access/system_appearance.hpp"
#include "ui/popup_test_support.hpp"
#include "ui/quick_access_test_main.hpp"

// Qt's object hooks (what debugging tools install): a table in QtCore whose entries 3 and 4
// are called for every QObject created and destroyed.
extern quintptr qtHookData[];

namespace zarn {
namespace {

// Counts the QObjects alive while it exists, of the thread that made it: the page's. Qt's pool
// threads end after 30 s of idling and take their own objects with them, so a count of every
// thread's objects changes with the time a run takes.
class LiveObjectCounter {
public:
    // Records the constructing thread, saves the two hook entries already in place and installs
    // added and removed. live_ is static and never reset, so a second counter continues from the
    // first one's count; only differences between two readings mean anything.
    LiveObjectCounter() {
        counted_thread_ = std::this_thread::get_id();
        // Kept so that the destructor puts back exactly what was installed before, whatever that
        // was.
        previous_add_ = qtHookData[add_index];
        previous_remove_ = qtHookData[remove_index];
        // From here Qt calls added or removed for every QObject built or destroyed on any thread;
        // the thread check inside them keeps only the counted thread's objects.
        qtHookData[add_index] = reinterpret_cast<quintptr>(&added);
        qtHookData[remove_index] = reinterpret_cast<quintptr>(&removed);
    }
    // Once the old entries are back, deletions no longer lower live_, so live() has to be read
    // while the counter still exists.
    ~LiveObjectCounter() {
        qtHookData[add_index] = previous_add_;
        qtHookData[remove_index] = previous_remove_;
    }
    // A copy would save the hooks this counter installed and later restore them after this one had
    // put the old ones back.
    LiveObjectCounter(const LiveObjectCounter&) = delete;
    LiveObjectCounter& operator=(const LiveObjectCounter&) = delete;

    // Whether this Qt has the two hooks.
    static bool available() { return qtHookData[1] > remove_index; }
    // Objects created minus objects destroyed on the counted thread since hooking began. Objects
    // that already existed are never counted when made, so destroying them lowers the count, even
    // below zero.
    static long live() { return live_; }

private:
    // Positions in qtHookData of the creation hook and the destruction hook.
    static constexpr int add_index = 3;
    static constexpr int remove_index = 4;
    // Qt passes the object, which is not needed; only the calling thread decides whether it
    // counts.
    static void added(QObject*) {
        if (std::this_thread::get_id() == counted_thread_) {
            ++live_;
        }
    }
    static void removed(QObject*) {
        if (std::this_thread::get_id() == counted_thread_) {
            --live_;
        }
    }
    // Static because a hook entry is a plain function address with no object behind it to hold
    // state.
    static inline long live_ = 0;
    // Set by the constructor; the hooks compare each calling thread with it.
    static inline std::thread::id counted_thread_;

    // The entries found in the table at construction, restored by the destructor.
    quintptr previous_add_ = 0;
    quintptr previous_remove_ = 0;
};

// The schemes as ints, so they fit the int columns of the data tables and compare with fetched
// values.
constexpr int light = int(ColorScheme::light);
constexpr int dark = int(ColorScheme::dark);

// Changes the shared SystemAppearance, so every window follows; init and cleanup set light again
// so that a test never starts in the previous test's scheme.
void set_scheme(int scheme) {
    SystemAppearance::instance().set_color_scheme(static_cast<ColorScheme>(scheme));
}

// HexArgb keeps the alpha channel, so colours that differ only in alpha compare unequal, and a
// failed comparison prints readable strings.
QString hex(const QColor& colour) {
    return colour.name(QColor::HexArgb);
}

// Types `text` into the focused element, one key at a time.
void type_text(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
}

// The warning the editor shows for a configuration file that was set aside at start-up: the
// file's whole path, then what the reader found in it. The longest text the program itself
// adds is that of an unknown field among the sizing's five; the field's name comes from the
// file, so the message can be as long as the file makes it.
QString set_aside_warning(const std::string& unknown_field) {
    // An in-memory file system: load_config reads the file from here, not from disk.
    fakes::FakeConfigFileSystem files;
    const std::filesystem::path path =
        "C:\\Users\\display-lab-workstation.ENGINEERING\\AppData\\Local\\ZARN\\config-v1.json";
    files.files[path] = "{\"version\": 1, \"sizing\": {\"" + unknown_field + "\": 60000}}";
    const auto loaded = load_config(files, path);
    // An empty result makes the data row's later contains check fail rather than dereferencing
    // nothing.
    if (!loaded || !loaded->warning) {
        return {};
    }
    return QString::fromStdString(*loaded->warning);
}

// Elements that were dropped are deleted once the event loop is reached again.
void flush_deletions() {
    // Runs the deleteLater calls queued so far; the following processEvents then handles the other
    // posted events, including any that those deletions queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

// QtTest runs init before and cleanup after each test function, so every test gets a new window
// with the planner open and an empty log.
class PlannerPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void elements_sit_where_the_layouts_put_them_data();
    void elements_sit_where_the_layouts_put_them();
    void first_showing_shows_the_root_values();
    void field_edits_reach_the_root_before_the_callback_data();
    void field_edits_reach_the_root_before_the_callback();
    void list_picks_raise_their_callbacks_data();
    void list_picks_raise_their_callbacks();
    void controller_writes_move_the_page_and_raise_nothing();
    void back_and_escape_data();
    void back_and_escape();
    void page_whose_root_is_gone_raises_nothing();
    void suggestion_ghost_follows_the_typed_text();
    void suggestion_ghost_never_draws_outside_its_room();
    void tab_takes_the_suggestion_data();
    void tab_takes_the_suggestion();
    void save_follows_savable_and_blocked_data();
    void save_follows_savable_and_blocked();
    void plan_box_shows_hint_or_error_data();
    void plan_box_shows_hint_or_error();
    void plan_box_follows_a_scheme_flip_while_shown();
    void long_messages_stay_inside_the_plan_box_data();
    void long_messages_stay_inside_the_plan_box();
    void surfaces_take_the_palette_data();
    void surfaces_take_the_palette();
    void fresh_page_reads_the_root_again();
    void context_menu_entries_data();
    void context_menu_entries();
    void context_menu_stays_inside_the_window_data();
    void context_menu_stays_inside_the_window();
    void accessible_elements_of_the_page();
    void accessible_set_value_is_one_edit_data();
    void accessible_set_value_is_one_edit();
    void accessible_actions_of_buttons_and_lists();
    void aspect_ratio_popup_leaves_its_field_uncovered();
    void list_popups_never_cover_their_lists_data();
    void list_popups_never_cover_their_lists();
    void round_trips_leave_no_objects_behind();
    void saves_screenshots_of_the_main_states();

private:
    // The planner page is the item of the slot object; the result is null when no slot is found or
    // the slot holds no item. Every other helper here goes through it, so they all need the
    // planner open.
    QQuickItem* page() const {
        auto* slot = quick_->findChild<QObject*>("planner_page_slot");
        return slot == nullptr ? nullptr : slot->property("item").value<QQuickItem*>();
    }

    // Looks among all descendants of the page, not only its children; a missing name is reported
    // in the log and null is returned.
    QQuickItem* item(const char* name) const {
        QQuickItem* found = page()->findChild<QQuickItem*>(QLatin1String(name));
        if (found == nullptr) {
            qWarning("no element %s", name);
        }
        return found;
    }

    // The text field of a field element: the inner one of a suggestion field.
    QQuickItem* input(const char* field) const {
        QQuickItem* element = item(field);
        auto* inner = element->findChild<QQuickItem*>(QStringLiteral("suggestion_input"));
        return inner != nullptr ? inner : element;
    }

    // Maps the element's own rectangle into the page's coordinates; every expected rectangle in
    // these tests is measured from the page's top-left corner.
    QRectF rect_of(QQuickItem* element) const {
        return element->mapRectToItem(page(), QRectF(0, 0, element->width(), element->height()));
    }
    QRectF rect_of(const char* name) const { return rect_of(item(name)); }

    // Reads a property of the named element as a QVariant; the caller converts it.
    QVariant value(const char* name, const char* property) const {
        return item(name)->property(property);
    }

    // Lays the page out now (layouts otherwise wait for the next frame).
    void lay_out() { static_cast<void>(quick_->grabWindow()); }

    // Clicks at a point in window coordinates; click passes a page point from rect_of, which lands
    // right only while the page sits at the window's origin.
    void click_at(QPointF point, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(quick_, button, Qt::NoModifier, point.toPoint());
    }
    // Clicks the centre of the named element.
    void click(const char* name) { click_at(rect_of(name).center()); }

    // Exposure, then activation: key presses and clicks need an active window with focus, so tests
    // that send input call this first, while tests that only read properties skip it.
    bool show() {
        quick_->show();
        if (!QTest::qWaitForWindowExposed(quick_)) {
            return false;
        }
        quick_->requestActivate();
        return QTest::qWaitForWindowActive(quick_);
    }

    // The deferred deletions run at once, so the page shown before is gone by the time the test
    // looks.
    void open_planner() {
        window_->set_planner_open(true);
        flush_deletions();
    }

    // How many times the named callback appears in log_.
    int raised(const std::string& callback) const {
        int count = 0;
        for (const auto& entry : log_) {
            count += entry == callback ? 1 : 0;
        }
        return count;
    }

    // The popup a list has open, or null.
    QObject* popup_of(const char* list) const {
        return value(list, "open_popup").value<QObject*>();
    }

    // Owns the window; cleanup resets it, which destroys the window and its pages.
    std::shared_ptr<QuickAccessWindow> window_;
    // Not owned: it belongs to window_ and is cleared when window_ is reset.
    QQuickWindow* quick_ = nullptr;
    // The callbacks in the order they were raised.
    std::vector<std::string> log_;
    // What the root held when `plan_input_edited` was raised.
    std::vector<QString> seen_at_edit_;
};

void PlannerPageTest::init() {
    // Light scheme and a fully transparent accent colour, so colours never depend on what an
    // earlier test left set.
    set_scheme(light);
    SystemAppearance::instance().set_accent_color(QColor(0, 0, 0, 0));
    // A steady text cursor, so that pictures taken at different times compare equal.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // A failed check in init fails the test and skips its body.
    auto made = new_quick_access_window();
    // error() is read only when there is no window.
    QVERIFY2(made.has_value(), made ? "" : made.error().message.c_str());
    window_ = *made;
    // The QQuickWindow that all events, grabs and lookups go through.
    quick_ = window_->root_window_adapter();
    log_.clear();
    seen_at_edit_.clear();
// Registers, for each callback the list macro names, a handler that appends that name to log_.
#define ZARN_LOG_CALLBACK(name) window_->on_##name([this] { log_.push_back(#name); });
    ZARN_QUICK_ACCESS_WINDOW_CALLBACKS(ZARN_LOG_CALLBACK)
#undef ZARN_LOG_CALLBACK
    window_->on_plan_input_edited([this] {
        log_.push_back("plan_input_edited");
        // The call with three strings fills %1 to %3; each later int call fills the lowest marker
        // left: %4 the aspect ratio index, %5 orientation, %6 strategy.
        seen_at_edit_.push_back(QStringLiteral("%1|%2|%3|%4|%5|%6")
                                    .arg(window_->get_width_text(), window_->get_height_text(),
                                         window_->get_diagonal_text())
                                    .arg(window_->get_aspect_ratio_index())
                                    .arg(window_->get_orientation_index())
                                    .arg(window_->get_sizing_strategy_index()));
    });
    // Every test starts with the planner page built, so page() is never null in a test body.
    open_planner();
    QVERIFY(page() != nullptr);
}

void PlannerPageTest::cleanup() {
    // Destroying the window here keeps one test's window and pages from meeting the next test;
    // quick_ would point at freed memory, so it is cleared.
    window_.reset();
    quick_ = nullptr;
    set_scheme(light);
}

// An empty message is the hint state; any other text is the error state, in which the plan box
// grows.
void PlannerPageTest::elements_sit_where_the_layouts_put_them_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("hint") << "";
    QTest::newRow("error") << "Choose a supported aspect ratio";
}

void PlannerPageTest::elements_sit_where_the_layouts_put_them() {
    QFETCH(QString, message);
    window_->set_plan_message(message);
    lay_out();
    // With a message the plan box grows 20 upwards: its top goes from 352 to 332 and its height
    // from 64 to 84, while the scroll area shrinks from 272 to 252, so the save button stays at
    // 424.
    const double grow = message.isEmpty() ? 0 : 20;  // the plan box's extra height
    struct Row {
        const char* name;
        QRectF expected;
    };
    // Page coordinates. The two fields in a row are 154 wide with 8 between them: 28 + 154 + 8
    // gives 190, and 190 + 154 ends at 344, the row's right edge (28 + 316); likewise 214 + 8 + 94
    // fills the diagonal row.
    const Row rows[] = {
        {"planner_root", {0, 0, 384, 488}},
        {"planner_background", {0, 0, 384, 488}},
        {"planner_header", {16, 16, 352, 48}},
        {"back_button", {16, 16, 72, 48}},
        {"planner_title", {96, 16, 272, 48}},
        {"planner_scroll", {16, 72, 352, 272 - grow}},
        {"planner_scroll_pane", {16, 72, 340, 260 - grow}},
        {"reference_card", {16, 72, 340, 200}},
        {"reference_heading", {28, 84, 316, 20}},
        {"size_row", {28, 108, 316, 48}},
        {"width_field", {28, 108, 154, 48}},
        {"height_field", {190, 108, 154, 48}},
        {"diagonal_row", {28, 160, 316, 48}},
        {"diagonal_field", {28, 160, 214, 48}},
        {"aspect_ratio_list", {250, 160, 94, 48}},
        {"orientation_row", {28, 212, 316, 48}},
        {"orientation_list", {28, 212, 154, 48}},
        {"planner_strategy_list", {190, 212, 154, 48}},
        {"plan_box", {16, 352 - grow, 352, 64 + grow}},
        {"save_plan_button", {16, 424, 352, 48}},
    };
    QCOMPARE(page()->size(), QSizeF(384, 488));
    // Exact comparison, so a fractional position fails; the message gives the actual place and
    // size.
    for (const Row& row : rows) {
        const QRectF actual = rect_of(row.name);
        QVERIFY2(actual == row.expected, qPrintable(QStringLiteral("%1 at %2, %3 %4 × %5")
                                                        .arg(QString::fromLatin1(row.name))
                                                        .arg(actual.x())
                                                        .arg(actual.y())
                                                        .arg(actual.width())
                                                        .arg(actual.height())));
    }
    // The inner text field of a suggestion field covers it.
    QCOMPARE(rect_of(input("width_field")), QRectF(28, 108, 154, 48));
    // The two plan texts: 328 wide at x 28, centred as a pair with 2 between them.
    const QRectF headline = rect_of("plan_headline_text");
    const QRectF detail = rect_of("plan_detail_text");
    QCOMPARE(headline.x(), 28.0);
    QCOMPARE(detail.x(), 28.0);
    QCOMPARE(headline.width(), 328.0);
    QCOMPARE(detail.top(), headline.bottom() + 2);
    const QRectF box = rect_of("plan_box");
    // The middle of the pair, from the headline's top to the detail's bottom, lies within half a
    // pixel of the box's vertical centre.
    QVERIFY(qAbs((headline.top() + detail.bottom()) / 2 - box.center().y()) <= 0.5);
    // Everything fits: no scroll bar, nothing scrolled.
    for (const char* bar : {"planner_vertical_bar", "planner_horizontal_bar"}) {
        QQuickItem* shown = item(bar);
        QVERIFY2(shown != nullptr, bar);
        QVERIFY2(!shown->isVisible(), bar);
    }
    // The bars keep their places while hidden: the vertical one takes the 8 px right of the pane
    // (16 + 340 = 356), the horizontal one the 8 px below it, and both follow the 20 px shrink.
    QCOMPARE(rect_of("planner_vertical_bar"), QRectF(356, 72, 8, 260 - grow));
    QCOMPARE(rect_of("planner_horizontal_bar"), QRectF(16, 332 - grow, 340, 8));
    // Nothing has been scrolled in either direction.
    QCOMPARE(value("planner_scroll_pane", "contentY").toDouble(), 0.0);
    QCOMPARE(value("planner_scroll_pane", "contentX").toDouble(), 0.0);
}

void PlannerPageTest::first_showing_shows_the_root_values() {
    // The default root values as the lists and texts show them; the save button starts disabled.
    QCOMPARE(value("aspect_ratio_list", "current_value").toString(), "16:9");
    QCOMPARE(value("orientation_list", "current_value").toString(), "Landscape");
    QCOMPARE(value("planner_strategy_list", "current_value").toString(), "Physical");
    QCOMPARE(value("plan_headline_text", "text").toString(), "Enter display measurements");
    QCOMPARE(value("plan_detail_text", "text").toString(), "All values use pixels or millimetres");
    QCOMPARE(value("planner_title", "text").toString(), "Manual reference");
    QCOMPARE(value("reference_heading", "text").toString(), "Reference display");
    QCOMPARE(value("back_button", "text").toString(), "Back");
    QCOMPARE(value("save_plan_button", "text").toString(), "Save plan");
    QVERIFY(!value("save_plan_button", "enabled").toBool());
    QCOMPARE(input("width_field")->property("placeholderText").toString(), "Width px");
    QCOMPARE(input("height_field")->property("placeholderText").toString(), "Height px");
    QCOMPARE(input("diagonal_field")->property("placeholderText").toString(), "Diagonal in");
    // No validator; a digits hint for the pixel counts, a number hint for the diagonal.
    for (const char* field : {"width_field", "height_field", "diagonal_field"}) {
        QVERIFY2(input(field)->property("validator").value<QObject*>() == nullptr, field);
    }
    QCOMPARE(input("width_field")->property("inputMethodHints").toInt(), int(Qt::ImhDigitsOnly));
    QCOMPARE(input("height_field")->property("inputMethodHints").toInt(), int(Qt::ImhDigitsOnly));
    QCOMPARE(input("diagonal_field")->property("inputMethodHints").toInt(),
             int(Qt::ImhFormattedNumbersOnly));
    // Title, headline, detail and field fonts, checked by pixel size and, for two of them, weight.
    const QFont title = value("planner_title", "font").value<QFont>();
    QCOMPARE(title.pixelSize(), 22);
    QCOMPARE(title.weight(), QFont::Medium);
    QCOMPARE(title.family(), "Roboto");
    QCOMPARE(value("reference_heading", "font").value<QFont>().pixelSize(), 14);
    QCOMPARE(value("plan_headline_text", "font").value<QFont>().pixelSize(), 16);
    QCOMPARE(value("plan_headline_text", "font").value<QFont>().weight(), QFont::Medium);
    QCOMPARE(value("plan_detail_text", "font").value<QFont>().pixelSize(), 12);
    QCOMPARE(input("diagonal_field")->property("font").value<QFont>().pixelSize(), 16);
    // Building the page and reading it raised no callback.
    QVERIFY(log_.empty());
}

// Seven texts for each of the three fields: 21 rows, each named by field and text.
void PlannerPageTest::field_edits_reach_the_root_before_the_callback_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    // No validator: every text reaches the root as typed; the controller judges it.
    const char* const texts[] = {"1920", "19x", "+19", " 19", "2.75e1", "1,5", "inf"};
    for (const char* field : {"width_field", "height_field", "diagonal_field"}) {
        for (const char* typed : texts) {
            QTest::addRow("%s %s", field, typed) << field << typed;
        }
    }
}

// Types into one field and checks that the root gets the text unchanged, one edit per character.
void PlannerPageTest::field_edits_reach_the_root_before_the_callback() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QVERIFY(show());
    // Kept in a named QByteArray so that constData stays valid for the calls below.
    const QByteArray name = field.toLatin1();
    // A click on the field gives its inner text field the focus.
    click(name.constData());
    QVERIFY(input(name.constData())->hasActiveFocus());
    type_text(quick_, typed);
    // The root's copy of the field just typed into.
    const QString stored = field == "width_field"    ? window_->get_width_text()
                           : field == "height_field" ? window_->get_height_text()
                                                     : window_->get_diagonal_text();
    QCOMPARE(stored, typed);
    // One edit per typed character, and the root already held each new text.
    QCOMPARE(raised("plan_input_edited"), int(typed.size()));
    QCOMPARE(int(log_.size()), int(typed.size()));
    // The field of seen_at_edit_ that belongs to this text field.
    const int slot = field == "width_field" ? 0 : field == "height_field" ? 1 : 2;
    // For "19x" the snapshots hold "1", "19" and "19x": each callback saw the text including the
    // character just typed.
    for (int i = 0; i < typed.size(); ++i) {
        QCOMPARE(seen_at_edit_[i].split('|')[slot], typed.left(i + 1));
    }
    // The field stays linked: a later controller write shows.
    if (field == "width_field") {
        window_->set_width_text("2560");
    } else if (field == "height_field") {
        window_->set_height_text("2560");
    } else {
        window_->set_diagonal_text("2560");
    }
    QCOMPARE(input(name.constData())->property("text").toString(), "2560");
    // The controller's write changed the field but raised no callback.
    QCOMPARE(int(log_.size()), int(typed.size()));
}

// The action column is read by the test: "row N" clicks row N of the popup, "up" and "down" press
// keys on the closed list, and "popup up" and "popup down" press them in the open popup.
void PlannerPageTest::list_picks_raise_their_callbacks_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");  // "row N", "up", "down", "popup up", "popup down"
    QTest::addColumn<int>("index");
    // Seven rows per list; last is the index of the list's final row. Clicking the selected row,
    // Up on the first row and Down on the last leave the index as it was, yet still expect one
    // callback.
    const auto rows = [](const char* list, int last) {
        QTest::addRow("%s: click a row", list) << list << 0 << "row 1" << 1;
        QTest::addRow("%s: click the selected row", list) << list << 1 << "row 1" << 1;
        QTest::addRow("%s: Up on the first row", list) << list << 0 << "up" << 0;
        QTest::addRow("%s: Down on the last row", list) << list << last << "down" << last;
        QTest::addRow("%s: Down", list) << list << 0 << "down" << 1;
        QTest::addRow("%s: Down in the popup", list) << list << 1 << "popup down" << 2;
        QTest::addRow("%s: Up in the popup", list) << list << 1 << "popup up" << 0;
    };
    // Six aspect ratios (0 to 5), four orientations (0 to 3) and three strategies (0 to 2).
    rows("aspect_ratio_list", 5);
    rows("orientation_list", 3);
    rows("planner_strategy_list", 2);
}

// Sets the starting index through the controller, performs the action, then checks the root's
// index and the callbacks raised.
void PlannerPageTest::list_picks_raise_their_callbacks() {
    QFETCH(QString, list);
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(int, index);
    // The strategy list raises sizing_strategy_changed and then plan_input_edited; the other lists
    // raise only the latter.
    const bool strategy = list == "planner_strategy_list";
    // Field 3, 4 or 5 of the snapshot, matching the list.
    const int slot = list == "aspect_ratio_list" ? 3 : list == "orientation_list" ? 4 : 5;
    const auto root_index = [&] {
        return slot == 3   ? window_->get_aspect_ratio_index()
               : slot == 4 ? window_->get_orientation_index()
                           : window_->get_sizing_strategy_index();
    };
    // Controller writes raise nothing, so the log is still empty when the action starts.
    if (slot == 3) {
        window_->set_aspect_ratio_index(start);
    } else if (slot == 4) {
        window_->set_orientation_index(start);
    } else {
        window_->set_sizing_strategy_index(start);
    }
    QVERIFY(show());
    const QByteArray name = list.toLatin1();
    QQuickItem* shown = item(name.constData());
    if (action.startsWith("row")) {
        click(name.constData());
        QObject* popup = popup_of(name.constData());
        QVERIFY(popup != nullptr);
        auto* rows = popup->property("contentItem").value<QQuickItem*>();
        const int row = action.section(' ', 1).toInt();
        // Popup rows are 48 tall, so row N's centre lies at 48 N + 24 in the popup's content item;
        // for row 1 that is 72. The point is mapped to page coordinates and clicked there.
        click_at(rows->mapToItem(page(), QPointF(20, 48 * row + 24)));
        // Picking a row closes the popup.
        QVERIFY(popup_of(name.constData()) == nullptr);
    } else if (action.startsWith("popup")) {
        shown->forceActiveFocus();
        // Return opens the popup; the arrow key then moves the pick within it, and that move alone
        // has to raise the callback, since Escape reports nothing more.
        QTest::keyClick(quick_, Qt::Key_Return);
        QVERIFY(popup_of(name.constData()) != nullptr);
        QTest::keyClick(quick_, action.endsWith("up") ? Qt::Key_Up : Qt::Key_Down);
        QTest::keyClick(quick_, Qt::Key_Escape);  // closes the popup, reports nothing more
        QVERIFY(popup_of(name.constData()) == nullptr);
    } else {
        // With the popup closed, the arrow keys change the focused list's index directly.
        shown->forceActiveFocus();
        QTest::keyClick(quick_, action == "up" ? Qt::Key_Up : Qt::Key_Down);
    }
    QCOMPARE(root_index(), index);
    const std::vector<std::string> expected =
        strategy ? std::vector<std::string>{"sizing_strategy_changed", "plan_input_edited"}
                 : std::vector<std::string>{"plan_input_edited"};
    QCOMPARE(log_, expected);
    // The snapshot's index field equals the new index: the root already held it when the callback
    // ran.
    QCOMPARE(seen_at_edit_.at(0).split('|')[slot].toInt(), index);
}

// Every setter shows on the page at once, and none of them raises a callback: callbacks report
// what the user does, not what the controller writes.
void PlannerPageTest::controller_writes_move_the_page_and_raise_nothing() {
    window_->set_orientation_index(3);
    window_->set_aspect_ratio_index(5);
    window_->set_sizing_strategy_index(2);
    window_->set_width_text("2560");
    window_->set_height_text("1440");
    window_->set_diagonal_text("27");
    QCOMPARE(value("orientation_list", "current_value").toString(), "Portrait (counter-clockwise)");
    QCOMPARE(value("aspect_ratio_list", "current_value").toString(), "32:9");
    QCOMPARE(value("planner_strategy_list", "current_value").toString(), "Integer");
    QCOMPARE(input("width_field")->property("text").toString(), "2560");
    QCOMPARE(input("height_field")->property("text").toString(), "1440");
    QCOMPARE(input("diagonal_field")->property("text").toString(), "27");
    QVERIFY(log_.empty());
}

// A key of 0 means clicking the Back button instead of sending a key.
void PlannerPageTest::back_and_escape_data() {
    QTest::addColumn<int>("key");  // 0: click Back
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("back");
    // Escape with any modifier still goes back.
    QTest::newRow("Back clicked") << 0 << 0 << "" << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "\x1b" << true;
    QTest::newRow("Shift+Escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << "\x1b"
                                  << true;
    QTest::newRow("Ctrl+Escape") << int(Qt::Key_Escape) << int(Qt::ControlModifier) << "\x1b"
                                 << true;
    QTest::newRow("Alt+Escape") << int(Qt::Key_Escape) << int(Qt::AltModifier) << "\x1b" << true;
    // The text decides, not the key code.
    QTest::newRow("Escape's code without its text") << int(Qt::Key_Escape) << 0 << "" << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << "\r" << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << "\t" << false;
    QTest::newRow("a") << int(Qt::Key_A) << 0 << "a" << false;
}

// Sends key events straight to the page's root element and checks which of them go back.
void PlannerPageTest::back_and_escape() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, back);
    if (key == 0) {
        QVERIFY(show());
        click("back_button");
    } else {
        // Sent to planner_root directly, so focus does not matter; the event starts accepted, and
        // the page's handler decides what it ends as.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        press.setAccepted(true);
        QCoreApplication::sendEvent(item("planner_root"), &press);
        // Only the presses that go back stay accepted.
        QCOMPARE(press.isAccepted(), back);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
        release.setAccepted(true);
        QCoreApplication::sendEvent(item("planner_root"), &release);
        // A release is never accepted, so it triggers nothing further.
        QVERIFY(!release.isAccepted());
    }
    // Going back raises exactly one back_requested and nothing else.
    QCOMPARE(log_, back ? std::vector<std::string>{"back_requested"} : std::vector<std::string>{});
}

// A page whose root is gone shows empty values, still works on its own and raises nothing,
// without a QML error.
void PlannerPageTest::page_whose_root_is_gone_raises_nothing() {
    // A window holding a page whose root is a QtObject with the properties and signals the page
    // uses; each of its signals increases raised, so raised counts callbacks.
    const char* const harness = R"(
import QtQuick
import QtQuick.Window
import Zarn.QuickAccess

Window {
    id: harness
    width: 384
    height: 488
    visible: true
    property int raised: 0
    property QtObject stand_in: QtObject {
        property string width_text: "1920"
        property string height_text: "1080"
        property string diagonal_text: "24"
        property string width_suggestion: ""
        property string width_completion: ""
        property string height_suggestion: ""
        property string height_completion: ""
        property int aspect_ratio_index: 1
        property int orientation_index: 1
        property int sizing_strategy_index: 1
        property string plan_size_text: "2560 × 1440"
        property string plan_scale_text: "Scale 1.25"
        property string plan_message: "Problem"
        property bool plan_can_save: true
        signal back_requested()
        signal plan_input_edited()
        signal save_plan_requested()
        signal sizing_strategy_changed()
        onBack_requested: harness.raised++
        onPlan_input_edited: harness.raised++
        onSave_plan_requested: harness.raised++
        onSizing_strategy_changed: harness.raised++
    }
    GeometryPlannerPage {
        objectName: "page"
        root: harness.stand_in
    }
}
)";
    // Any warning at all fails the test, including QML errors from bindings that read a deleted
    // root.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    auto host = QmlComponentHost::load_text(harness);
    QVERIFY2(host.has_value(), host ? "" : host.error().message.c_str());
    // The harness's top object is its Window.
    auto* window = qobject_cast<QQuickWindow*>((*host)->root());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* stand_in_page = window->findChild<QQuickItem*>(QStringLiteral("page"));
    auto* list = stand_in_page->findChild<QQuickItem*>(QStringLiteral("planner_strategy_list"));
    QCOMPARE(list->property("current_value").toString(), "Rounded");
    // Alive: a pick raises both callbacks.
    list->forceActiveFocus();
    // While the root lives, a pick raises sizing_strategy_changed and plan_input_edited: raised
    // becomes 2.
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE((*host)->read<int>("raised"), 2);

    delete (*host)->read<QObject*>("stand_in");
    static_cast<void>(window->grabWindow());  // lays the page out
    auto* field = stand_in_page->findChild<QQuickItem*>(QStringLiteral("diagonal_field"));
    QCOMPARE(field->property("text").toString(), QString());
    QCOMPARE(stand_in_page->findChild<QQuickItem*>(QStringLiteral("plan_box"))->height(), 64.0);
    QVERIFY(
        !stand_in_page->findChild<QQuickItem*>(QStringLiteral("save_plan_button"))->isEnabled());
    // The list now keeps its own index: starting from 0, Down gives 1.
    list->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(list->property("current_index").toInt(), 1);  // the list works on its own value
    // Typing, Escape and a click on Back all reach the page, yet raised stays at 2.
    field->forceActiveFocus();
    type_text(window, "7");
    QTest::keyClick(window, Qt::Key_Escape);
    auto* back = stand_in_page->findChild<QQuickItem*>(QStringLiteral("back_button"));
    // y 24 is the middle of the 48-tall button.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      back->mapToScene(QPointF(back->width() / 2, 24)).toPoint());
    QCOMPARE((*host)->read<int>("raised"), 2);
}

// The completion is the rest of the suggestion after the typed text: "19" plus "20" makes "1920".
void PlannerPageTest::suggestion_ghost_follows_the_typed_text() {
    QVERIFY(show());
    window_->set_width_text("19");
    window_->set_width_suggestion("1920");
    window_->set_width_completion("20");
    QQuickItem* field = item("width_field");
    QQuickItem* slot = field->findChild<QQuickItem*>(QStringLiteral("completion_ghost_slot"));
    QVERIFY(slot != nullptr);
    // The hint is built from the suggestion alone.
    const QString hint = QStringLiteral("Suggested 1920. Press Tab to accept.");
    // Without the focus: no ghost, the same hint.
    QVERIFY(!slot->property("active").toBool());
    QCOMPARE(field->property("hint").toString(), hint);
    click("width_field");
    QVERIFY(input("width_field")->hasActiveFocus());
    QVERIFY(slot->property("active").toBool());
    auto* ghost = field->findChild<QQuickItem*>(QStringLiteral("completion_ghost"));
    QVERIFY(ghost != nullptr);
    // The ghost is drawn faded, at opacity 0.55.
    QCOMPARE(ghost->opacity(), 0.55);
    // Right after the typed text, where the text cursor stands at its end.
    QQuickItem* inner = input("width_field");
    // End puts the text cursor after the last character, so its rectangle marks where the typed
    // text ends.
    QTest::keyClick(quick_, Qt::Key_End);
    const double typed_end = inner->property("cursorRectangle").toRectF().x();
    const double typed_width = field->property("typed_width").toDouble();
    QVERIFY(typed_width > 0);
    // The ghost starts 16 px into the field plus the typed text's width, in the field's
    // coordinates.
    QCOMPARE(ghost->mapToItem(field, QPointF(0, 0)).x(), 16 + typed_width);
    // That place is within 1.5 px of the text cursor's.
    QVERIFY2(qAbs(16 + typed_width - typed_end) <= 1.5,
             qPrintable(QStringLiteral("%1 vs %2").arg(16 + typed_width).arg(typed_end)));
    // The ghost gets what is left of the 154 px field after the typed text and 56 px: a typed
    // width of 18 would leave 154 − 18 − 56 = 80.
    QCOMPARE(ghost->width(), 154 - typed_width - 56);
    QCOMPARE(ghost->height(), 48.0);

    // Blanks typed after the digits move it on by their width.
    window_->set_width_text("19  ");
    QTest::keyClick(quick_, Qt::Key_End);
    const double with_blanks = field->property("typed_width").toDouble();
    QVERIFY(with_blanks > typed_width + 4);
    QCOMPARE(ghost->mapToItem(field, QPointF(0, 0)).x(), 16 + with_blanks);
    QVERIFY(qAbs(16 + with_blanks - inner->property("cursorRectangle").toRectF().x()) <= 1.5);

    // No completion, or the focus elsewhere: gone.
    window_->set_width_completion("");
    QVERIFY(!slot->property("active").toBool());
    window_->set_width_completion("20");
    QVERIFY(slot->property("active").toBool());
    click("planner_title");
    QVERIFY(!slot->property("active").toBool());
    QCOMPARE(field->property("hint").toString(), hint);
    window_->set_width_suggestion("");
    QCOMPARE(field->property("hint").toString(), QString());
    QVERIFY(log_.empty());
}

// A typed text wider than the field minus 56 px leaves the completion no room: nothing of it is
// drawn, inside the field or outside it.
void PlannerPageTest::suggestion_ghost_never_draws_outside_its_room() {
    QVERIFY(show());
    window_->set_width_text("1234567890123");
    window_->set_width_suggestion("12345678901234567");
    click("width_field");
    QTest::keyClick(quick_, Qt::Key_End);
    QQuickItem* field = item("width_field");
    QVERIFY(field->property("typed_width").toDouble() > 154 - 56);
    // Both pictures are taken with the text cursor steady, since init turned its flashing off.
    const QImage without = quick_->grabWindow();
    window_->set_width_completion("4567");
    auto* ghost = field->findChild<QQuickItem*>(QStringLiteral("completion_ghost"));
    QVERIFY(ghost != nullptr);
    QCOMPARE(ghost->width(), 0.0);
    const QImage with = quick_->grabWindow();
    QCOMPARE(with, without);
}

// edits is how many callbacks Tab raises; moves is whether the focus then reaches the height
// field.
void PlannerPageTest::tab_takes_the_suggestion_data() {
    QTest::addColumn<QString>("suggestion");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("edits");
    QTest::addColumn<bool>("moves");  // the toolkit moves the focus on (not with Ctrl)
    // With nothing suggested, Tab leaves the text as it was and raises nothing, but still moves
    // the focus on.
    QTest::newRow("no suggestion") << "" << 0 << "19" << 0 << true;
    QTest::newRow("suggestion") << "1920" << 0 << "1920" << 1 << true;
    // Modifiers are not looked at.
    QTest::newRow("suggestion, Ctrl") << "1920" << int(Qt::ControlModifier) << "1920" << 1 << false;
}

// Tab accepts the suggestion as one edit and passes the key on to the toolkit.
void PlannerPageTest::tab_takes_the_suggestion() {
    QFETCH(QString, suggestion);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, edits);
    QFETCH(bool, moves);
    QVERIFY(show());
    window_->set_width_text("19");
    window_->set_width_suggestion(suggestion);
    // A completion is set only when there is a suggestion to complete.
    window_->set_width_completion(suggestion.isEmpty() ? "" : "20");
    click("width_field");
    QQuickItem* inner = input("width_field");
    QVERIFY(inner->hasActiveFocus());
    QTest::keyClick(quick_, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window_->get_width_text(), text);
    QCOMPARE(inner->property("text").toString(), text);
    QCOMPARE(raised("plan_input_edited"), edits);
    QCOMPARE(int(log_.size()), edits);
    if (edits > 0) {
        // The root already held the accepted text when the callback ran.
        QCOMPARE(seen_at_edit_.at(0).split('|')[0], text);
    }
    // The key went on to the toolkit, which moves the focus to the height field.
    QCOMPARE(input("height_field")->hasActiveFocus(), moves);
    // The field is still linked to the root.
    window_->set_width_text("77");
    QCOMPARE(inner->property("text").toString(), "77");
}

void PlannerPageTest::save_follows_savable_and_blocked_data() {
    QTest::addColumn<bool>("savable");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("savable") << true << false;
    QTest::newRow("savable, blocked") << true << true;
    QTest::newRow("not savable") << false << false;
    QTest::newRow("not savable, blocked") << false << true;
}

// The button is enabled only when the plan is savable and the configuration is not blocked; the
// four rows cover every case.
void PlannerPageTest::save_follows_savable_and_blocked() {
    QFETCH(bool, savable);
    QFETCH(bool, blocked);
    QVERIFY(show());
    window_->set_plan_savable(savable);
    window_->set_config_blocked(blocked);
    const bool enabled = savable && !blocked;
    QCOMPARE(value("save_plan_button", "enabled").toBool(), enabled);
    // A disabled button is drawn at opacity 0.38.
    QCOMPARE(value("save_plan_button", "opacity").toDouble(), enabled ? 1.0 : 0.38);
    // Clicking a disabled button raises nothing.
    click("save_plan_button");
    QCOMPARE(log_, enabled ? std::vector<std::string>{"save_plan_requested"}
                           : std::vector<std::string>{});
}

// The background and text colour pair for each scheme and state.
void PlannerPageTest::plan_box_shows_hint_or_error_data() {
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("foreground");
    QTest::newRow("hint, light") << light << "" << QColor("#EADDFF") << QColor("#21005D");
    QTest::newRow("hint, dark") << dark << "" << QColor("#4F378B") << QColor("#EADDFF");
    QTest::newRow("error, light") << light << "Choose a supported aspect ratio" << QColor("#FFDAD6")
                                  << QColor("#410002");
    QTest::newRow("error, dark") << dark << "Choose a supported aspect ratio" << QColor("#93000A")
                                 << QColor("#FFDAD6");
}

// Sets the scheme and a message, then checks the texts, the box's height, the text colours and two
// painted pixels of the box.
void PlannerPageTest::plan_box_shows_hint_or_error() {
    QFETCH(int, scheme);
    QFETCH(QString, message);
    QFETCH(QColor, background);
    QFETCH(QColor, foreground);
    QVERIFY(show());
    // The pairs are fixed: an accent colour changes none of them.
    SystemAppearance::instance().set_accent_color(QColor("#00A000"));
    set_scheme(scheme);
    window_->set_plan_size_text(QString::fromUtf8("2560 × 1440"));
    window_->set_plan_scale_text("Enter pixels, diagonal inches, and aspect ratio");
    window_->set_plan_message(message);
    lay_out();
    QCOMPARE(value("plan_headline_text", "text").toString(), QString::fromUtf8("2560 × 1440"));
    // The detail text shows the message when there is one, and the scale text otherwise.
    QCOMPARE(value("plan_detail_text", "text").toString(),
             message.isEmpty() ? "Enter pixels, diagonal inches, and aspect ratio" : message);
    // 64 for a hint, 84 for an error.
    QCOMPARE(rect_of("plan_box").height(), message.isEmpty() ? 64.0 : 84.0);
    QCOMPARE(hex(value("plan_headline_text", "color").value<QColor>()), hex(foreground));
    QCOMPARE(hex(value("plan_detail_text", "color").value<QColor>()), hex(foreground));
    const QImage image = quick_->grabWindow();
    const QRectF box = rect_of("plan_box");
    // Both sample points lie outside the text's span from 28 to 356, one near the left edge at
    // mid-height and one near the right edge 6 px below the top, so only the box's fill is seen.
    QCOMPARE(hex(image.pixelColor(QPoint(22, int(box.center().y())))), hex(background));
    QCOMPARE(hex(image.pixelColor(QPoint(362, int(box.top()) + 6))), hex(background));
}

// A misspelt field gives a warning of realistic length; a name of 400 characters gives one as long
// as the file makes it.
void PlannerPageTest::long_messages_stay_inside_the_plan_box_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("scheme");
    const QString typo = set_aside_warning("preferred_refresh_milihz");
    QTest::newRow("an unknown field, light") << typo << light;
    QTest::newRow("an unknown field, dark") << typo << dark;
    QTest::newRow("a field name of 400 characters")
        << set_aside_warning(std::string(400, 'x')) << light;
}

// However long the message, nothing of it is drawn outside the plan box (the 8 px above and
// below it show the page's background), and scrolling the box brings its last line into view.
void PlannerPageTest::long_messages_stay_inside_the_plan_box() {
    QFETCH(QString, message);
    QFETCH(int, scheme);
    // Makes sure set_aside_warning returned the reader's message and not an empty string.
    QVERIFY(message.contains(" and was left unchanged: unknown field `"));
    QVERIFY(show());
    set_scheme(scheme);
    window_->set_plan_size_text("Check the values");
    window_->set_plan_message(message);
    lay_out();
    const QRectF box = rect_of("plan_box");
    // The error size of the box, however long the text.
    QCOMPARE(box, QRectF(16, 332, 352, 84));
    QCOMPARE(value("plan_detail_text", "text").toString(), message);
    // Assistive technology gets the whole message, not a shortened one.
    QCOMPARE(
        QAccessible::queryAccessibleInterface(item("plan_detail_text"))->text(QAccessible::Name),
        message);

    // The page's background in each scheme.
    const QColor background(scheme == dark ? "#2A282D" : "#F8F3F9");
    // Checks every pixel of the rows from 8 above the box to 8 below it, skipping the box itself
    // by jumping y to its bottom: for a box from 332 to 416 the rows checked are 324 to 331 and
    // 416 to 423.
    const auto only_background_beside_the_box = [&](const QImage& image) {
        for (int y = int(box.top()) - 8; y < int(box.bottom()) + 8; ++y) {
            if (y == int(box.top())) {
                y = int(box.bottom());  // the box itself
            }
            for (int x = 0; x < 384; ++x) {
                // The first pixel that differs is logged with its position, and the check fails.
                if (image.pixelColor(x, y) != background) {
                    qWarning("%s at %d, %d", qPrintable(hex(image.pixelColor(x, y))), x, y);
                    return false;
                }
            }
        }
        return true;
    };
    QVERIFY(only_background_beside_the_box(quick_->grabWindow()));

    // The text scrolls in the box to its last line.
    auto* scroll = item("plan_text_scroll");
    // A long message makes the box's text scroll, with its bar visible.
    QVERIFY(scroll->property("interactive").toBool());
    QVERIFY(item("plan_text_bar")->isVisible());
    const QRectF shown = rect_of(scroll);
    // The scroll area lies inside the box.
    QVERIFY(box.contains(shown));
    test::scroll_to_the_end_with_the_wheel(quick_, scroll, shown.center());
    // The helper reports its failures through QTest, so the test stops here if one failed.
    QVERIFY(!QTest::currentTestFailed());
    // At the end of the scroll, the detail text's bottom meets the visible area's bottom.
    QCOMPARE(rect_of("plan_detail_text").bottom(), shown.bottom());
    QVERIFY(only_background_beside_the_box(quick_->grabWindow()));

    // A new message is read from its start.
    window_->set_plan_message(message + " ");
    // The appended blank makes it a different message, so the text scrolls back to its start.
    QCOMPARE(scroll->property("contentY").toDouble(), 0.0);
}

// Every check takes a fresh picture, so each colour is the one actually painted after the change,
// with no layout step in between.
void PlannerPageTest::plan_box_follows_a_scheme_flip_while_shown() {
    QVERIFY(show());
    const auto box_pixel = [this] {
        return hex(
            quick_->grabWindow().pixelColor(QPoint(22, int(rect_of("plan_box").center().y()))));
    };
    QCOMPARE(box_pixel(), hex(QColor("#EADDFF")));
    set_scheme(dark);
    QCOMPARE(box_pixel(), hex(QColor("#4F378B")));
    // The error colour follows the scheme as well: dark, then light, then back to the light hint
    // when the message is cleared.
    window_->set_plan_message("Choose a supported aspect ratio");
    QCOMPARE(box_pixel(), hex(QColor("#93000A")));
    set_scheme(light);
    QCOMPARE(box_pixel(), hex(QColor("#FFDAD6")));
    window_->set_plan_message("");
    QCOMPARE(box_pixel(), hex(QColor("#EADDFF")));
    lay_out();
    // The box returns to the hint height once laid out again.
    QCOMPARE(rect_of("plan_box").height(), 64.0);
    QVERIFY(log_.empty());
}

void PlannerPageTest::surfaces_take_the_palette_data() {
    QTest::addColumn<int>("scheme");
    QTest::newRow("light") << light;
    QTest::newRow("dark") << dark;
}

// No showing needed: the colours are read from the elements' properties.
void PlannerPageTest::surfaces_take_the_palette() {
    QFETCH(int, scheme);
    set_scheme(scheme);
    const bool is_dark = scheme == dark;
    QCOMPARE(hex(value("planner_background", "color").value<QColor>()),
             hex(QColor(is_dark ? "#2A282D" : "#F8F3F9")));
    QCOMPARE(hex(value("reference_card", "color").value<QColor>()),
             hex(QColor(is_dark ? "#1C1B1F" : "#FFFBFE")));
    for (const char* text : {"planner_title", "reference_heading"}) {
        QCOMPARE(hex(value(text, "color").value<QColor>()),
                 hex(QColor(is_dark ? "#E6E1E5" : "#1C1B1F")));
    }
    QCOMPARE(hex(input("diagonal_field")->property("color").value<QColor>()),
             hex(QColor(is_dark ? "#E6E1E5" : "#1C1B1F")));
}

// Edits one page by typing, by a pick and by controller writes, closes it, and checks that the
// page built next shows the same values from the root.
void PlannerPageTest::fresh_page_reads_the_root_again() {
    QVERIFY(show());
    click("width_field");
    // Four characters, four edits.
    type_text(quick_, "1920");
    click("planner_strategy_list");
    QObject* popup = popup_of("planner_strategy_list");
    QVERIFY(popup != nullptr);
    auto* rows = popup->property("contentItem").value<QQuickItem*>();
    // Row 2 is "Integer": one more edit and one sizing_strategy_changed.
    click_at(rows->mapToItem(page(), QPointF(20, 48 * 2 + 24)));
    // Controller writes raise nothing, but the next page has to show them.
    window_->set_orientation_index(2);
    window_->set_diagonal_text("27");
    // The QPointer turns null once the page is deleted.
    QPointer<QQuickItem> first = page();
    window_->set_planner_open(false);
    flush_deletions();
    QVERIFY(first.isNull());
    // The main page reads the same root, so it already shows the strategy picked on the planner.
    auto* main_slot = quick_->findChild<QObject*>("main_page_slot");
    auto* main_page = main_slot->property("item").value<QQuickItem*>();
    QVERIFY(main_page != nullptr);
    QCOMPARE(main_page->findChild<QQuickItem*>("sizing_strategy_list")
                 ->property("current_value")
                 .toString(),
             "Integer");
    // Opening builds a new page that reads the root again.
    window_->set_planner_open(true);
    QVERIFY(page() != nullptr);
    QCOMPARE(input("width_field")->property("text").toString(), "1920");
    QCOMPARE(input("diagonal_field")->property("text").toString(), "27");
    QCOMPARE(value("planner_strategy_list", "current_value").toString(), "Integer");
    QCOMPARE(value("orientation_list", "current_value").toString(), "Portrait (clockwise)");
    // The new page starts scrolled to the top.
    QCOMPARE(value("planner_scroll_pane", "contentY").toDouble(), 0.0);
    // Four typed characters and one pick make five edits.
    QCOMPARE(raised("plan_input_edited"), 5);
    QCOMPARE(raised("sizing_strategy_changed"), 1);
}

// enabled holds one digit per entry, in the order cut, copy, paste, select all: with everything
// selected that is "1110", with nothing selected "0011".
void PlannerPageTest::context_menu_entries_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("select_all_first");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("enabled");  // of cut, copy, paste, select all: "1101"
    QTest::addColumn<QString>("text");     // afterwards
    QTest::addColumn<int>("edits");
    for (const char* field : {"width_field", "diagonal_field"}) {
        // Cut of the whole text leaves it empty with one edit; copy changes nothing; paste at the
        // end gives "19x" + "2.5e" = "19x2.5e"; paste over the selection gives "2.5e"; select all
        // changes no text. Each row runs for both kinds of field.
        QTest::addRow("%s: cut", field) << field << true << "cut_entry"
                                        << "1110"
                                        << "" << 1;
        QTest::addRow("%s: copy", field) << field << true << "copy_entry"
                                         << "1110"
                                         << "19x" << 0;
        QTest::addRow("%s: paste", field) << field << false << "paste_entry"
                                          << "0011"
                                          << "19x2.5e" << 1;
        QTest::addRow("%s: paste over all", field) << field << true << "paste_entry"
                                                   << "1110"
                                                   << "2.5e" << 1;
        QTest::addRow("%s: select all", field) << field << false << "select_all_entry"
                                               << "0011"
                                               << "19x" << 0;
    }
}

// Opens a field's context menu, checks which entries are enabled, picks one and checks the text,
// the edits raised and the clipboard.
void PlannerPageTest::context_menu_entries() {
    QFETCH(QString, field);
    QFETCH(bool, select_all_first);
    QFETCH(QString, entry);
    QFETCH(QString, enabled);
    QFETCH(QString, text);
    QFETCH(int, edits);
    QVERIFY(show());
    // A known clipboard text, set afresh for each row, so paste gives a known result.
    QGuiApplication::clipboard()->setText("2.5e");
    const QByteArray name = field.toLatin1();
    if (field == "width_field") {
        window_->set_width_text("19x");
    } else {
        window_->set_diagonal_text("19x");
    }
    QQuickItem* inner = input(name.constData());
    click(name.constData());
    // The cursor at the end, so a paste without a selection appends.
    QTest::keyClick(quick_, Qt::Key_End);
    if (select_all_first) {
        // Ctrl+A selects the whole text.
        QTest::keyClick(quick_, Qt::Key_A, Qt::ControlModifier);
    }
    // A right click on the inner field opens the menu, which the field exposes as open_menu.
    click_at(rect_of(inner).center(), Qt::RightButton);
    auto* menu = inner->property("open_menu").value<QObject*>();
    QVERIFY(menu != nullptr);
    QString found;
    for (const char* entry_name : {"cut_entry", "copy_entry", "paste_entry", "select_all_entry"}) {
        auto* shown = menu->findChild<QQuickItem*>(QLatin1String(entry_name));
        QVERIFY2(shown != nullptr, entry_name);
        found += shown->isEnabled() ? '1' : '0';
    }
    QCOMPARE(found, enabled);
    auto* chosen = menu->findChild<QQuickItem*>(entry);
    // Clicks the middle of the chosen entry, mapped to the window.
    QTest::mouseClick(
        quick_, Qt::LeftButton, {},
        chosen->mapToScene(QPointF(chosen->width() / 2, chosen->height() / 2)).toPoint());
    // Waits, since the menu closes through the event loop.
    QTRY_VERIFY(inner->property("open_menu").value<QObject*>() == nullptr);
    const QString stored =
        field == "width_field" ? window_->get_width_text() : window_->get_diagonal_text();
    QCOMPARE(stored, text);
    QCOMPARE(inner->property("text").toString(), text);
    QCOMPARE(int(log_.size()), edits);
    QCOMPARE(raised("plan_input_edited"), edits);
    if (entry == "copy_entry") {
        // Copy puts the field's text on the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), "19x");
    }
    if (entry == "select_all_entry") {
        QCOMPARE(inner->property("selectedText").toString(), "19x");
    }
}

// Two ways of opening a menu near the right of the page: a right click in the height field's
// corner, and the menu key in the diagonal field.
void PlannerPageTest::context_menu_stays_inside_the_window_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("by_key");
    QTest::newRow("height field, right click at its right edge") << "height_field" << false;
    QTest::newRow("diagonal field, context-menu key") << "diagonal_field" << true;
}

// Opens a field's menu close to the window's edges and checks that all of it lies inside the 384 ×
// 488 window.
void PlannerPageTest::context_menu_stays_inside_the_window() {
    QFETCH(QString, field);
    QFETCH(bool, by_key);
    QVERIFY(show());
    const QByteArray name = field.toLatin1();
    QQuickItem* inner = input(name.constData());
    window_->set_height_text("1080");
    window_->set_diagonal_text("27");
    if (by_key) {
        click(name.constData());
        QTest::keyClick(quick_, Qt::Key_End);
        QTest::keyClick(quick_, Qt::Key_Menu);
    } else {
        const QRectF at = rect_of(inner);
        // Clicked 2 px inside the field's bottom-right corner, where there is little room to the
        // right or below.
        click_at(QPointF(at.right() - 2, at.bottom() - 2), Qt::RightButton);
    }
    auto* menu = inner->property("open_menu").value<QObject*>();
    QVERIFY(menu != nullptr);
    auto* menu_item = qobject_cast<QQuickItem*>(menu->property("contentItem").value<QObject*>());
    QVERIFY(menu_item != nullptr);
    // Waits until the menu is open, so its place and size are final.
    QTRY_VERIFY(menu->property("opened").toBool());
    // The menu's x and y are taken as relative to the inner field; moving by the field's scene
    // position gives window coordinates.
    const QRectF placed =
        QRectF(menu->property("x").toDouble(), menu->property("y").toDouble(),
               menu->property("width").toDouble(), menu->property("height").toDouble())
            .translated(inner->mapToScene(QPointF(0, 0)));
    QVERIFY2(QRectF(0, 0, 384, 488).contains(placed), qPrintable(QStringLiteral("%1, %2 %3 × %4")
                                                                     .arg(placed.x())
                                                                     .arg(placed.y())
                                                                     .arg(placed.width())
                                                                     .arg(placed.height())));
    // Escape closes the menu only; the empty log shows it did not go back.
    QTest::keyClick(quick_, Qt::Key_Escape);  // closes the menu, does not go back
    QTRY_VERIFY(inner->property("open_menu").value<QObject*>() == nullptr);
    QVERIFY(log_.empty());
}

// What assistive technology sees of the page, and nothing else.
void PlannerPageTest::accessible_elements_of_the_page() {
    window_->set_width_text("19");
    window_->set_width_suggestion("1920");
    window_->set_diagonal_text("27");
    window_->set_plan_size_text(QString::fromUtf8("2560 × 1440"));
    window_->set_plan_message("Choose a supported aspect ratio");
    struct Row {
        QAccessible::Role role;
        QString label;
        QString value;
        QString description;
        QString placeholder;
    };
    const QAccessible::Role text = QAccessible::StaticText;
    const QAccessible::Role edit = QAccessible::EditableText;
    // In tree order; for the text fields the placeholder is given as help text, and the width
    // field's suggestion hint as its description.
    const std::vector<Row> expected = {
        {QAccessible::Button, "Back to quick access", "", "", ""},
        {text, "Manual reference", "", "", ""},
        {text, "Reference display", "", "", ""},
        {edit, "Reference display width in pixels", "19", "Suggested 1920. Press Tab to accept.",
         "Width px"},
        {edit, "Reference display height in pixels", "", "", "Height px"},
        {edit, "Reference display diagonal in inches", "27", "", "Diagonal in"},
        {QAccessible::ComboBox, "Reference display physical aspect ratio", "16:9", "", ""},
        {QAccessible::ComboBox, "Reference display orientation", "Landscape", "", ""},
        {QAccessible::ComboBox, "Virtual display sizing strategy", "Physical", "", ""},
        {text, QString::fromUtf8("2560 × 1440"), "", "", ""},
        {text, "Choose a supported aspect ratio", "", "", ""},
        {QAccessible::Button, "Save planned virtual display geometry", "", "", ""},
    };
    // Every accessible element below the page, in tree order.
    std::vector<QAccessibleInterface*> found;
    // Depth-first, each node before its children, which is the order of the expected rows; a
    // std::function lets the lambda call itself.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (child != nullptr) {
                found.push_back(child);
                walk(child);
            }
        }
    };
    // The walk starts from the window, so elements outside the page would be counted too.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(quick_);
    QVERIFY(window != nullptr);
    walk(window);
    // The names, joined into the message if a role differs.
    QStringList seen;
    for (QAccessibleInterface* node : found) {
        seen.append(node->text(QAccessible::Name));
    }
    // Equal counts mean no element is exposed beyond those listed.
    QCOMPARE(int(found.size()), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        QAccessibleInterface* node = found[i];
        const Row& row = expected[i];
        QVERIFY2(node->role() == row.role, qPrintable(seen.join(" / ")));
        QCOMPARE(node->text(QAccessible::Name), row.label);
        // Values are checked only where an element has one: text fields and lists.
        if (row.role == edit || row.role == QAccessible::ComboBox) {
            QCOMPARE(node->text(QAccessible::Value), row.value);
        }
        QCOMPARE(node->text(QAccessible::Description), row.description);
        if (row.role == edit) {
            QCOMPARE(node->text(QAccessible::Help), row.placeholder);
            QVERIFY(node->state().editable);
            QVERIFY(!node->state().readOnly);
            QVERIFY(!node->state().disabled);
            QVERIFY(node->state().focusable);
        }
        if (row.role == QAccessible::ComboBox) {
            QVERIFY(node->state().expandable);
            QVERIFY(!node->state().expanded);
        }
        if (row.role == QAccessible::Button) {
            QVERIFY(!node->state().checkable);
            QVERIFY(!node->state().checked);
        }
        QVERIFY(node->parent() != nullptr);
    }
    // Labels follow the texts at once.
    window_->set_plan_size_text("3840 × 2160");
    QCOMPARE(found[9]->text(QAccessible::Name), "3840 × 2160");
    window_->set_plan_message("");
    // With the message cleared, the detail text shows the scale text again.
    QCOMPARE(found[10]->text(QAccessible::Name), "All values use pixels or millimetres");
    window_->set_width_suggestion("");
    QCOMPARE(found[3]->text(QAccessible::Description), QString());
    QVERIFY(log_.empty());
}

// Three cases per field: a new text, the same text and an empty one, each expected to give exactly
// one edit.
void PlannerPageTest::accessible_set_value_is_one_edit_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    for (const char* field : {"width_field", "height_field", "diagonal_field"}) {
        QTest::addRow("%s: new text", field) << field << "19"
                                             << "2.75e1";
        QTest::addRow("%s: the same text", field) << field << "19"
                                                  << "19";
        QTest::addRow("%s: empty", field) << field << "19"
                                          << "";
    }
}

// Writes a field's value through its accessible interface and checks that this is a single edit.
void PlannerPageTest::accessible_set_value_is_one_edit() {
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const int slot = field == "width_field" ? 0 : field == "height_field" ? 1 : 2;
    const auto write = [&](const QString& text) {
        if (slot == 0) {
            window_->set_width_text(text);
        } else if (slot == 1) {
            window_->set_height_text(text);
        } else {
            window_->set_diagonal_text(text);
        }
    };
    // Written through the controller, which raises nothing, so the log holds only what the
    // accessible write raises.
    write(before);
    QQuickItem* inner = input(field.toLatin1().constData());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(inner);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    // Text fields offer no other action.
    QVERIFY(accessible->actionInterface() == nullptr ||
            accessible->actionInterface()->actionNames().isEmpty());
    // The whole value arrives as one edit, where typing gives one per character; even an unchanged
    // text raises it once.
    accessible->setText(QAccessible::Value, after);
    QCOMPARE(inner->property("text").toString(), after);
    QCOMPARE(accessible->text(QAccessible::Value), after);
    QCOMPARE(log_, std::vector<std::string>{"plan_input_edited"});
    // The root held the new value when the callback ran.
    QCOMPARE(seen_at_edit_.at(0).split('|')[slot], after);
    // Other texts are not values.
    accessible->setText(QAccessible::Name, "renamed");
    QCOMPARE(int(log_.size()), 1);
    // Still linked.
    write("4096");
    QCOMPARE(inner->property("text").toString(), "4096");
}

// Buttons answer the press action; lists offer only show-menu, which opens their popup.
void PlannerPageTest::accessible_actions_of_buttons_and_lists() {
    QVERIFY(show());
    // Save acts only when the plan is savable and the configuration is not blocked.
    window_->set_plan_savable(true);
    for (const char* button : {"back_button", "save_plan_button"}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item(button));
        QVERIFY(accessible != nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // The two presses raise their callbacks in the order pressed.
    QCOMPARE(log_, (std::vector<std::string>{"back_requested", "save_plan_requested"}));
    window_->set_config_blocked(true);
    QAccessible::queryAccessibleInterface(item("save_plan_button"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Pressing a disabled save button raises nothing.
    QCOMPARE(int(log_.size()), 2);
    for (const char* list : {"aspect_ratio_list", "orientation_list", "planner_strategy_list"}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item(list));
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::showMenuAction()});
        // Press is not among the list's actions and opens nothing; show-menu opens the popup and
        // marks the list expanded.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY2(popup_of(list) == nullptr, list);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY2(popup_of(list) != nullptr, list);
        QVERIFY(accessible->state().expanded);
        QTest::keyClick(quick_, Qt::Key_Escape);
        QVERIFY2(popup_of(list) == nullptr, list);
    }
    // No list action raised a callback.
    QCOMPARE(int(log_.size()), 2);
}

// Six rows from the list's top at 160 fit neither above nor below: the popup opens below, where
// there is more room, as tall as that room, and scrolls; the field it changes stays in sight.
void PlannerPageTest::aspect_ratio_popup_leaves_its_field_uncovered() {
    QVERIFY(show());
    // The list's top is at 160 and its bottom at 208, leaving 160 px above and 280 px below; six
    // rows of 48 need 288.
    QCOMPARE(rect_of("aspect_ratio_list").top(), 160.0);
    click("aspect_ratio_list");
    QQuickItem* rows = test::open_popup_rows(item("aspect_ratio_list"));
    QVERIFY(rows != nullptr);
    // The rows with 4 px added above and below span 212 to 488: from 4 px under the list's bottom
    // down to the window's bottom edge.
    QCOMPARE(rect_of(rows).adjusted(0, -4, 0, 4), QRectF(250, 212, 94, 276));
    // The rows scroll, since six of them do not fit.
    QVERIFY(rows->property("interactive").toBool());
    test::check_popup_beside_its_list(quick_, item("aspect_ratio_list"), 6);
    // The root ends on index 5, the last of the six rows.
    QCOMPARE(window_->get_aspect_ratio_index(), 5);
}

void PlannerPageTest::list_popups_never_cover_their_lists_data() {
    // One data row per combination of these lists and the helper's row counts.
    test::add_popup_table({"aspect_ratio_list", "orientation_list"});
}

// The planner's option lists are fixed; other row counts are given to the lists here, to show
// the placement from both rows of lists on the page.
void PlannerPageTest::list_popups_never_cover_their_lists() {
    // Gives a list the table's row count and checks that its opened popup sits beside it.
    QFETCH(QString, list);
    QFETCH(int, rows);
    QVERIFY(show());
    const QByteArray name = list.toLatin1();
    // setProperty returns true only when the list has a model property to set.
    QVERIFY(item(name.constData())
                ->setProperty("model", test::numbered(QStringLiteral("Option"), rows)));
    click(name.constData());
    test::check_popup_beside_its_list(quick_, item(name.constData()), rows);
}

// Every switch builds a fresh page and drops the other one: 200 round trips leave exactly as
// many QObjects alive as before.
void PlannerPageTest::round_trips_leave_no_objects_behind() {
    // Without the hooks the count would stay at 0 and the test would pass without measuring
    // anything.
    QVERIFY(LiveObjectCounter::available());
    QVERIFY(show());
    // Each trip drops the planner, then builds it again, and runs the deferred deletions after
    // each step so the dropped page is gone within the trip.
    const auto round_trip = [this] {
        window_->set_planner_open(false);
        flush_deletions();
        window_->set_planner_open(true);
        flush_deletions();
    };
    // Counted from here; the first trips fill the engine's caches (types, compiled files,
    // fonts) and let go of what was made before.
    LiveObjectCounter counter;
    for (int i = 0; i < 3; ++i) {
        round_trip();
    }
    // Objects the scripts own go with the next garbage collection.
    QQmlEngine* engine = qmlEngine(page());
    QVERIFY(engine != nullptr);
    // Collects garbage and runs the deletions that follow from it before reading the count, so
    // both readings are taken in the same settled state.
    const auto live = [engine] {
        engine->collectGarbage();
        flush_deletions();
        return LiveObjectCounter::live();
    };
    const long before = live();
    for (int i = 0; i < 200; ++i) {
        round_trip();
    }
    // An exact match: a single object leaked per trip would show as 200 more.
    QCOMPARE(live(), before);
    QVERIFY(page() != nullptr);
    // The last trip ended with the planner open, and no trip raised a callback.
    QVERIFY(log_.empty());
}

// Pictures of the page for people to look at; not compared with anything.
void PlannerPageTest::saves_screenshots_of_the_main_states() {
    QVERIFY(show());
    // The output folder comes from a macro that supplies a string literal, joined to the subfolder
    // when compiled.
    const QString folder = QStringLiteral(ZARN_TEST_OUTPUT_DIR "/planner-page-screenshots");
    // mkpath also succeeds when the folder already exists.
    QVERIFY(QDir().mkpath(folder));
    // Writes planner-page-<state>-<scheme>.png, replacing the file of an earlier run.
    const auto save = [&](const char* state, int scheme) {
        const QString file =
            QStringLiteral("%1/planner-page-%2-%3.png")
                .arg(folder, QString::fromLatin1(state), scheme == dark ? "dark" : "light");
        QVERIFY2(quick_->grabWindow().save(file), qPrintable(file));
    };
    // For each scheme, five states in order: empty, completion, valid plan, error and the aspect
    // ratio popup; each state starts from the values the previous one left.
    for (const int scheme : {light, dark}) {
        set_scheme(scheme);
        QTest::qWait(200);  // the lists' colour animations end
        window_->set_width_text("");
        window_->set_height_text("");
        window_->set_diagonal_text("");
        window_->set_width_suggestion("");
        window_->set_width_completion("");
        window_->set_plan_size_text("Enter display measurements");
        window_->set_plan_scale_text("All values use pixels or millimetres");
        window_->set_plan_message("");
        window_->set_plan_savable(false);
        // Clicking the title takes the focus away from the fields, so no ghost or text cursor is
        // shown.
        click("planner_title");
        save("empty", scheme);

        window_->set_width_text("19");
        window_->set_width_suggestion("1920");
        window_->set_width_completion("20");
        // With the focus in the width field the ghost is shown.
        click("width_field");
        QTest::keyClick(quick_, Qt::Key_End);
        save("completion", scheme);

        window_->set_width_text("2560");
        window_->set_height_text("1440");
        window_->set_diagonal_text("27");
        window_->set_width_suggestion("");
        window_->set_width_completion("");
        window_->set_plan_size_text(QString::fromUtf8("3840 × 2160 virtual display"));
        window_->set_plan_scale_text(QString::fromUtf8("Scale 1.50 × on the target display"));
        window_->set_plan_savable(true);
        click("planner_title");
        save("valid-plan", scheme);

        // The error state keeps the width and height of the valid plan and writes a diagonal of
        // zero.
        window_->set_diagonal_text("0");
        window_->set_plan_size_text("No plan");
        window_->set_plan_message("Reference diagonal must be a positive number of inches");
        window_->set_plan_savable(false);
        save("error", scheme);

        click("aspect_ratio_list");
        QVERIFY(popup_of("aspect_ratio_list") != nullptr);
        save("aspect-ratio-popup", scheme);
        // The popup is closed again, so the next scheme starts without one.
        QTest::keyClick(quick_, Qt::Key_Escape);
        QVERIFY(popup_of("aspect_ratio_list") == nullptr);
    }
}

}  // namespace zarn

// Builds the test program's entry point around PlannerPageTest.
ZARN_QUICK_ACCESS_TEST_MAIN(zarn::PlannerPageTest)

#include "planner_page_test.moc"
