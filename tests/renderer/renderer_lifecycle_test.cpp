#include "renderer/renderer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "renderer/renderer_test_support.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using testing::Gate;
using testing::StatusRecorder;

constexpr const char* kNoFirstFrame =
    "renderer did not receive and draw a first frame within 10 seconds";

// Short waits: the tests never sit out the production 10 s and 2 s.
constexpr RendererWaits kWaits{300ms, 300ms};
// The table's first-frame wait is long enough that a start returning "at once" (well inside it)
// stays distinguishable from one that sat it out on a loaded machine.
constexpr RendererWaits kTableWaits{3000ms, 300ms};

void wait_for_stop(const StopFlag& stop) {
    while (!stop->load()) {
        std::this_thread::sleep_for(1ms);
    }
}

RendererResult present_first_frame(RendererThreadContext& context) {
    if (!context.startup.send(RendererResult{})) {
        return std::unexpected(std::string("mapping start was cancelled"));
    }
    return {};
}

struct BodyCase {
    const char* name;
    // The body; `release` opens when the test lets a waiting body go on; `ended` is opened by
    // the body as its last step.
    std::function<RendererResult(RendererThreadContext&, Gate& release)> body;
    std::optional<std::string> start_error;     // nothing: start succeeds
    bool start_at_once = false;                 // the start returns well before its wait ends
    std::optional<RendererResult> stop_result;  // after a successful start
    std::vector<RendererStatus> statuses;
    bool release_after_start = false;
};

