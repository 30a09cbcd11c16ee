#pragma once
// Preparing a mapping: from the saved configuration and the chosen target display to the mode the
// virtual display must have. Nothing is changed and nothing is written to any stream.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "config/config_file.hpp"
#include "display/display_record.hpp"
#include "mapping/mapping_error.hpp"
#include "mapping/session_platform.hpp"
#include "virtual_display/virtual_mode.hpp"

namespace zarn {

// The mode requested when no sizing is saved.
inline constexpr VirtualMode kDefaultVirtualMode{3840, 2160, 240, 1};

struct PreparedMapping {
    std::string target_id;  // as the caller gave it; matched later without regard to ASCII case
    VirtualMode mode;

    friend bool operator==(const PreparedMapping&, const PreparedMapping&) = default;
};

// Reads the configuration; with a saved sizing computes the plan and takes the refresh rate from
// it or, when it has none, from the target display (the only case that enumerates displays).
[[nodiscard]] std::expected<PreparedMapping, MappingError> prepare_mapping(
    std::string target_id, ConfigFileSystem& files, SessionPlatform& platform);

// The target display's refresh rate in millihertz.
[[nodiscard]] std::expected<std::uint32_t, MappingError> resolve_target(
    const std::string& target_id, SessionPlatform& platform);

// The records whose id equals `id` without regard to ASCII letter case, in list order.
[[nodiscard]] std::vector<DisplayRecord> filter_displays_by_id(
    std::span<const DisplayRecord> records, std::string_view id);

// A copy of the one physical record with that id, whose GDI device no other active output shares.
[[nodiscard]] std::expected<DisplayRecord, MappingError> find_display_by_id(
    std::span<const DisplayRecord> records, std::string_view id);

}  // namespace zarn
