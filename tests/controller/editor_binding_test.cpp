// The geometry editor and the display lists on the real Quick Access window (offscreen), with an
// in-memory configuration file system. Callbacks are raised as the pages raise them.
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <cctype>
#include <memory>
#include <thread>
#include <vector>

#include "config/config_json.hpp"
#include "controller_test_support.hpp"
#include "fakes/config_file_system_fake.hpp"
#include "quick-access/quick_access_window.hpp"
#include "ui/editor_binding.hpp"
#include "ui/quick_access_test_main.hpp"
#include "ui/window_binding.hpp"

using zarn::AppConfig;
using zarn::DisplayMetadata;
using zarn::DisplayRow;
using zarn::EditorMemory;
using zarn::QuickAccessWindow;
using zarn::ReferenceSource;
using zarn::test::row;

namespace {

namespace fs = std::filesystem;

// The folder the fake file system treats as LOCALAPPDATA (set in init); the configuration file
// sits in its ZARN subfolder.
fs::path root_folder() {
    return fs::path("/data");
}
fs::path config_file() {
    return root_folder() / "ZARN" / "config-v1.json";
}

// Calls a callback by name on the root window adapter, as the pages do; if no such invokable
// exists QVERIFY records a failure and returns from this helper only.
void raise(QuickAccessWindow& window, const char* callback) {
    QVERIFY(QMetaObject::invokeMethod(window.root_window_adapter(), callback));
}

// Reference 3840 x 2160 and target 2560 x 1440 share a 597.7 mm width, so under rounded_scale the
// ratio 1.5 survives and the plan is the 3840 x 2160 startup_fill expects.
AppConfig sized_config(ReferenceSource reference) {
    AppConfig config;
    config.target_id = "b";
    config.reference_source = std::move(reference);
    zarn::SizingRequest sizing;
    sizing.reference = {
        {3840, 2160}, zarn::DimensionsMm{597.7, 336.2}, std::nullopt, zarn::Rotation::deg0};
    sizing.target = {
        {2560, 1440}, zarn::DimensionsMm{597.7, 336.2}, std::nullopt, zarn::Rotation::deg0};
    sizing.strategy = zarn::SizingStrategy::rounded_scale;
    config.sizing = sizing;
    return config;
}

// Decodes as UTF-8 so the multiplication sign and middle dot escapes compare equal to the window's
// text.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// A laptop's 15.6" 3840 × 2160 panel, a 27" 2560 × 1440 monitor (also listed in other letter
// case), a 24" 1920 × 1080 side display and a 34" 3440 × 1440 wide display, by name; a name in
// capitals is that display listed with its id in other letter case.
DisplayRow named_display(const QString& name) {
    // A name with any capital letter is the lower-case display with every ASCII letter of its id
    // flipped, so finding it needs a case-insensitive match.
    DisplayRow shown;
    if (name != name.toLower()) {
        shown = named_display(name.toLower());
        for (char& c : shown.id) {
            c = static_cast<char>(std::isupper(static_cast<unsigned char>(c))
                                      ? std::tolower(static_cast<unsigned char>(c))
                                      : std::toupper(static_cast<unsigned char>(c)));
        }
    } else if (name == "wide") {
        shown = row("\\\\?\\DISPLAY#WIDE3440#7&1a2b3c4d&0&UID4357", "Wide", 3440, 1440);
        shown.physical_width_mm = 797.0;
        shown.physical_height_mm = 334.0;
    } else if (name == "panel") {
        shown = row("\\\\?\\DISPLAY#LPN156A#4&1f3a2b7c&0&UID8388688", "Panel", 3840, 2160);
        shown.physical_width_mm = 345.0;
        shown.physical_height_mm = 194.0;
    } else if (name == "side") {
        shown = row("\\\\?\\DISPLAY#SIDE#1", "Side", 1920, 1080);
        shown.physical_width_mm = 527.0;
        shown.physical_height_mm = 296.0;
    } else {
        // Every other name, "monitor in other case" included, is the 27-inch monitor; only the
        // exact name "monitor" gets the first id, the others an id that differs from it only in
        // ASCII letter case.
        shown = row(name == "monitor" ? "\\\\?\\DISPLAY#MON2701#5&2c9d1e0a&0&UID4353"
                                      : "\\\\?\\display#mon2701#5&2C9D1E0A&0&uid4353",
                    "Monitor", 2560, 1440);
        shown.physical_width_mm = 597.0;
        shown.physical_height_mm = 336.0;
    }
    return shown;
}

std::vector<DisplayRow> named_displays(const QStringList& names) {
    std::vector<DisplayRow> rows;
    for (const QString& name : names) {
        rows.push_back(named_display(name));
    }
    return rows;
}

// The geometry of a listed display as a sizing holds it.
zarn::DisplayGeometry geometry_of(const DisplayRow& shown) {
    // Dereferences both physical sides, so only rows that have them may be passed; every named
    // display sets them.
    return {{shown.native_width, shown.native_height},
            zarn::DimensionsMm{*shown.physical_width_mm, *shown.physical_height_mm},
            std::nullopt,
            zarn::Rotation::deg0};
}

}  // namespace

