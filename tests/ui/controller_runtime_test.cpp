// The controller's toolkit-free runtime pieces: flyout placement and the inbox into the UI
// thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ui/flyout_placement.hpp"
#include "ui/ui_inbox.hpp"

namespace zarn {
namespace {

struct PlacementCase {
    const char* name;
    DisplayRect anchor;
    DisplayRect monitor;
    DisplayRect work_area;
    std::uint32_t width;
    std::uint32_t height;
    FlyoutSide side;
    ScreenPoint expected;
};

constexpr DisplayRect kMonitor{0, 0, 1920, 1080};

TEST(FlyoutPlacement, PlacesAgainstTheTaskbarEdgeInsideTheWorkArea) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const PlacementCase cases[] = {
        {"bottom taskbar, clamped right",
         {1790, 1040, 1810, 1080},
         kMonitor,
         {0, 0, 1920, 1032},
         400,
         600,
         FlyoutSide::bottom,
         {1520, 424}},
        {"top taskbar",
         {1790, 0, 1810, 40},
         kMonitor,
         {0, 48, 1920, 1080},
         400,
         600,
         FlyoutSide::top,
         {1520, 56}},
        {"left taskbar, centred on the icon",
         {0, 490, 40, 510},
         kMonitor,
         {48, 0, 1920, 1080},
         400,
         600,
         FlyoutSide::left,
         {56, 200}},
        {"left taskbar, clamped to the top",
         {0, 10, 40, 30},
         kMonitor,
         {48, 0, 1920, 1080},
         400,
         600,
         FlyoutSide::left,
         {56, 0}},
        {"right taskbar",
         {1880, 490, 1920, 510},
         kMonitor,
         {0, 0, 1872, 1080},
         400,
         600,
         FlyoutSide::right,
         {1464, 200}},
        {"auto-hide, icon nearest the bottom",
         {1800, 1075, 1801, 1076},
         kMonitor,
         kMonitor,
         400,
         600,
         FlyoutSide::bottom,
         {1520, 472}},
        {"auto-hide, top and bottom tie",
         {960, 540, 961, 541},
         kMonitor,
         kMonitor,
         400,
         600,
         FlyoutSide::top,
         {760, 8}},
        {"auto-hide, left over right",
         {500, 1000, 501, 1001},
         {0, 0, 1000, 2000},
         {0, 0, 1000, 2000},
         400,
         600,
         FlyoutSide::left,
         {8, 700}},
        {"auto-hide, right edge nearest",
         {990, 1000, 991, 1001},
         {0, 0, 1000, 2000},
         {0, 0, 1000, 2000},
         400,
         600,
         FlyoutSide::right,
         {592, 700}},
        {"monitor left of the primary",
         {-110, 990, -90, 1010},
         {-1280, 0, 0, 1024},
         {-1280, 0, 0, 984},
         400,
         600,
         FlyoutSide::bottom,
         {-400, 376}},
        {"monitor above the primary",
         {500, -40, 520, -10},
         {0, -1080, 1920, 0},
         {0, -1080, 1920, -48},
         384,
         488,
         FlyoutSide::bottom,
         {318, -544}},
        {"window larger than the work area",
         {700, 560, 720, 600},
         {0, 0, 800, 600},
         {0, 0, 800, 560},
         1000,
         700,
         FlyoutSide::bottom,
         {0, 0}},
        {"extreme rectangle",
         {kMax - 2, kMax - 2, kMax, kMax},
         {kMin, kMin, kMax, kMax},
         {kMin, kMin, kMax, kMax - 100},
         4294967295u,
         4294967295u,
         FlyoutSide::bottom,
         {kMin, kMin}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenPoint anchor = anchor_point(c.anchor);
        EXPECT_EQ(choose_flyout_side(anchor, c.monitor, c.work_area), c.side);
        EXPECT_EQ(flyout_position(anchor, c.monitor, c.work_area, c.width, c.height), c.expected);
    }
}

TEST(FlyoutPlacement, AnchorIsTheCentreRoundedTowardZero) {
    EXPECT_EQ(anchor_point({1790, 1040, 1810, 1080}), (ScreenPoint{1800, 1060}));
    EXPECT_EQ(anchor_point({-3, -3, 0, 0}), (ScreenPoint{-2, -2}));
    EXPECT_EQ(anchor_point({10, 10, 13, 13}), (ScreenPoint{11, 11}));
    // The cursor's 1 x 1 rectangle anchors at the cursor itself.
    EXPECT_EQ(anchor_point(cursor_anchor_rect({-640, 300})), (ScreenPoint{-640, 300}));
    EXPECT_EQ(cursor_anchor_rect({5, 7}), (DisplayRect{5, 7, 6, 8}));
}

TEST(FlyoutPlacement, RectanglesOverlapOnlyWhenTheyShareAPixel) {
    const DisplayRect target{1920, 0, 4480, 1440};
    EXPECT_TRUE(rects_overlap({2000, 100, 2384, 588}, target));     // inside
    EXPECT_TRUE(rects_overlap({1919, 1439, 1921, 1441}, target));   // one pixel at a corner
    EXPECT_TRUE(rects_overlap(target, {0, 0, 8000, 8000}));         // around it
    EXPECT_FALSE(rects_overlap({1536, 536, 1920, 1024}, target));   // touching the left edge
    EXPECT_FALSE(rects_overlap({2000, 1440, 2384, 1928}, target));  // touching the bottom edge
    EXPECT_FALSE(rects_overlap({4480, 0, 4864, 488}, target));      // touching the right edge
    EXPECT_FALSE(rects_overlap({2000, -488, 2384, 0}, target));     // touching the top edge
    EXPECT_FALSE(rects_overlap({2000, 100, 2000, 588}, target));    // empty
}

TEST(UiInbox, PostsOnlyWhileOpenAndLatchesQuit) {
    UiInbox inbox;
    std::vector<std::string> log;
    EXPECT_FALSE(inbox.post([&] { log.emplace_back("early"); }));

    // A quit before the loop exists is kept, not posted.
    inbox.request_quit();
    EXPECT_TRUE(inbox.quit_requested());

    std::vector<UiInbox::Task> queue;
    inbox.open([&](UiInbox::Task task) { queue.push_back(std::move(task)); },
               [&] { log.emplace_back("quit"); });
    EXPECT_TRUE(inbox.post([&] { log.emplace_back("a"); }));
    inbox.request_quit();
    EXPECT_TRUE(inbox.post([&] { log.emplace_back("b"); }));
    for (auto& task : queue) {
        task();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "quit", "b"}));

    inbox.close();
    queue.clear();
    EXPECT_FALSE(inbox.post([&] { log.emplace_back("late"); }));
    inbox.request_quit();
    EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace zarn
