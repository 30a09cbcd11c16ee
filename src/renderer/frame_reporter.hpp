#pragma once
// The draw worker's frame counting: the first presented frame is acknowledged on the startup
// channel, and the rate of presented frames goes to the status callback about once a second.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>

#include "common/channel.hpp"
#include "renderer/renderer_error.hpp"
#include "renderer/renderer_status.hpp"

namespace zarn {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

[[nodiscard]] MonotonicClock steady_monotonic_clock();

struct FrameReporter {
    // `last_report` starts at the moment the draw worker started, before any set-up.
    FrameReporter(Sender<RendererResult>& startup, StatusCallback status,
                  MonotonicClock clock = steady_monotonic_clock());

    // After every successful present: counts the frame (staying at the 32-bit maximum),
    // acknowledges the first one ("mapping start was cancelled" when nobody waits for it any
    // more), and reports the rate once at least a whole second has passed since the last report.
    std::expected<void, RendererError> frame_presented();

    std::uint32_t frames_since_report = 0;
    bool first_frame_pending = true;
    Sender<RendererResult>& startup;
    std::chrono::steady_clock::time_point last_report;
    StatusCallback status;
    MonotonicClock clock;
};

// Frames over the elapsed time, rounded half away from zero and limited to 32 bits.
[[nodiscard]] std::uint32_t frame_rate(std::uint32_t frames, std::chrono::nanoseconds elapsed);

}  // namespace zarn
