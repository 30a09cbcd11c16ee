/*
 * Tests pump_mirror_window by driving it with a FakeMessages that logs each drain, resend and
 * wait, and with worker lambdas that poll the shared stop flag and send a result through their
 * Sender. Hooks on the fake set the stop flag, open a Gate, report a quit or throw at a chosen
 * pass. The checks cover several cases: passes keep their order while a stop waits for the worker,
 * a quit sets the flag, a result ends the pump, missing or thrown-over results become error texts,
 * and an exception from the messages still stops and joins the worker.
 */
#include "renderer/mirror_pump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "renderer/renderer_test_support.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using testing::Gate;

// Logs the pump's calls; `on_wait` runs at each wait with its 1-based number.
class FakeMessages final : public MirrorMessages {
public:
    bool drain() override {
        log("drain");
        // Reports a quit only on the quit_at_drain-th drain; with the default 0 it never quits.
        return quit_at_drain != 0 && ++drains == quit_at_drain;
    }
    void resend_cursor() override {
        log("resend");
        // Throws only on the throw_at_resend-th resend; 0 never throws.
        if (throw_at_resend != 0 && ++resends == throw_at_resend) {
            throw std::runtime_error("resend failed");
        }
    }
    void wait() override {
        log("wait");
        ++waits;
        if (on_wait) {
            on_wait(waits);
        }
        std::this_thread::sleep_for(100us);
    }
    void wake() noexcept override { woken = true; }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    int quit_at_drain = 0;
    int throw_at_resend = 0;
    int resends = 0;
    int drains = 0;
    // Atomic because the worker thread in the last test reads it while the pump's thread counts.
    std::atomic<int> waits{0};
    std::function<void(int)> on_wait;
    std::atomic<bool> woken{false};

private:
    void log(const char* call) {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(call);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Every pass that is not ended by a quit or a result is drain, resend, wait, in this order.
void expect_pass_order(const std::vector<std::string>& calls) {
    const char* order[] = {"drain", "resend", "wait"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Each call must match its slot in the three-step cycle, e.g. calls[4] must be "resend"
        // since 4 % 3 is 1.
        EXPECT_EQ(calls[i], order[i % 3]) << "call " << i;
    }
}

TEST(MirrorPump, KeepsPumpingWhileAStopWaitsForTheWorker) {
    FakeMessages messages;
    std::atomic<bool> stop{false};
    Gate passes_after_stop;
    messages.on_wait = [&](int wait) {
        // The stop comes in the third pass, so waits 4 to 6 are passes the pump must still run
        // after it before the worker may finish.
        if (wait == 3) {
            stop = true;  // as stop_renderer does
        }
        if (wait == 6) {
            passes_after_stop.open();
        }
    };
    auto result = pump_mirror_window(messages, stop, [&](Sender<RendererResult>& result) {
        while (!stop.load()) {
            std::this_thread::sleep_for(100us);
        }
        // A worker that needs the window answered, e.g. by a message it sends to it.
        EXPECT_TRUE(passes_after_stop.wait_for(10s));
        (void)result.send(RendererResult{});
    });
    EXPECT_EQ(result, RendererResult{});
    const auto calls = messages.calls();
    // At least six full passes of three calls each.
    ASSERT_GE(calls.size(), 18u);
    expect_pass_order(calls);
    EXPECT_TRUE(messages.woken.load());
}

TEST(MirrorPump, QuitSetsTheStopFlagAndStartsTheNextPassAtOnce) {
    FakeMessages messages;
    // The very first drain quits, so the worker's loop ends only through the flag the pump sets.
    messages.quit_at_drain = 1;
    std::atomic<bool> stop{false};
    auto result = pump_mirror_window(messages, stop, [&](Sender<RendererResult>& result) {
        while (!stop.load()) {
            std::this_thread::sleep_for(100us);
        }
        (void)result.send(RendererResult{});
    });
    EXPECT_EQ(result, RendererResult{});
    EXPECT_TRUE(stop.load());
    const auto calls = messages.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "drain");
    // After the quitting drain the next call must be a new pass's drain, not a resend or wait.
    expect_pass_order(std::vector<std::string>(calls.begin() + 1, calls.end()));
}

TEST(MirrorPump, AWorkerResultEndsThePumpWithoutAStop) {
    FakeMessages messages;
    std::atomic<bool> stop{false};
    auto result = pump_mirror_window(messages, stop, [](Sender<RendererResult>& result) {
        (void)result.send(std::unexpected(std::string("D3D11 render device was lost")));
    });
    EXPECT_EQ(result.error(), "D3D11 render device was lost");
    EXPECT_FALSE(stop.load());
}

TEST(MirrorPump, AWorkerWithoutAResultIsReportedOnceStopWasRequested) {
    FakeMessages messages;
    std::atomic<bool> stop{false};
    std::atomic<int> waits_at_stop{0};
    messages.on_wait = [&](int wait) {
        // The worker throws at once, yet the pump may report only after the stop set at the 20th
        // wait.
        if (wait == 20) {
            waits_at_stop = wait;
            stop = true;
        }
    };
    auto result = pump_mirror_window(
        messages, stop, [](Sender<RendererResult>&) { throw std::runtime_error("worker failed"); });
    // The worker's own exception text is not passed on.
    EXPECT_EQ(result.error(), "renderer draw worker exited without a result");
    EXPECT_EQ(waits_at_stop.load(), 20);  // not before
}

TEST(MirrorPump, AWorkerThatThrowsAfterItsResultPanicked) {
    FakeMessages messages;
    std::atomic<bool> stop{false};
    auto result = pump_mirror_window(messages, stop, [](Sender<RendererResult>& result) {
        (void)result.send(RendererResult{});
        throw std::runtime_error("after the result");
    });
    // A sent result followed by a throw yields the panic text instead of the sent result.
    EXPECT_EQ(result.error(), "renderer draw worker panicked");
}

// An exception out of the message handling stops the worker and waits for it, answering the
// window meanwhile, before it leaves the pump; a running worker left behind ends the process.
TEST(MirrorPump, AnExceptionFromTheMessagesStopsAndJoinsTheWorker) {
    FakeMessages messages;
    // The third pass throws from its resend.
    messages.throw_at_resend = 3;
    std::atomic<bool> stop{false};
    std::atomic<bool> worker_done{false};
    EXPECT_THROW(
        (void)pump_mirror_window(messages, stop,
                                 [&](Sender<RendererResult>& result) {
                                     while (!stop.load()) {
                                         std::this_thread::sleep_for(100us);
                                     }
                                     // Needs the window answered after the stop.
                                     const int at_stop = messages.waits.load();
                                     // The worker finishes only after three more waits, so the
                                     // pump has to keep waiting through the exception before
                                     // rethrowing.
                                     while (messages.waits.load() < at_stop + 3) {
                                         std::this_thread::sleep_for(100us);
                                     }
                                     (void)result.send(RendererResult{});
                                     worker_done = true;
                                 }),
        std::runtime_error);
    EXPECT_TRUE(stop.load());
    // Set before the pump rethrew, which shows the worker ended first.
    EXPECT_TRUE(worker_done.load());
}

}  // namespace
}  // namespace zarn
