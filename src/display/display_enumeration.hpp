#pragma once
// Enumeration of the active displays from the Windows display configuration.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "display/display_config.hpp"
#include "display/display_record.hpp"

namespace zarn {

// How a blocking operation pauses between tries; production code sleeps on the calling thread,
// tests pass a recorder.
using SleepFunction = std::function<void(std::chrono::milliseconds)>;
void sleep_on_this_thread(std::chrono::milliseconds duration);

inline constexpr int kEnumerationAttempts = 5;
inline constexpr std::chrono::milliseconds kEnumerationRetryPause{20};
// QueryDisplayConfig calls in one attempt while the buffers keep being too small.
inline constexpr int kQueriesPerAttempt = 3;

// One record per active display path, in the order the system gives the paths. Reads the
// configuration anew on every call; makes at most five attempts with a 20 ms pause after each
// failed one, and returns the last attempt's error when all fail.
[[nodiscard]] std::expected<std::vector<DisplayRecord>, DisplayError> enumerate_displays(
    DisplayConfigApi& api, const SleepFunction& sleep = sleep_on_this_thread);

#ifdef _WIN32
// The same with the system's display configuration.
[[nodiscard]] std::expected<std::vector<DisplayRecord>, DisplayError> enumerate_displays();
#endif

struct PhysicalSizeMm {
    double width_mm = 0;
    double height_mm = 0;

    friend bool operator==(const PhysicalSizeMm&, const PhysicalSizeMm&) = default;
};

// The image size an EDID block reports: the first detailed timing descriptor with a size, else
// the maximum image size in centimetres; nothing when neither is given or the block is not an
// EDID.
[[nodiscard]] std::optional<PhysicalSizeMm> read_edid_physical_size(
    std::span<const std::uint8_t> edid);

}  // namespace zarn