// Drives the real window with handlers wired to the fake file system and a counting calculation;
// each slot starts from the fresh state init builds.
class EditorBindingTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<QuickAccessWindow> window_;
    std::shared_ptr<DisplayMetadata> metadata_;
    std::shared_ptr<EditorMemory> memory_;
    std::unique_ptr<zarn::fakes::FakeConfigFileSystem> files_;
    // Every calculation made through counting_calculation, including those the installed handlers
    // make.
    int calculations_ = 0;
    int failing_call_ = 0;  // the calculation that fails (1-based), 0 for none
    // Calls of the callback handed over in EditorServices; the planner's opening and a successful
    // save each add one in the counts below.
    int replacements_ = 0;
    // Two displays, so with a as target the reference list holds b, then Manual.
    std::vector<DisplayRow> rows_{row("a", "Left"), row("b", "Right")};

    zarn::SizingCalculation counting_calculation() {
        return [this](const zarn::SizingRequest& request)
                   -> std::expected<zarn::SizingPlan, zarn::GeometryError> {
            // Incremented before the comparison, so calls are numbered from 1 and a failing_call_
            // of 0 never matches.
            if (++calculations_ == failing_call_) {
                return std::unexpected(zarn::GeometryError{"something moved"});
            }
            return zarn::calculate_sizing_plan(request);
        };
    }

    zarn::EditorServices services() {
        // The fake is handed over as a raw pointer and must outlive the handlers that use it.
        return {metadata_, memory_, [this] { ++replacements_; }, files_.get(),
                counting_calculation()};
    }

    void write_config(const AppConfig& config) {
        // Creates the ZARN folder so the file sits in its usual place, then stores the pretty JSON
        // with a trailing newline.
        files_->folders.insert(root_folder() / "ZARN");
        files_->files[config_file()] = zarn::config_to_pretty_json(config) + "\n";
    }

    AppConfig saved_config() {
        // Reads back through the same fake; a file that fails to load comes back as a default
        // AppConfig.
        auto loaded = zarn::load_config(*files_, config_file());
        return loaded ? loaded->config : AppConfig{};
    }

    QObject* page(const char* slot) {
        // Finds the child with that object name and returns its item property, or null when the
        // child or its item is missing.
        auto* loader = window_->root_window_adapter()->findChild<QObject*>(QLatin1String(slot));
        return loader != nullptr ? loader->property("item").value<QObject*>() : nullptr;
    }

    // Target a, manual reference, planner open with a valid 5120 × 2880 reference.
    void open_manual_plan() {
        window_->set_reference_index(1);  // candidates: b, then Manual
        raise(*window_, "reference_display_changed");
        QVERIFY(window_->get_reference_is_manual());
        QVERIFY(window_->get_geometry_ready());
        // Opening the planner counts as the first replacement, which save_success and
        // save_failures rely on.
        raise(*window_, "configure_reference_requested");
        QVERIFY(window_->get_planner_open());
        window_->set_width_text(QStringLiteral("5120"));
        window_->set_height_text(QStringLiteral("2880"));
        window_->set_diagonal_text(QStringLiteral("27"));
        // Against target a, 3840 x 2160 over 597.7 mm, this plans 5120 x 2880, a scale of 5120 /
        // 3840, about 1.33.
        raise(*window_, "plan_input_edited");
    }

