#include "renderer/frame_reporter.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace zarn {

MonotonicClock steady_monotonic_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

FrameReporter::FrameReporter(Sender<RendererResult>& startup_, StatusCallback status_,
                             MonotonicClock clock_)
    : startup(startup_), status(std::move(status_)), clock(std::move(clock_)) {
    last_report = clock();
}

std::uint32_t frame_rate(std::uint32_t frames, std::chrono::nanoseconds elapsed) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const double seconds =
        static_cast<double>(whole.count()) + static_cast<double>((elapsed - whole).count()) / 1e9;
    const double rate = std::round(static_cast<double>(frames) / seconds);
    if (!(rate > 0.0)) {
        return 0;
    }
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    return rate >= kMax ? std::numeric_limits<std::uint32_t>::max()
                        : static_cast<std::uint32_t>(rate);
}

std::expected<void, RendererError> FrameReporter::frame_presented() {
    if (frames_since_report != std::numeric_limits<std::uint32_t>::max()) {
        ++frames_since_report;
    }
    if (first_frame_pending) {
        if (!startup.send(RendererResult{})) {
            return std::unexpected(RendererError::text("mapping start was cancelled"));
        }
        first_frame_pending = false;
    }
    const auto elapsed = clock() - last_report;
    if (elapsed >= std::chrono::seconds(1)) {
        report_status(status, FrameRate{frame_rate(frames_since_report, elapsed)});
        frames_since_report = 0;
        last_report = clock();
    }
    return {};
}

}  // namespace zarn