TEST(RendererLifecycle, FakeBodies) {
    const BodyCase cases[] = {
        {"succeeds",
         [](RendererThreadContext& c, Gate&) -> RendererResult {
             (void)present_first_frame(c);
             wait_for_stop(c.stop_flag);
             return {};
         },
         std::nullopt,
         false,
         RendererResult{},
         {}},
        {"fails early",
         [](RendererThreadContext&, Gate&) -> RendererResult {
             return std::unexpected(std::string("RegisterClassW failed"));
         },
         "RegisterClassW failed",
         true,
         std::nullopt,
         {RendererFailed{"RegisterClassW failed"}}},
        {"silent until stopped",
         [](RendererThreadContext& c, Gate&) -> RendererResult {
             wait_for_stop(c.stop_flag);
             return {};
         },
         kNoFirstFrame,
         false,
         std::nullopt,
         {}},
        {"ends with no first frame",
         [](RendererThreadContext&, Gate&) -> RendererResult { return {}; },
         kNoFirstFrame,
         true,
         std::nullopt,
         {}},
        {"throws before sending",
         [](RendererThreadContext&, Gate&) -> RendererResult { throw std::runtime_error("lost"); },
         kNoFirstFrame,
         true,
         std::nullopt,
         {}},
        {"throws after its first frame",
         [](RendererThreadContext& c, Gate&) -> RendererResult {
             (void)present_first_frame(c);
             wait_for_stop(c.stop_flag);
             throw std::runtime_error("lost");
         },
         std::nullopt,
         false,
         std::unexpected(std::string("renderer thread panicked")),
         {}},
        {"fails after its first frame",
         [](RendererThreadContext& c, Gate& release) -> RendererResult {
             (void)present_first_frame(c);
             (void)release.wait_for(10s);
             return std::unexpected(std::string("desktop duplication access was lost"));
         },
         std::nullopt,
         false,
         std::unexpected(std::string("desktop duplication access was lost")),
         {RendererFailed{"desktop duplication access was lost"}},
         true},
        {"acknowledges late",
         [](RendererThreadContext& c, Gate& release) -> RendererResult {
             (void)release.wait_for(10s);
             return present_first_frame(c);
         },
         kNoFirstFrame,
         false,
         std::nullopt,
         {RendererFailed{"mapping start was cancelled"}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusRecorder recorder;
        auto release = std::make_shared<Gate>();
        auto ended = std::make_shared<Gate>();
        RendererBody body = [&c, release, ended](RendererThreadContext& context) {
            struct OnEnd {
                Gate& gate;
                ~OnEnd() { gate.open(); }
            } on_end{*ended};
            return c.body(context, *release);
        };
        const auto started = std::chrono::steady_clock::now();
        auto handle = start_renderer(std::move(body), recorder.callback(), kTableWaits);
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.start_at_once) {
            EXPECT_LT(took, 1500ms);
        }
        if (c.start_error) {
            ASSERT_FALSE(handle);
            EXPECT_EQ(handle.error(), *c.start_error);
            // Whatever failed reported it before the start returned.
            if (!c.release_after_start) {
                EXPECT_EQ(recorder.statuses(), c.statuses);
            }
        } else {
            ASSERT_TRUE(handle) << handle.error();
        }
        if (c.release_after_start) {
            release->open();
            EXPECT_TRUE(recorder.wait_for_count(c.statuses.size(), 5s));
        }
        if (handle) {
            EXPECT_EQ(stop_renderer(*handle), *c.stop_result);
            EXPECT_FALSE(handle->thread);
            EXPECT_EQ(stop_renderer(*handle), RendererResult{});  // a second stop: at once
        }
        EXPECT_TRUE(ended->wait_for(5s));
        EXPECT_EQ(recorder.statuses(), c.statuses);
    }
}

TEST(RendererLifecycle, StopGivesUpOnARendererThatIgnoresIt) {
    auto release = std::make_shared<Gate>();
    auto ended = std::make_shared<Gate>();
    auto handle = start_renderer(
        [release, ended](RendererThreadContext& context) -> RendererResult {
            (void)present_first_frame(context);
            (void)release->wait_for(10s);
            ended->open();
            return {};
        },
        nullptr, kWaits);
    ASSERT_TRUE(handle);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(stop_renderer(*handle, 50ms).error(), "renderer did not stop within 2 seconds");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_FALSE(handle->thread);
    EXPECT_FALSE(ended->is_open());
    release->open();
    EXPECT_TRUE(ended->wait_for(5s));
    std::this_thread::sleep_for(20ms);  // the detached thread lets go of its channels
}

TEST(RendererLifecycle, DroppingAHandleStopsTheRenderer) {
    auto ended = std::make_shared<Gate>();
    StatusRecorder recorder;
    {
        auto handle = start_renderer(
            [ended](RendererThreadContext& context) -> RendererResult {
                (void)present_first_frame(context);
                wait_for_stop(context.stop_flag);
                ended->open();
                return std::unexpected(std::string("dropped result"));
            },
            recorder.callback(), kWaits);
        ASSERT_TRUE(handle);
    }
    EXPECT_TRUE(ended->is_open());  // joined inside the drop
    EXPECT_EQ(recorder.statuses(), (std::vector<RendererStatus>{RendererFailed{"dropped result"}}));
}

TEST(RendererLifecycle, AStopRequestEndsTheWaitForTheFirstFrame) {
    // A body that never presents and ends once its stop flag is set, or one that ignores it.
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the thread answers its flag" : "the thread is held elsewhere");
        auto release = std::make_shared<Gate>();
        auto ended = std::make_shared<Gate>();
        StatusRecorder recorder;
        StopRequest stop;
        std::thread requester([&stop] {
            std::this_thread::sleep_for(100ms);
            stop.request();
        });
        const auto started = std::chrono::steady_clock::now();
        auto handle = start_renderer(
            [answers, release, ended](RendererThreadContext& context) -> RendererResult {
                if (answers) {
                    wait_for_stop(context.stop_flag);
                } else {
                    (void)release->wait_for(10s);
                }
                ended->open();
                return {};
            },
            recorder.callback(), RendererWaits{10s, 10s, 200ms, 20ms}, &stop);
        const auto took = std::chrono::steady_clock::now() - started;
        requester.join();
        ASSERT_FALSE(handle);
        EXPECT_EQ(handle.error(), "renderer start was stopped");
        // The request after 100 ms, a check every 20 ms, then at most the 200 ms for the thread.
        EXPECT_LT(took, 2s) << "neither the first-frame wait nor the stop wait was sat out";
        EXPECT_EQ(ended->is_open(), answers) << "the thread was left only when it did not end";
        release->open();
        EXPECT_TRUE(ended->wait_for(5s));
        EXPECT_EQ(recorder.statuses(), std::vector<RendererStatus>{});
        std::this_thread::sleep_for(20ms);  // a detached thread lets go of its channels
    }
}

}  // namespace
}  // namespace zarn
