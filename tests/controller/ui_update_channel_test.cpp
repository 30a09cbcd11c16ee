// The UI update channel's rules on the real window (offscreen): one table of update sequences,
// each applied to a fresh window, with what the window shows at the end. Expiry timers of 0 ms
// run when the test lets the event loop turn; longer ones never run within a case.

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controller_test_support.hpp"
#include "quick-access/quick_access_window.hpp"
#include "ui/ui_update_channel.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kNever = std::chrono::hours(1);

StatusUpdate start_failed(std::string detail) {
    return {"Couldn\u2019t start mapping", std::move(detail), "Stopped", false, false};
}
StatusUpdate mapping_active(std::string detail = {}) {
    return {"Mapping is active", std::move(detail), "Running", true, false};
}
StatusUpdate stopping() {
    return {"Restoring windows and display topology\u2026", "", "Stopping", true, true};
}
StatusUpdate stopped() {
    return {"Choose a display to start", "", "Stopped", false, false};
}

// An update applied with the detail lifetime of its expiry timer, or (no update) a turn of the
// event loop, which runs the timers that are due.
struct Step {
    std::optional<UiUpdate> update;
    std::chrono::milliseconds lifetime = 0ms;
};
Step applied(UiUpdate update, std::chrono::milliseconds lifetime = 0ms) {
    return Step{std::move(update), lifetime};
}
Step run_due_timers() {
    return Step{};
}

struct Shown {
    std::string state_label;
    std::string status_text;
    std::string status_detail;
    bool has_error = false;
    int frame_rate = 0;
    bool frame_rate_known = false;
    int starts = 0;  // runs of the link's mapping_started
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << '{' << shown.state_label << " | " << shown.status_text << " | "
               << shown.status_detail << " | error " << shown.has_error << " | rate "
               << shown.frame_rate << " known " << shown.frame_rate_known << " | starts "
               << shown.starts << '}';
}

Shown shown(const QuickAccessWindow& window, int starts) {
    return {window.get_state_label().toStdString(),
            window.get_status_text().toStdString(),
            window.get_status_detail().toStdString(),
            window.get_has_error(),
            window.get_frame_rate(),
            window.get_frame_rate_known(),
            starts};
}

TEST(UiUpdateChannel, UpdateRules) {
    const std::vector<DisplayRow> one{test::row("a")};
    struct Case {
        const char* rule;
        std::vector<DisplayRow> rows;  // a first display list; none leaves nothing selected
        std::vector<Step> steps;
        Shown expected;
    };
    const Case cases[] = {
        {"an expired error detail with a display selected shows the idle texts",
         one,
         {applied(start_failed("boom")), run_due_timers()},
         {"Stopped", "Choose a display to start", "", true, 0, false, 0}},
        {"an expired error detail with no display selected shows No displays",
         {},
         {applied(start_failed("boom")), run_due_timers()},
         {"No displays", "Connect or enable a physical display", "", true, 0, false, 0}},
        {"a newer status with a detail cancels the pending expiry",
         one,
         {applied(start_failed("first")), applied(start_failed("second"), kNever),
          run_due_timers()},
         {"Stopped", "Couldn\u2019t start mapping", "second", true, 0, false, 0}},
        {"a newer status without a detail cancels the pending expiry",
         {},
         {applied(start_failed("first")), applied(stopped()), run_due_timers()},
         {"Stopped", "Choose a display to start", "", false, 0, false, 0}},
        {"a frame rate while running shows, at most 999",
         one,
         {applied(mapping_active()), applied(FpsUpdate{1500})},
         {"Running", "Mapping is active", "", false, 999, true, 1}},
        {"a frame rate while not running is ignored",
         one,
         {applied(FpsUpdate{60})},
         {"Stopped", "Choose a display to start", "", false, 0, false, 0}},
        {"a frame rate after the stop is ignored",
         one,
         {applied(mapping_active()), applied(FpsUpdate{60}), applied(stopped()),
          applied(FpsUpdate{30})},
         {"Stopped", "Choose a display to start", "", false, 0, false, 1}},
        {"a frame rate while an error shows is ignored",
         one,
         {applied(mapping_active()), applied(FpsUpdate{60}),
          applied(mapping_active("glitch"), kNever), applied(FpsUpdate{30})},
         {"Running", "Mapping is active", "glitch", true, 60, false, 2}},
        {"only the started status runs the start hook, stopping does not",
         one,
         {applied(mapping_active()), applied(stopping())},
         {"Stopping", "Restoring windows and display topology\u2026", "", false, 0, false, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        auto window = new_quick_access_window();
        ASSERT_TRUE(window.has_value());
        // The timers still pending at the end go with their receiver.
        auto context = std::make_unique<QObject>();
        int starts = 0;
        UiLink link{std::make_shared<EditorMemory>(),
                    as_weak(*window),
                    {},
                    std::make_shared<std::atomic<std::uint64_t>>(0),
                    std::make_shared<DisplayMetadata>(),
                    std::make_shared<UiInbox>(),
                    0ms,
                    calculate_sizing_plan,
                    context.get(),
                    [&starts](const std::optional<DisplayRect>&) { ++starts; }};
        if (!c.rows.empty()) {
            apply_ui_update(link, DisplaysUpdate{c.rows});
        }
        for (const Step& step : c.steps) {
            if (step.update) {
                link.detail_lifetime = step.lifetime;
                apply_ui_update(link, *step.update);
            } else {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
        }
        EXPECT_EQ(shown(**window, starts), c.expected);
        context.reset();
        window->reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace zarn
