/*
 * ControllerPlatformFake writes acquire, listen, wait and guard release into one shared `log`, so
 * a test can check their order. Each guard keeps a reference to that log, so the fake must outlive
 * every guard it hands out. The listener only stores its callback, and the test calls it in place
 * of a system thread. FlyoutPlatformFake returns fields the test sets, records every query and
 * move, and derives the window rectangle from the last move.
 */
#pragma once
// Stand-ins for the controller's system services: a tray guard and shutdown listener that a
// test controls, a thread-end wait on a condition variable, and a flyout platform with fixed
// answers that logs every move and focus request.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/controller_platform.hpp"

namespace zarn::fakes {

class ControllerPlatformFake final : public ControllerPlatform {
public:
    // acquired yields a guard, already_running yields a successful empty pointer, and fails yields
    // an error string.
    enum class Instance { acquired, already_running, fails };

    std::expected<std::unique_ptr<TrayInstanceGuard>, std::string> acquire_tray_instance()
        override {
        log.push_back("acquire");
        switch (instance) {
            case Instance::acquired:
                return std::make_unique<Guard>(log);
            case Instance::already_running:
                // An empty pointer counts as success, which is distinct from the error result.
                return std::unique_ptr<TrayInstanceGuard>();
            case Instance::fails:
                // Leaves the switch so the error return below runs.
                break;
        }
        return std::unexpected(
            std::string("CreateMutexW(tray) failed: Access denied. (0x80070005)"));
    }

    std::expected<void, std::string> start_shutdown_listener(
        std::function<void()> on_signal) override {
        log.push_back("listen");
        // Any non-empty text makes listen fail without storing the callback; an empty string means
        // success.
        if (!listener_error.empty()) {
            return std::unexpected(listener_error);
        }
        // Stays empty until listen succeeds.
        shutdown_signal = std::move(on_signal);
        return {};
    }

    std::shared_ptr<ThreadEndSignal> make_thread_end_signal() override {
        return std::make_shared<EndSignal>();
    }

    void wait_for_thread_end(ThreadEndSignal& signal) override {
        log.push_back("wait for worker");
        // The cast holds only for signals made by `make_thread_end_signal`; the call blocks until
        // `notify_ended` runs on that same object.
        static_cast<EndSignal&>(signal).wait();
    }

    Instance instance = Instance::acquired;
    std::string listener_error;
    // What the listener thread would call once `zarn shutdown` signals.
    std::function<void()> shutdown_signal;
    std::vector<std::string> log;

private:
    class Guard final : public TrayInstanceGuard {
    public:
        explicit Guard(std::vector<std::string>& log) : log_(log) {}
        // Logs when the controller drops the guard, so the release shows up in order with the
        // other calls.
        ~Guard() override { log_.push_back("release guard"); }

    private:
        std::vector<std::string>& log_;
    };

    class EndSignal final : public ThreadEndSignal {
    public:
        void notify_ended() noexcept override {
            {
                // The flag is set under the lock and the notify comes after unlocking. Because
                // `wait` uses a predicate, a notify that arrives before the wait is not lost.
                const std::lock_guard lock(mutex_);
                ended_ = true;
            }
            changed_.notify_all();
        }
        void wait() {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return ended_; });
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool ended_ = false;
    };
};

class FlyoutPlatformFake final : public FlyoutPlatform {
public:
    std::optional<ScreenPoint> cursor_position() override { return cursor; }
    std::optional<MonitorAreas> monitor_nearest(ScreenPoint point) override {
        // Every point asked about is kept in order, and the same `areas` is answered for each.
        queried.push_back(point);
        return areas;
    }
    std::optional<std::uint32_t> foreground_process_id() override { return foreground; }
    // Equal to the default `foreground`, so by default the flyout's own process holds the
    // foreground.
    std::uint32_t current_process_id() override { return 1000; }
    void set_foreground(NativeWindow) override { ++foreground_requests; }
    void move_window(NativeWindow, ScreenPoint top_left) override { moves.push_back(top_left); }
    // Where the last move put the window, with its size; nothing before the first move.
    std::optional<DisplayRect> window_rect(NativeWindow) override {
        if (moves.empty()) {
            return std::nullopt;
        }
        const ScreenPoint at = moves.back();
        // A last move to (1536, 544) gives {1536, 544, 1920, 1032} with the default 384 x 488
        // size.
        return DisplayRect{at.x, at.y, at.x + window_width, at.y + window_height};
    }
    void apply_window_attributes(NativeWindow) override { ++attribute_calls; }

    std::optional<ScreenPoint> cursor = ScreenPoint{1800, 1060};
    std::optional<MonitorAreas> areas = MonitorAreas{{0, 0, 1920, 1080}, {0, 0, 1920, 1032}};
    std::optional<std::uint32_t> foreground = 1000;
    std::vector<ScreenPoint> queried;
    std::vector<ScreenPoint> moves;
    // The window's size in physical pixels (the window's 384 x 488 at a ratio of 1).
    std::int32_t window_width = 384;
    std::int32_t window_height = 488;
    int foreground_requests = 0;
    int attribute_calls = 0;
};

}  // namespace zarn::fakes
