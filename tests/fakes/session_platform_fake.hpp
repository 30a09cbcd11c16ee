#pragma once
// A mapping-session platform in memory: displays, gate, device, windows and renderer answer from
// scripted values; the clock only moves when the session sleeps and while a call takes its
// scripted time. Every call and every release of an acquired part is logged in one list, in order.
// The calls that wait (the device's creation, the windows' moves, the first frame) take their
// time in small steps and end early, failing, once the stop request given to them is seen, as the
// real ones do.

#include <algorithm>
#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mapping/session_platform.hpp"

namespace zarn::fakes {

class FakeSessionPlatform : public SessionPlatform {
public:
    // The physical displays; the virtual one joins them while the device exists (below).
    std::vector<DisplayRecord> displays;
    // The virtual display that the driver brings up after the device is created.
    std::optional<DisplayRecord> virtual_display;
    // Enumerations after the device's creation before the virtual display shows (0: at once);
    // nothing: it never shows.
    std::optional<int> virtual_shows_after = 0;
    // Whether the virtual display stays active after its device is closed.
    bool virtual_stays = false;
    // Whether set_display_mode on the virtual display gives it the mode's size.
    bool mode_change_takes_effect = true;
    // How long the device's creation, the windows' moves and the first frame take on the clock.
    std::chrono::milliseconds device_creation_time{0};
    std::chrono::milliseconds migration_time{0};
    std::chrono::milliseconds first_frame_time{0};
    // Answers given in place of the displays above, one per enumeration, first.
    std::deque<std::expected<std::vector<DisplayRecord>, DisplayError>> enumerations;
    // Runs at the start of every enumeration (prepare's included), on the calling thread.
    std::function<void()> on_enumerate;
    // Runs after each entry is logged, with the entry, on the calling thread.
    std::function<void(const std::string&)> on_call;

    std::optional<DisplayError> set_mode_error;
    std::optional<DisplayError> apply_error;
    std::optional<std::string> gate_error;
    std::optional<SystemError> device_error;
    std::optional<std::string> windows_error;
    // When the windows' start fails (its error, or a stop), returning the windows it moved so far
    // fails with this too.
    std::optional<std::string> windows_rollback_error;
    std::optional<std::string> return_error;
    std::optional<std::string> finish_error;
    std::optional<std::string> renderer_error;
    std::optional<std::string> stop_error;

    // The callback the running renderer holds; empty once nothing holds it.
    std::weak_ptr<const std::function<void(const RendererStatus&)>> status_callback;
    Clock::time_point clock{};
    std::chrono::milliseconds slept{0};

    [[nodiscard]] std::vector<std::string> log() const {
        const std::lock_guard lock(mutex_);
        return log_;
    }
    void clear_log() {
        const std::lock_guard lock(mutex_);
        log_.clear();
    }
    void note(std::string entry) {
        {
            const std::lock_guard lock(mutex_);
            log_.push_back(entry);
        }
        if (on_call) {
            on_call(entry);
        }
    }

    // Reports a status through the running renderer's callback, as the renderer's threads do.
    void report(const RendererStatus& status) const {
        if (auto callback = status_callback.lock()) {
            (*callback)(status);
        }
    }

    std::expected<std::vector<DisplayRecord>, DisplayError> enumerate_displays() override {
        note("enumerate");
        if (on_enumerate) {
            on_enumerate();
        }
        if (!enumerations.empty()) {
            auto answer = std::move(enumerations.front());
            enumerations.pop_front();
            return answer;
        }
        std::vector<DisplayRecord> records = displays;
        if (virtual_display && device_alive_) {
            if (virtual_shows_after && enumerations_since_device_ >= *virtual_shows_after) {
                virtual_shown_ = true;
            }
            ++enumerations_since_device_;
        }
        if (virtual_display && virtual_shown_ && (device_alive_ || virtual_stays)) {
            records.push_back(*virtual_display);
        }
        return records;
    }

    std::expected<void, DisplayError> set_display_mode(const DisplayRecord& display,
                                                       const VirtualMode& mode) override {
        note("set_display_mode " + display.id + " " + size_text(mode));
        if (set_mode_error) {
            return std::unexpected(*set_mode_error);
        }
        if (mode_change_takes_effect && virtual_display && display.id == virtual_display->id) {
            virtual_display->rect.right =
                virtual_display->rect.left + static_cast<std::int32_t>(mode.width);
            virtual_display->rect.bottom =
                virtual_display->rect.top + static_cast<std::int32_t>(mode.height);
        }
        return {};
    }

    std::expected<void, DisplayError> apply_saved_topology(
        std::span<const DisplayRecord> saved) override {
        std::string entry = "apply_saved_topology";
        for (const DisplayRecord& record : saved) {
            entry += " " + record.id;
        }
        note(std::move(entry));
        if (apply_error) {
            return std::unexpected(*apply_error);
        }
        return {};
    }

    std::expected<SessionGatePart, std::string> create_session_gate(
        const VirtualMode& mode) override {
        note("create_session_gate " + size_text(mode) + "@" +
             std::to_string(mode.refresh_numerator) + "/" +
             std::to_string(mode.refresh_denominator));
        if (gate_error) {
            return std::unexpected(*gate_error);
        }
        return std::make_unique<Part<SessionGateOwner>>(*this, "gate");
    }

