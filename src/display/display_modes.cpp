/*
 * Sets a display's mode and restores a saved arrangement of displays through DisplaySettingsApi.
 * Both look up a mode that the device itself lists, matching width, height and refresh rounded to
 * whole hertz, then hand that record back to settings.change with the fields to apply.
 * apply_saved_topology first reads the live displays and stages a change for each display that
 * differs. Only then does it make a single change with no device, which applies everything staged.
 */
#include "display/display_modes.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace zarn {
namespace {

constexpr std::uint32_t kSetModeFields =
    kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency;  // 0x5C0000
constexpr std::uint32_t kStageFields = kSetModeFields | kDmPosition;     // 0x5C0020
constexpr std::uint32_t kStageFlags = kCdsUpdateRegistry | kCdsNoReset;  // 0x10000001

std::string mode_text(std::uint32_t width, std::uint32_t height, std::uint64_t hz) {
    return std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(hz);
}

std::unexpected<DisplayError> fail(std::string message) {
    return std::unexpected(DisplayError{std::move(message)});
}

// The first mode the device lists with this size and whole-hertz rate.
std::optional<DisplayModeRecord> find_mode(DisplaySettingsApi& settings, std::string_view device,
                                           std::uint32_t width, std::uint32_t height,
                                           std::uint64_t hz) {
    // Counts up until enum_mode returns nothing; the first listed match wins.
    for (std::uint32_t index = 0; index != std::numeric_limits<std::uint32_t>::max(); ++index) {
        auto mode = settings.enum_mode(device, index);
        if (!mode) {
            return std::nullopt;
        }
        if (mode->width == width && mode->height == height && mode->frequency == hz) {
            return mode;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> whole_hertz(std::uint32_t numerator,
                                         std::uint32_t denominator) noexcept {
    if (denominator == 0) {
        return std::nullopt;
    }
    const std::uint64_t n = numerator;
    const std::uint64_t d = denominator;
    // Rounds half up in 64 bits so the sum cannot overflow: 60000/1001 gives (60000+500)/1001 =
    // 60, and 59940/1000 also gives 60.
    return (n + d / 2) / d;
}

std::expected<void, DisplayError> set_display_mode(DisplaySettingsApi& settings,
                                                   const DisplayRecord& display,
                                                   const VirtualMode& mode) {
    const auto hz = whole_hertz(mode.refresh_numerator, mode.refresh_denominator);
    if (!hz) {
        return fail("requested refresh rate is invalid");
    }
    const std::string wanted = mode_text(mode.width, mode.height, *hz);
    auto record = find_mode(settings, display.device, mode.width, mode.height, *hz);
    if (!record) {
        return fail(display.device + " does not expose requested mode " + wanted);
    }
    // Marks which fields of the listed mode the change applies.
    record->fields = kSetModeFields;
    const std::int32_t status = settings.change(display.device, &*record, kCdsFullscreen);
    if (status != kDispChangeSuccessful) {
        return fail("ChangeDisplaySettingsExW(" + display.device + ") rejected " + wanted +
                    " with status " + std::to_string(status));
    }
    return {};
}

std::expected<void, DisplayError> apply_saved_topology(DisplayConfigApi& config,
                                                       DisplaySettingsApi& settings,
                                                       std::span<const DisplayRecord> saved,
                                                       const SleepFunction& sleep) {
    // Compares against the live configuration, read with the same retrying enumeration.
    auto current = enumerate_displays(config, sleep);
    if (!current) {
        return std::unexpected(std::move(current.error()));
    }

    bool staged = false;
    for (const DisplayRecord& want : saved) {
        // Virtual displays are not restored, and saved displays that are no longer active are
        // skipped without error.
        if (want.is_virtual) {
            continue;
        }
        auto now = std::ranges::find_if(
            *current, [&](const DisplayRecord& r) { return display_ids_equal(r.id, want.id); });
        if (now == current->end()) {
            continue;  // no longer active
        }
        // Displays whose rectangle and refresh already match are left alone, so an unchanged
        // arrangement stages nothing.
        if (now->rect == want.rect && now->refresh_numerator == want.refresh_numerator &&
            now->refresh_denominator == want.refresh_denominator) {
            continue;
        }

        // Signed 32-bit differences that wrap instead of overflowing.
        const auto width = static_cast<std::int32_t>(static_cast<std::uint32_t>(want.rect.right) -
                                                     static_cast<std::uint32_t>(want.rect.left));
        const auto height = static_cast<std::int32_t>(static_cast<std::uint32_t>(want.rect.bottom) -
                                                      static_cast<std::uint32_t>(want.rect.top));
        // A right edge left of the left edge gives a negative width, e.g. left 100 and right 50
        // give -50; a width of 0 passes on to find_mode.
        if (width < 0) {
            return fail("saved display width is invalid");
        }
        if (height < 0) {
            return fail("saved display height is invalid");
        }
        const auto hz = whole_hertz(want.refresh_numerator, want.refresh_denominator);
        if (!hz) {
            return fail("saved display refresh rate is invalid");
        }

        const auto w = static_cast<std::uint32_t>(width);
        const auto h = static_cast<std::uint32_t>(height);
        auto record = find_mode(settings, now->device, w, h, *hz);
        if (!record) {
            return fail(now->device + " no longer exposes saved mode " + mode_text(w, h, *hz));
        }
        // The listed mode is placed where the saved rectangle put the display.
        record->position_x = want.rect.left;
        record->position_y = want.rect.top;
        record->fields = kStageFields;
        // Stages the change without applying it. An error returns at once, before the final apply.
        const std::int32_t status = settings.change(now->device, &*record, kStageFlags);
        if (status != kDispChangeSuccessful) {
            return fail("could not stage saved topology for " + now->device + ": status " +
                        std::to_string(status));
        }
        staged = true;
    }

    if (staged) {
        // A change with no device, no mode and no flags applies the staged changes together; it
        // runs only when at least one display was staged.
        const std::int32_t status = settings.change(std::nullopt, nullptr, 0);
        if (status != kDispChangeSuccessful) {
            return fail("could not apply saved physical topology: status " +
                        std::to_string(status));
        }
    }
    return {};
}

}  // namespace zarn
