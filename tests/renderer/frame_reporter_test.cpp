/*
 * Tests FrameReporter, which sends one startup acknowledgement on the first presented frame,
 * counts frames, and passes a FrameRate to the status callback once a whole second has passed
 * since the last report. It also tests frame_rate, which turns a frame count and an elapsed time
 * into a rounded rate. The fixture gives the reporter a clock the test moves by hand, so time
 * passes only where a test adds to it.
 */
#include "renderer/frame_reporter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "renderer/renderer_test_support.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using Instant = std::chrono::steady_clock::time_point;

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// A clock the test moves by hand; it counts its reads.
struct FakeClock {
    Instant now{};
    int reads = 0;
    // The lambda captures this, so the FakeClock must outlive the reporter; the fixture declares
    // time before reporter, so it is built first.
    MonotonicClock clock() {
        return [this] {
            ++reads;
            return now;
        };
    }
};

struct ReporterFixture : ::testing::Test {
    Channel<RendererResult> startup = Channel<RendererResult>::make(0);
    FakeClock time;
    testing::StatusRecorder recorder;
    FrameReporter reporter{startup.sender, recorder.callback(), time.clock()};
};

// Two frames send one RendererResult, and the second read finds the channel empty; both frames are
// still counted.
TEST_F(ReporterFixture, AcknowledgesTheFirstFrameOnce) {
    ASSERT_TRUE(reporter.frame_presented());
    ASSERT_TRUE(reporter.frame_presented());
    EXPECT_EQ(startup.receiver.try_receive(), RendererResult{});
    EXPECT_EQ(startup.receiver.try_receive().error(), ReceiveError::empty);
    EXPECT_FALSE(reporter.first_frame_pending);
    EXPECT_EQ(reporter.frames_since_report, 2u);
}

// With the receiver closed, the acknowledgement cannot be delivered, so the frame fails as
// cancelled and the first frame stays pending.
TEST_F(ReporterFixture, AFirstFrameNobodyWaitsForCancelsTheStart) {
    startup.receiver.close();
    auto result = reporter.frame_presented();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_text(), "mapping start was cancelled");
    EXPECT_TRUE(reporter.first_frame_pending);
}

TEST_F(ReporterFixture, ReportsOnceAWholeSecondPassedAndReadsTheClockAfterTheCallback) {
    // The callback takes 300 ms: the next period starts after it.
    auto slow = make_status_callback([&](const RendererStatus& status) {
        recorder.callback()->operator()(status);
        time.now += 300ms;
    });
    reporter.status = slow;
    for (int i = 0; i < 59; ++i) {
        // 59 frames of 16,949 us each take 999,991 us; the added 9 us reaches exactly 1 s, which
        // triggers the report of 60 frames.
        time.now += 16'949us;  // 59 frames in 999.991 ms: no report yet
        ASSERT_TRUE(reporter.frame_presented());
    }
    EXPECT_TRUE(recorder.statuses().empty());
    time.now += 9us;
    ASSERT_TRUE(reporter.frame_presented());
    EXPECT_EQ(recorder.statuses(), std::vector<RendererStatus>{FrameRate{60}});
    EXPECT_EQ(reporter.frames_since_report, 0u);
    // The last report is at 1300 ms, not 1000 ms, which shows the clock was read after the 300 ms
    // callback returned.
    EXPECT_EQ(reporter.last_report, Instant{} + 1300ms);

    // 0.7 s after the callback returned: 1.0 s after it was called, still no report.
    time.now += 700ms;
    ASSERT_TRUE(reporter.frame_presented());
    EXPECT_EQ(recorder.statuses().size(), 1u);
}

// Halves round away from zero: 3 frames in 2 s is 1.5, giving 2. kMax frames in 2 s is
// 2147483647.5, giving 2147483648.
TEST(FrameRate, WholeSecondsHalvesAwayFromZeroAndLimits) {
    struct Case {
        std::uint32_t frames;
        std::chrono::nanoseconds elapsed;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {60, 1s, 60},
        {3, 2s, 2},   // 1.5
        {5, 2s, 3},   // 2.5
        {7, 2s, 4},   // 3.5
        {1, 10s, 0},  // one frame after ten idle seconds
        {0, 1s, 0},
        {144, 1'000'000'001ns, 144},
        {121, 2'000'000'001ns, 60},  // 60.49999997
        {kMax, 1s, kMax},
        {kMax, 2s, 2147483648u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame_rate(c.frames, c.elapsed), c.rate)
            << c.frames << " frames in " << c.elapsed.count() << " ns";
    }
}

TEST_F(ReporterFixture, TheFrameCountStaysAtItsMaximum) {
    // Two frames from kMax - 1 stop at kMax instead of wrapping to 0, and a second later the
    // report is kMax.
    reporter.frames_since_report = kMax - 1;
    ASSERT_TRUE(reporter.frame_presented());
    ASSERT_TRUE(reporter.frame_presented());
    EXPECT_EQ(reporter.frames_since_report, kMax);
    time.now += 1s;
    ASSERT_TRUE(reporter.frame_presented());
    EXPECT_EQ(recorder.statuses(), std::vector<RendererStatus>{FrameRate{kMax}});
}

TEST_F(ReporterFixture, OneFrameAfterAnIdlePauseReportsZero) {
    ASSERT_TRUE(reporter.frame_presented());  // before 1 s: no report
    // A frame count this small over 10 s rounds to 0, so the report is zero instead of being left
    // out.
    time.now += 10s;
    ASSERT_TRUE(reporter.frame_presented());
    EXPECT_EQ(recorder.statuses(), std::vector<RendererStatus>{FrameRate{0}});
}

}  // namespace
}  // namespace zarn
