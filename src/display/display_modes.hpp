#pragma once
// Changing display modes through the GDI mode interface: one display's mode, and re-applying a
// saved physical topology.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "display/display_config.hpp"
#include "display/display_enumeration.hpp"
#include "display/display_record.hpp"
#include "display/display_settings.hpp"
#include "virtual_display/virtual_mode.hpp"

namespace zarn {

// (numerator + denominator / 2) / denominator in 64-bit unsigned arithmetic; nothing for a zero
// denominator.
[[nodiscard]] std::optional<std::uint64_t> whole_hertz(std::uint32_t numerator,
                                                       std::uint32_t denominator) noexcept;

// Gives the display's GDI device the mode's size and whole-hertz rate, picked among the modes the
// device lists, without writing it to the registry (CDS_FULLSCREEN).
[[nodiscard]] std::expected<void, DisplayError> set_display_mode(DisplaySettingsApi& settings,
                                                                 const DisplayRecord& display,
                                                                 const VirtualMode& mode);

// Puts each saved physical display whose rectangle or refresh differs now back to its saved
// position, size and rate: every change is staged in the registry, then all are applied at once.
// The first failure ends the call; changes staged before it stay staged but are not applied.
[[nodiscard]] std::expected<void, DisplayError> apply_saved_topology(
    DisplayConfigApi& config, DisplaySettingsApi& settings, std::span<const DisplayRecord> saved,
    const SleepFunction& sleep = sleep_on_this_thread);

#ifdef _WIN32
// The same with the system's display settings.
[[nodiscard]] std::expected<void, DisplayError> set_display_mode(const DisplayRecord& display,
                                                                 const VirtualMode& mode);
[[nodiscard]] std::expected<void, DisplayError> apply_saved_topology(
    std::span<const DisplayRecord> saved);
#endif

}  // namespace zarn