private slots:
    void init() {
        // The test object is reused between slots, so window, metadata, memory, fake file system
        // and counters are all rebuilt; only the root folder exists and LOCALAPPDATA points at it.
        auto created = zarn::new_quick_access_window();
        QVERIFY(created.has_value());
        window_ = *created;
        metadata_ = std::make_shared<DisplayMetadata>();
        memory_ = std::make_shared<EditorMemory>();
        files_ = std::make_unique<zarn::fakes::FakeConfigFileSystem>();
        files_->folders.insert(root_folder());
        files_->environment["LOCALAPPDATA"] = root_folder().native();
        calculations_ = 0;
        failing_call_ = 0;
        replacements_ = 0;
    }

    void cleanup() {
        // Drops the window, then delivers pending deferred deletions so objects released with
        // deleteLater are gone before the next slot.
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void startup_fill_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("no file") << 0;
        QTest::newRow("rejected file") << 1;
        QTest::newRow("LOCALAPPDATA missing") << 2;
        QTest::newRow("saved display reference") << 3;
        QTest::newRow("saved sizing whose plan fails") << 4;
    }
    void startup_fill() {
        QFETCH(int, kind);
        // Version 7 is refused, so the load reports a warning and leaves the file alone.
        if (kind == 1) {
            files_->folders.insert(root_folder() / "ZARN");
            files_->files[config_file()] = "{\"version\": 7}";
        } else if (kind == 2) {
            // Without LOCALAPPDATA there is no configuration path at all.
            files_->environment.clear();
        } else if (kind == 3) {
            write_config(sized_config(ReferenceSource::display("a")));
        } else if (kind == 4) {
            write_config(sized_config(ReferenceSource::display("a")));
            // Only the first calculation, the one the start-up fill makes, fails.
            failing_call_ = 1;
        }
        // The returned memory holds what the file saved: target, reference and sizing.
        const EditorMemory selection =
            zarn::fill_editor_from_config(*window_, *files_, counting_calculation());
        // A rejected file and a missing path block saving; a missing file does not.
        const bool blocked = kind == 1 || kind == 2;
        QCOMPARE(window_->get_config_blocked(), blocked);
        QCOMPARE(window_->get_plan_can_save(), kind == 3);
        QCOMPARE(window_->get_status_text(), kind == 3
                                                 ? q("Planned 3840 \u00D7 2160 \u00B7 Preview only")
                                                 : q(zarn::kIdleStatusText));
        // Without a usable configuration the memory stays empty and the planner shows its
        // placeholder.
        if (kind <= 2) {
            QVERIFY(selection == EditorMemory{});
            QCOMPARE(window_->get_plan_size_text(), q("Enter display measurements"));
            QCOMPARE(window_->get_has_saved_geometry(), false);
        }
        if (kind == 0) {
            QCOMPARE(window_->get_plan_message(), QString());
        } else if (kind == 1) {
            QVERIFY(window_->get_plan_message().contains(q(" and was left unchanged")));
        } else if (kind == 2) {
            QCOMPARE(window_->get_plan_message(), q("LOCALAPPDATA is not available"));
        } else {
            // Kinds 3 and 4 both fill the planner from the saved reference: its 597.7 x 336.2 mm
            // sides give a diagonal of about 685.8 mm, shown as 27.0, and the saved rounded_scale
            // appears as strategy index 1.
            QCOMPARE(selection.saved_target_id, std::optional<std::string>("b"));
            QCOMPARE(selection.saved_reference, std::optional(ReferenceSource::display("a")));
            QVERIFY(selection.saved_sizing.has_value());
            QCOMPARE(window_->get_width_text(), q("3840"));
            QCOMPARE(window_->get_height_text(), q("2160"));
            QCOMPARE(window_->get_diagonal_text(), q("27.0"));
            QCOMPARE(window_->get_aspect_ratio_index(), 0);
            QCOMPARE(window_->get_sizing_strategy_index(), 1);
        }
        if (kind == 3) {
            QCOMPARE(window_->get_has_saved_geometry(), true);
            QCOMPARE(window_->get_virtual_size_text(), q("3840 \u00D7 2160"));
            QCOMPARE(window_->get_virtual_refresh_text(), q("Planned \u00B7 240 Hz"));
            QCOMPARE(window_->get_plan_message(), QString());
        } else if (kind == 4) {
            // A failed calculation publishes no geometry: the refresh is labelled Driver rather
            // than Planned, and the calculation's own message is shown.
            QCOMPARE(window_->get_has_saved_geometry(), false);
            QCOMPARE(window_->get_virtual_size_text(), q("3840 \u00D7 2160"));
            QCOMPARE(window_->get_virtual_refresh_text(), q("Driver \u00B7 240 Hz"));
            QCOMPARE(window_->get_plan_message(), q("something moved"));
        }
    }

    void save_success() {
        // A different saved target shows that the save overwrites the file.
        AppConfig before;
        before.target_id = "old";
        write_config(before);
        zarn::install_editor_handlers(window_, services());
        // Rows a and b with nothing saved, so a becomes the target.
        QVERIFY(zarn::apply_displays(*window_, *metadata_, rows_, *memory_));
        open_manual_plan();
        QCOMPARE(replacements_, 1);
        QCOMPARE(window_->get_plan_size_text(), q("5120 \u00D7 2880"));
        QCOMPARE(window_->get_plan_scale_text(), q("Scale 1.33\u00D7 \u00D7 1.33\u00D7"));
        QVERIFY(window_->get_plan_can_save());
        QCOMPARE(window_->get_has_saved_geometry(), false);  // an edit publishes nothing

        // A successful save writes version 1 with target a, a Manual reference and the plan's
        // sizing, closes the planner, publishes the geometry and returns to the main page.
        raise(*window_, "save_plan_requested");
        const AppConfig config = saved_config();
        QCOMPARE(config.version, 1u);
        QCOMPARE(config.target_id, std::optional<std::string>("a"));
        QCOMPARE(config.reference_source, std::optional(ReferenceSource::manual()));
        QVERIFY(config.sizing.has_value());
        QCOMPARE(config.sizing->alignment, 2u);
        // 240000 millihertz is the 240 Hz the refresh text shows.
        QCOMPARE(config.sizing->preferred_refresh_millihz, std::optional<std::uint32_t>(240000));
        QCOMPARE(window_->get_planner_open(), false);
        QCOMPARE(window_->get_has_saved_geometry(), true);
        QCOMPARE(window_->get_virtual_size_text(), q("5120 \u00D7 2880"));
        QCOMPARE(window_->get_virtual_refresh_text(), q("Planned \u00B7 240 Hz"));
        QCOMPARE(window_->get_status_text(), q("Planned 5120 \u00D7 2880 \u00B7 Preview only"));
        QCOMPARE(replacements_, 2);
        QVERIFY(page("main_page_slot") != nullptr);
    }

    void save_failures_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("invalid on the planner") << 0;
        QTest::newRow("invalid on the main page") << 1;
        QTest::newRow("folder cannot be created") << 2;
        QTest::newRow("load warning blocks for the run") << 3;
        QTest::newRow("save_config failure does not block") << 4;
        QTest::newRow("second calculation fails") << 5;
    }
    void save_failures() {
        QFETCH(int, kind);
        zarn::install_editor_handlers(window_, services());
        QVERIFY(zarn::apply_displays(*window_, *metadata_, rows_, *memory_));
        open_manual_plan();
        const QString status_before = window_->get_status_text();
        if (kind == 0 || kind == 1) {
            // A width with a space inside is not a whole number; on the planner the error stays in
            // the plan box, on the main page it goes to the status line.
            window_->set_width_text(QStringLiteral("19 20"));
            if (kind == 1) {
                raise(*window_, "back_requested");
                QCOMPARE(window_->get_planner_open(), false);
                raise(*window_, "calculate_geometry_requested");
                QCOMPARE(window_->get_status_text(), q("Geometry calculation needs attention"));
                QCOMPARE(window_->get_status_detail(),
                         q("Reference width must be a positive whole number"));
            } else {
                raise(*window_, "save_plan_requested");
                QCOMPARE(window_->get_status_text(), status_before);
                QCOMPARE(window_->get_status_detail(), QString());
                QCOMPARE(window_->get_plan_message(),
                         q("Reference width must be a positive whole number"));
                QCOMPARE(window_->get_plan_size_text(), q("Check the values"));
            }
            // Invalid input never reaches the file system.
            QVERIFY(files_->log.empty());
            return;
        }
        if (kind == 2) {
            // No ZARN folder exists yet, so the save must create it and fails there; the planner
            // stays open and saving stays offered.
            files_->create_directory_failure =
                zarn::fakes::FakeConfigFileSystem::error(zarn::FileError::Kind::other, "denied");
            raise(*window_, "save_plan_requested");
            QVERIFY(window_->get_planner_open());
            QVERIFY(window_->get_plan_message().startsWith(q("could not create ")));
            QVERIFY(window_->get_plan_savable());
            QVERIFY(window_->get_plan_can_save());
            QCOMPARE(window_->get_config_blocked(), false);
        } else if (kind == 3) {
            files_->folders.insert(root_folder() / "ZARN");
            // Valid JSON that is not a configuration makes the save stop with a load warning and
            // leave the file as it was.
            files_->files[config_file()] = "[1, 2]";
            raise(*window_, "save_plan_requested");
            QVERIFY(window_->get_plan_message().contains(q(" and was left unchanged")));
            QCOMPARE(window_->get_config_blocked(), true);
            QCOMPARE(window_->get_plan_can_save(), false);
            QCOMPARE(files_->files[config_file()], std::string("[1, 2]"));
            // Repairing the file does not lift the block, so the next save leaves the repaired
            // file untouched.
            write_config(AppConfig{});  // repaired: still blocked for this run
            raise(*window_, "plan_input_edited");
            QCOMPARE(window_->get_plan_message(), QString());
            QCOMPARE(window_->get_plan_can_save(), false);
            raise(*window_, "save_plan_requested");
            QCOMPARE(saved_config(), AppConfig{});
            QVERIFY(window_->get_planner_open());
        } else if (kind == 4) {
            // The folder and a valid file exist, so the save reaches the replace step, which fails
            // without blocking later saves.
            files_->replace_failure =
                zarn::fakes::FakeConfigFileSystem::error(zarn::FileError::Kind::other, "busy");
            write_config(AppConfig{});
            raise(*window_, "save_plan_requested");
            QVERIFY(window_->get_plan_message().startsWith(q("could not atomically replace ")));
            QCOMPARE(window_->get_config_blocked(), false);
            QVERIFY(window_->get_plan_can_save());
            QVERIFY(window_->get_planner_open());
        } else if (kind == 5) {
            failing_call_ = calculations_ + 2;  // the refresh passes, the one after saving fails
            raise(*window_, "save_plan_requested");
            QCOMPARE(window_->get_plan_message(),
                     q("validated geometry request became invalid: something moved"));
            QVERIFY(window_->get_planner_open());
            QCOMPARE(window_->get_has_saved_geometry(), false);
            QCOMPARE(window_->get_virtual_size_text(), q("3840 \u00D7 2160"));
            // The file was already written when the second calculation failed; only publishing was
            // skipped.
            QVERIFY(saved_config().sizing.has_value());
        }
        QCOMPARE(replacements_, 1);  // only the planner's opening
        // No failure touches the status line.
        QCOMPARE(window_->get_status_text(), status_before);
    }

    void handlers_write_their_properties() {
        zarn::install_editor_handlers(window_, services());
        std::vector<DisplayRow> rows{row("a", "A"), row("b", "B"), row("c", "C")};
        // Three rows with a as target, so the references are b and c.
        QVERIFY(zarn::apply_displays(*window_, *metadata_, rows, *memory_));
        QCOMPARE(window_->get_reference_ids(), (QStringList{"b", "c"}));
        QCOMPARE(window_->get_reference_index(), 0);
        QVERIFY(window_->get_geometry_ready());

        // Target changes to the reference: the list is rebuilt without it.
        window_->set_selected_display_index(1);
        // Selecting b rebuilds the list as a and c, with Manual following the ids in the names.
        raise(*window_, "target_display_changed");
        QCOMPARE(window_->get_reference_ids(), (QStringList{"a", "c"}));
        QCOMPARE(window_->get_reference_names(), (QStringList{"A", "C", "Manual"}));
        QCOMPARE(window_->get_reference_index(), 0);

        // Completion only on edits.
        window_->set_width_text(QStringLiteral("19"));
        window_->set_height_text(QStringLiteral("72"));
        raise(*window_, "reference_display_changed");
        QCOMPARE(window_->get_width_suggestion(), QString());
        // The edit suggests a value that starts with the typed text and exposes the untyped rest
        // as completion: 19 gives 1920 with 20 left, 72 gives 720 with 0 left.
        raise(*window_, "plan_input_edited");
        QCOMPARE(window_->get_width_suggestion(), q("1920"));
        QCOMPARE(window_->get_width_completion(), q("20"));
        QCOMPARE(window_->get_height_suggestion(), q("720"));
        QCOMPARE(window_->get_height_completion(), q("0"));
        // A display reference plans at once.
        QCOMPARE(window_->get_plan_size_text(), q("3840 \u00D7 2160"));
        // Calculations so far, to show that the main page's strategy change adds none.
        const int after_edit = calculations_;

        // Strategy: nothing on the main page; on the planner twice (its list raises both).
        window_->set_sizing_strategy_index(2);
        raise(*window_, "sizing_strategy_changed");
        QCOMPARE(calculations_, after_edit);
        window_->set_reference_index(2);  // Manual
        raise(*window_, "reference_display_changed");
        raise(*window_, "configure_reference_requested");
        window_->set_width_text(QStringLiteral("5120"));
        window_->set_height_text(QStringLiteral("2880"));
        window_->set_diagonal_text(QStringLiteral("27"));
        raise(*window_, "plan_input_edited");
        // With the manual inputs entered, a strategy change on the planner calculates once for
        // itself and once for the edit its list also raises.
        const int before_strategy = calculations_;
        window_->set_sizing_strategy_index(1);
        raise(*window_, "sizing_strategy_changed");
        raise(*window_, "plan_input_edited");
        QCOMPARE(calculations_, before_strategy + 2);

        raise(*window_, "back_requested");
        QCOMPARE(window_->get_planner_open(), false);
        // Two replacements by the time the planner closes, and still nothing published.
        QCOMPARE(replacements_, 2);
        QCOMPARE(window_->get_has_saved_geometry(), false);
    }

    // An edit that leaves the plan box as it was writes nothing: no property passes through an
    // intermediate value (the message is not cleared and set again).
    void repeated_edit_changes_nothing() {
        zarn::install_editor_handlers(window_, services());
        QVERIFY(zarn::apply_displays(*window_, *metadata_, rows_, *memory_));
        open_manual_plan();
        window_->set_width_text(QStringLiteral("19x"));
        raise(*window_, "plan_input_edited");
        QCOMPARE(window_->get_plan_message(), q("Reference width must be a positive whole number"));
        QQuickWindow* root = window_->root_window_adapter();
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char* name :
             {"plan_message", "plan_size_text", "plan_scale_text", "plan_savable",
              "width_suggestion", "width_completion", "status_text", "reference_index"}) {
            // The "2" prefix is the code Qt's SIGNAL macro adds, letting QSignalSpy take a signal
            // by its text.
            const QByteArray signal = QByteArray("2") + name + "Changed()";
            spies.push_back(std::make_unique<QSignalSpy>(root, signal.constData()));
            QVERIFY(spies.back()->isValid());
        }
        // The same invalid input again: none of the spied properties may change.
        raise(*window_, "plan_input_edited");
        for (const auto& spy : spies) {
            QCOMPARE(spy->count(), 0);
        }
        // Fixing the width clears the message in a single change.
        window_->set_width_text(QStringLiteral("5120"));
        raise(*window_, "plan_input_edited");
        QCOMPARE(spies[0]->count(), 1);  // the message went once, straight to empty
        QCOMPARE(window_->get_plan_message(), QString());
    }

    void handlers_do_nothing_off_thread_or_without_window() {
        // Made but not installed, so the handlers can be called directly from any thread.
        const zarn::EditorHandlers handlers = zarn::make_editor_handlers(window_, services());
        QVERIFY(zarn::apply_displays(*window_, *metadata_, rows_, *memory_));
        window_->set_width_text(QStringLiteral("19"));
        // Called off the GUI thread the handlers change nothing: no suggestion, no planner, no
        // replacement.
        std::thread other([&handlers] {
            handlers.plan_input_edited();
            handlers.configure_reference_requested();
            handlers.back_requested();
        });
        other.join();
        QCOMPARE(window_->get_width_suggestion(), QString());
        QCOMPARE(window_->get_planner_open(), false);
        QCOMPARE(replacements_, 0);

        // With the window gone the handlers return without calculating and leave the metadata
        // unlocked.
        window_.reset();
        handlers.plan_input_edited();
        handlers.save_plan_requested();
        handlers.back_requested();
        QCOMPARE(calculations_, 0);
        QCOMPARE(replacements_, 0);
        QVERIFY(metadata_->try_lock().has_value());
    }

    void same_rows_twice_change_nothing() {
        zarn::install_editor_handlers(window_, services());
        std::vector<DisplayRow> rows{row("a", "A"), row("b", "B"), row("c", "C")};
        QVERIFY(zarn::apply_displays(*window_, *metadata_, rows, *memory_));
        // Target c leaves a and b as references, and index 1 picks b.
        window_->set_selected_display_index(2);
        raise(*window_, "target_display_changed");
        window_->set_reference_index(1);
        raise(*window_, "reference_display_changed");

        QQuickWindow* root = window_->root_window_adapter();
        // The popup's items exist only once the window is shown and exposed.
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        auto* list = root->findChild<QQuickItem*>(QStringLiteral("target_display_list"));
        QVERIFY(list != nullptr);
        QVERIFY(QMetaObject::invokeMethod(list, "show_popup"));
        auto* popup = list->property("open_popup").value<QObject*>();
        QVERIFY(popup != nullptr);
        auto* content = popup->property("contentItem").value<QQuickItem*>();
        QVERIFY(content != nullptr);
        // A QPointer turns null when its item is destroyed, so any item rebuilt by the second
        // apply shows up as null.
        QList<QPointer<QQuickItem>> before;
        const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                before.append(child);
                collect(child);
            }
        };
        collect(content);
        // Fails if the popup holds too few items for the survival check to mean anything.
        QVERIFY(before.size() > 3);

        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char* name :
             {"display_names", "display_labels", "display_ids", "display_widths", "display_heights",
              "selected_display_index", "reference_names", "reference_labels", "reference_ids",
              "reference_index", "reference_is_manual", "geometry_ready"}) {
            const QByteArray signal = QByteArray("2") + name + "Changed()";
            spies.push_back(std::make_unique<QSignalSpy>(root, signal.constData()));
            QVERIFY(spies.back()->isValid());
        }
        // The same rows again: no list or selection property may change, the popup stays open as
        // the same object and every collected item survives.
        QVERIFY(zarn::apply_displays(*window_, *metadata_, rows, *memory_));
        // Delivers queued events so a deferred change or deletion would be seen.
        QCoreApplication::processEvents();
        for (const auto& spy : spies) {
            QCOMPARE(spy->count(), 0);
        }
        QCOMPARE(window_->get_selected_display_index(), 2);
        QCOMPARE(window_->get_reference_index(), 1);
        QCOMPARE(list->property("open_popup").value<QObject*>(), popup);
        for (const auto& item : before) {
            QVERIFY(!item.isNull());
        }
        auto guard = metadata_->try_lock();
        QVERIFY(guard.has_value());
        QCOMPARE(guard->rows().size(), std::size_t{3});
    }

    // The saved target and the row the window shows: a save writes the row shown, with its own
    // geometry (the same display in other letter case keeps the saved text), and makes it the
    // choice of record; until the user picks a row of the target list (click, arrows, Return or
    // Enter on the highlighted row, also the one already shown), a saved target that is listed
    // again is selected again. Rows are picked on the main page's own list, as a user picks
    // them.
    void saved_target_and_shown_row_data() {
        QTest::addColumn<QStringList>("first");         // the list at start-up
        QTest::addColumn<QString>("action");            // what the user does with it, in order
        QTest::addColumn<QList<QStringList>>("later");  // the lists that come next
        QTest::addColumn<QString>("selected");          // the row selected in the end
        QTest::addColumn<QString>("written");           // the target text of the final save
        // gone lacks the saved monitor; back lists it second.
        const QStringList gone{"panel", "side"};
        const QStringList back{"panel", "monitor", "side"};
        using Lists = QList<QStringList>;
        // clang-format off
        QTest::newRow("saved target missing, then saved")        << gone << "save"   << Lists{back} << "panel" << "panel";
        // With the monitor missing the window shows panel; a save or a pick makes panel the choice
        // of record so it stays when the monitor returns, while with neither the saved monitor is
        // selected again.
        QTest::newRow("saved target back before any save")       << gone << ""       << Lists{back} << "monitor" << "monitor";
        QTest::newRow("saved target missing, nothing back")      << gone << ""       << Lists{gone} << "panel" << "panel";
        QTest::newRow("shown row chosen by a click")             << gone << "click"  << Lists{back} << "panel" << "panel";
        QTest::newRow("chosen by the arrow keys")                << gone << "arrows" << Lists{back} << "panel" << "panel";
        QTest::newRow("shown row chosen by Return in the list")  << gone << "Return" << Lists{back} << "panel" << "panel";
        QTest::newRow("shown row chosen by Enter in the list")   << gone << "Enter"  << Lists{back} << "panel" << "panel";
        QTest::newRow("picked, saved, gone, back")               << back << "click save" << Lists{gone, back} << "monitor" << "monitor";
        // The monitor is listed only under a case-flipped id; it is selected as the saved target,
        // and the save keeps the saved id's text.
        QTest::newRow("saved target in other letter case")       << QStringList{"panel", "monitor in other case"} << "" << Lists{} << "monitor in other case" << "monitor";
        // clang-format on
    }

    void saved_target_and_shown_row() {
        QFETCH(QStringList, first);
        QFETCH(QString, action);
        QFETCH(QList<QStringList>, later);
        QFETCH(QString, selected);
        QFETCH(QString, written);

        // A 27" 2560 × 1440 monitor saved as the target of a manual plan.
        const DisplayRow monitor = named_display("monitor");
        AppConfig before;
        before.target_id = monitor.id;
        before.reference_source = ReferenceSource::manual();
        zarn::SizingRequest sizing;
        // A 685.8 mm 16:9 diagonal with a Manual source, which every save must carry back
        // unchanged.
        sizing.reference = {
            {2560, 1440}, zarn::DiagonalMm{685.8}, zarn::AspectRatio{16, 9}, zarn::Rotation::deg0};
        sizing.target = {
            {2560, 1440}, zarn::DimensionsMm{597.0, 336.0}, std::nullopt, zarn::Rotation::deg0};
        sizing.alignment = 2;
        sizing.preferred_refresh_millihz = 240000;
        before.sizing = sizing;
        write_config(before);
        *memory_ = zarn::fill_editor_from_config(*window_, *files_, counting_calculation());
        // Installed after the fill, with the memory it returned.
        zarn::install_editor_handlers(window_, services());

        QQuickWindow* root = window_->root_window_adapter();
        root->show();
        root->requestActivate();
        // Key clicks need an active window.
        QVERIFY(QTest::qWaitForWindowActive(root));
        auto* list = root->findChild<QQuickItem*>(QStringLiteral("target_display_list"));
        QVERIFY(list != nullptr);
        // Saves from the planner with nothing edited; the planner closing shows the save went
        // through.
        const auto save = [&] {
            raise(*window_, "configure_reference_requested");
            raise(*window_, "save_plan_requested");
            QVERIFY(!window_->get_planner_open());
        };

        QVERIFY(zarn::apply_displays(*window_, *metadata_, named_displays(first), *memory_));
        for (const QString& step : action.split(u' ', Qt::SkipEmptyParts)) {
            if (step == "save") {
                save();
            } else if (step == "click") {
                // The first click, half-way across and 24 px down the list, opens the popup.
                QTest::mouseClick(root, Qt::LeftButton, {},
                                  list->mapToScene(QPointF(list->width() / 2, 24)).toPoint());
                auto* popup = list->property("open_popup").value<QObject*>();
                QVERIFY(popup != nullptr);
                auto* rows = popup->property("contentItem").value<QQuickItem*>();
                const int shown = window_->get_selected_display_index();
                // Rows are taken as 48 px high, so 48 x index + 24 is the middle of the shown row;
                // the click picks the row already selected.
                QTest::mouseClick(root, Qt::LeftButton, {},
                                  rows->mapToScene(QPointF(20, 48 * shown + 24)).toPoint());
                QVERIFY(!list->property("popup_open").toBool());
            } else if (step == "arrows") {
                // Down then Up ends on the same row but still counts as a pick.
                list->forceActiveFocus();
                QTest::keyClick(root, Qt::Key_Down);
                QTest::keyClick(root, Qt::Key_Up);
            } else if (step == "Return" || step == "Enter") {
                // The first key opens the popup and the second picks the highlighted row, which is
                // the one shown.
                const Qt::Key key = step == "Return" ? Qt::Key_Return : Qt::Key_Enter;
                list->forceActiveFocus();
                QTest::keyClick(root, key);
                QVERIFY(list->property("popup_open").toBool());
                QTest::keyClick(root, key);
                QVERIFY(!list->property("popup_open").toBool());
            }
        }
        // Later lists arrive one after another, as refreshes deliver them.
        for (const QStringList& names : later) {
            QVERIFY(zarn::apply_displays(*window_, *metadata_, named_displays(names), *memory_));
        }
        const DisplayRow shown = named_display(selected);
        // The selected row must be the expected display, compared by exact id.
        const int index = window_->get_selected_display_index();
        QVERIFY(index >= 0 && index < window_->get_display_ids().size());
        QCOMPARE(window_->get_display_ids().at(index).toStdString(), shown.id);

        // Saved with nothing edited: the file names the display shown and holds its geometry.
        save();
        const AppConfig after = saved_config();
        // For the case-flipped row the written id is the saved monitor's, not the id shown.
        QCOMPARE(after.target_id, std::optional<std::string>(named_display(written).id));
        QVERIFY(after.sizing.has_value());
        // The target geometry is the shown row's own; the manual reference stays as saved.
        QCOMPARE(after.sizing->target, geometry_of(shown));
        QCOMPARE(after.sizing->reference, sizing.reference);
    }

    // The saved reference comes back with the saved target: while another display stands in
    // as the target, its own row is left out of the reference list and the reference falls
    // back (to Manual with two displays, to another display with three or four); when the
    // saved target is selected again, so is the reference the user picked since the
    // configuration was read or last saved, where it is listed, else the saved reference.
    // Calculate then saves what the window shows.
    void saved_reference_comes_back_with_saved_target_data() {
        QTest::addColumn<QStringList>("steps");  // "list <names>", "reference <name>", "calculate"
        QTest::addColumn<QString>("saved");      // the saved reference
        QTest::addColumn<QString>("reference");  // the reference shown and saved in the end
        // clang-format off
        QTest::newRow("two displays")
            << QStringList{"list panel monitor", "list panel", "list panel monitor"}
            << "panel" << "panel";
        QTest::newRow("three displays")
            << QStringList{"list panel monitor side", "list panel side", "list panel monitor side"}
            << "panel" << "panel";
        // A reference picked while another display stood in as target replaces the saved one when
        // the target returns.
        QTest::newRow("reference picked meanwhile")
            << QStringList{"list panel monitor side", "list panel side", "reference side",
                           "list panel monitor side"}
            << "panel" << "side";
        // A calculate saves the picked reference, which then comes back after its absence.
        QTest::newRow("reference picked and saved, then gone and back")
            << QStringList{"list panel monitor side", "reference side", "calculate",
                           "list side panel", "list side panel monitor"}
            << "panel" << "side";
        // The saved side is never listed; the picked panel leaves the reference list while it
        // stands in as target and returns with the monitor.
        QTest::newRow("two displays, the picked reference stands in as target")
            << QStringList{"list panel monitor", "reference panel", "list panel",
                           "list panel monitor"}
            << "side" << "panel";
        QTest::newRow("three displays, the picked reference stands in as target")
            << QStringList{"list panel monitor side", "reference side", "list side panel",
                           "list side panel monitor"}
            << "panel" << "side";
        QTest::newRow("four displays, the picked reference stands in as target")
            << QStringList{"list panel monitor side wide", "reference wide", "list wide side panel",
                           "list wide side panel monitor"}
            << "panel" << "wide";
        // The picked display comes back under a case-flipped id and is matched and shown under
        // that new id.
        QTest::newRow("picked reference back in other letter case")
            << QStringList{"list panel monitor side", "reference side", "list side panel",
                           "list SIDE panel monitor"}
            << "panel" << "SIDE";
        // A pick of Manual comes back too, with the planner's inputs still showing the saved
        // reference.
        QTest::newRow("Manual picked, a display stands in as target")
            << QStringList{"list panel monitor side", "reference Manual", "list panel side",
                           "list panel monitor side"}
            << "panel" << "Manual";
        // panel, picked after side was saved, wins even though it stood in as target.
        QTest::newRow("picked, saved, another picked that stands in as target")
            << QStringList{"list panel monitor side", "reference side", "calculate",
                           "reference panel", "list panel side", "list panel side monitor"}
            << "panel" << "panel";
        // The picked side is missing when the monitor returns, so the saved panel is used.
        QTest::newRow("picked reference gone when the target comes back")
            << QStringList{"list panel monitor side", "reference side", "list panel",
                           "list panel monitor"}
            << "panel" << "panel";
        // The calculate while side was missing saved panel, which stays when side returns.
        QTest::newRow("picked reference gone, saved, back")
            << QStringList{"list panel monitor side", "reference side", "list panel monitor",
                           "calculate", "list panel monitor side"}
            << "panel" << "panel";
        // clang-format on
    }

    void saved_reference_comes_back_with_saved_target() {
        QFETCH(QStringList, steps);
        QFETCH(QString, saved);
        QFETCH(QString, reference);

        // The monitor planned against another display.
        const DisplayRow monitor = named_display("monitor");
        AppConfig before;
        before.target_id = monitor.id;
        // The saved reference is a display, with that named row's geometry.
        before.reference_source = ReferenceSource::display(named_display(saved).id);
        zarn::SizingRequest sizing;
        sizing.reference = geometry_of(named_display(saved));
        sizing.target = geometry_of(monitor);
        sizing.alignment = 2;
        sizing.preferred_refresh_millihz = 240000;
        before.sizing = sizing;
        write_config(before);
        *memory_ = zarn::fill_editor_from_config(*window_, *files_, counting_calculation());
        zarn::install_editor_handlers(window_, services());

        // Manual follows the listed ids, so any index past them reads as Manual.
        const auto reference_shown = [&]() -> QString {
            const int index = window_->get_reference_index();
            const QStringList ids = window_->get_reference_ids();
            return index >= 0 && index < ids.size() ? ids.at(index) : q("Manual");
        };
        for (const QString& step : steps) {
            QStringList words = step.split(u' ');
            const QString verb = words.takeFirst();
            if (verb == "list") {
                QVERIFY(
                    zarn::apply_displays(*window_, *metadata_, named_displays(words), *memory_));
            } else if (verb == "reference") {
                const QStringList ids = window_->get_reference_ids();
                // Manual is picked by the index one past the last id.
                const QString id = words.at(0) == "Manual"
                                       ? words.at(0)
                                       : QString::fromStdString(named_display(words.at(0)).id);
                window_->set_reference_index(
                    id == "Manual" ? static_cast<int>(ids.size())
                                   : static_cast<int>(ids.indexOf(id)));
                raise(*window_, "reference_display_changed");
                QCOMPARE(reference_shown(), id);
            } else {
                // calculate_geometry_requested also saves, which the final check relies on.
                raise(*window_, "calculate_geometry_requested");
            }
        }
        // The monitor must be the target again at the end of every case.
        const int target = window_->get_selected_display_index();
        QVERIFY(target >= 0 && target < window_->get_display_ids().size());
        QCOMPARE(window_->get_display_ids().at(target).toStdString(), monitor.id);
        const bool manual = reference == "Manual";
        // Manual plans with the planner's inputs, which still show the saved reference.
        const DisplayRow expected = named_display(manual ? saved : reference);
        QCOMPARE(reference_shown(),
                 manual ? reference : QString::fromStdString(expected.id));
        QCOMPARE(window_->get_reference_is_manual(), manual);

        // Nothing edited: the file keeps the saved target, this reference and its geometry.
        raise(*window_, "calculate_geometry_requested");
        const AppConfig after = saved_config();
        QCOMPARE(after.target_id, std::optional<std::string>(monitor.id));
        QCOMPARE(after.reference_source,
                 std::optional(manual ? ReferenceSource::manual()
                                      : ReferenceSource::display(expected.id)));
        QVERIFY(after.sizing.has_value());
        // The saved reference geometry is that of the display shown, or of the saved display when
        // Manual is shown.
        QCOMPARE(after.sizing->reference, geometry_of(expected));
        QCOMPARE(after.sizing->target, geometry_of(monitor));
    }
};

ZARN_QUICK_ACCESS_TEST_MAIN(EditorBindingTest)
#include "editor_binding_test.moc"