    std::expected<VirtualDevicePart, SystemError> create_virtual_display(
        StopSignal& stop) override {
        note("create_virtual_display");
        if (device_error) {
            return std::unexpected(*device_error);
        }
        if (!take(device_creation_time, stop)) {
            // The real creation closes the device again before it returns.
            return std::unexpected(SystemError{static_cast<std::int32_t>(0x800705B4),
                                               "This operation returned because the timeout "
                                               "period expired."});
        }
        device_alive_ = true;
        virtual_shown_ = false;
        enumerations_since_device_ = 0;
        return std::make_unique<Device>(*this);
    }

    std::expected<WindowMigrationPart, WindowMigrationFailure> start_window_migration(
        const DisplayRecord& target, const DisplayRecord& virtual_record,
        StopSignal& stop) override {
        note("start_window_migration " + target.id + " -> " + virtual_record.id);
        std::optional<std::string> failure = windows_error;
        if (!failure && !take(migration_time, stop)) {
            failure = "the window migration was stopped";
        }
        if (!failure) {
            return std::make_unique<Part<WindowMigrationOwner>>(*this, "windows");
        }
        if (windows_rollback_error) {
            return std::unexpected(WindowMigrationFailure{
                *failure + "; rollback was incomplete: " + *windows_rollback_error,
                windows_rollback_error});
        }
        return std::unexpected(WindowMigrationFailure{*failure, std::nullopt});
    }

    std::expected<void, std::string> return_windows(WindowMigrationOwner&) override {
        note("return_windows");
        if (return_error) {
            return std::unexpected(*return_error);
        }
        return {};
    }

    std::expected<void, std::string> finish_window_restore(
        WindowMigrationOwner&, const std::optional<DisplayRecord>& target) override {
        note("finish_window_restore " + (target ? target->id : std::string("none")));
        if (!target) {
            return std::unexpected(
                std::string("restored target display could not be resolved by stable ID"));
        }
        if (finish_error) {
            return std::unexpected(*finish_error);
        }
        return {};
    }

    std::expected<RendererPart, std::string> start_renderer(const DisplayRecord& target,
                                                            const DisplayRecord& virtual_record,
                                                            StatusCallback status,
                                                            StopSignal& stop) override {
        note("start_renderer " + target.id + " <- " + virtual_record.id);
        if (renderer_error) {
            return std::unexpected(*renderer_error);  // the callback goes with `status`
        }
        if (!take(first_frame_time, stop)) {
            return std::unexpected(std::string("renderer start was stopped"));
        }
        status_callback = status;
        return std::make_unique<Renderer>(*this, std::move(status));
    }

    std::expected<void, std::string> stop_renderer(RendererOwner&) override {
        note("stop_renderer");
        if (stop_error) {
            return std::unexpected(*stop_error);
        }
        return {};
    }

    Clock::time_point now() override { return clock; }

    void sleep(std::chrono::milliseconds duration) override {
        note("sleep " + std::to_string(duration.count()));
        clock += duration;
        slept += duration;
    }

private:
    // Lets `duration` pass on the clock in steps of the real waits' stop checks; false when the
    // stop was seen first.
    bool take(std::chrono::milliseconds duration, StopSignal& stop) {
        constexpr std::chrono::milliseconds kStep{20};
        while (duration > std::chrono::milliseconds::zero()) {
            if (stop.requested()) {
                return false;
            }
            const auto step = std::min(duration, kStep);
            clock += step;
            duration -= step;
        }
        return true;
    }

    static std::string size_text(const VirtualMode& mode) {
        return std::to_string(mode.width) + "x" + std::to_string(mode.height);
    }

    template <class Owner>
    class Part : public Owner {
    public:
        Part(FakeSessionPlatform& platform, std::string name)
            : platform_(platform), name_(std::move(name)) {}
        ~Part() override { platform_.note("release " + name_); }

    protected:
        FakeSessionPlatform& platform_;
        std::string name_;
    };

    class Device final : public Part<VirtualDeviceOwner> {
    public:
        explicit Device(FakeSessionPlatform& platform) : Part(platform, "device") {}
        ~Device() override { platform_.device_alive_ = false; }
    };

    class Renderer final : public Part<RendererOwner> {
    public:
        Renderer(FakeSessionPlatform& platform, StatusCallback callback)
            : Part(platform, "renderer"), callback_(std::move(callback)) {}

    private:
        StatusCallback callback_;
    };

    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    bool device_alive_ = false;
    bool virtual_shown_ = false;
    int enumerations_since_device_ = 0;
};

// A stop request raised by the platform's clock: requested from `at` on.
class ClockStop final : public StopSignal {
public:
    explicit ClockStop(FakeSessionPlatform& platform) : platform_(platform) {}

    std::optional<SessionPlatform::Clock::time_point> at;

    // Requests the stop at the platform's current time.
    void request_now() { at = platform_.clock; }

    bool requested() override { return at && platform_.clock >= *at; }
    // Lets the time pass on the platform's clock, up to the request.
    bool wait_for(std::chrono::milliseconds duration) override {
        if (!requested()) {
            const auto end = platform_.clock + duration;
            platform_.clock = at ? std::min(end, std::max(*at, platform_.clock)) : end;
        }
        return requested();
    }

private:
    FakeSessionPlatform& platform_;
};

}  // namespace zarn::fakes
