#include "mapping/prepare.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "config/sizing.hpp"

namespace zarn {
namespace {

std::unexpected<MappingError> fail(MappingStage stage, std::string message) {
    return std::unexpected(MappingError{stage, std::move(message)});
}

}  // namespace

std::vector<DisplayRecord> filter_displays_by_id(std::span<const DisplayRecord> records,
                                                 std::string_view id) {
    std::vector<DisplayRecord> matches;
    for (const DisplayRecord& record : records) {
        if (display_ids_equal(record.id, id)) {
            matches.push_back(record);
        }
    }
    return matches;
}

std::expected<DisplayRecord, MappingError> find_display_by_id(
    std::span<const DisplayRecord> records, std::string_view id) {
    std::vector<DisplayRecord> matches = filter_displays_by_id(records, id);
    if (matches.empty()) {
        return fail(MappingStage::target, "active display id not found: " + std::string(id));
    }
    if (matches.size() > 1) {
        return fail(MappingStage::target, "display id is ambiguous: " + std::string(id));
    }
    DisplayRecord& match = matches.front();
    if (match.is_virtual) {
        return fail(MappingStage::target, "the physical output cannot be the ZARN virtual display");
    }
    // GDI device names follow the same ASCII-case-insensitive rule as ids.
    const auto sharing = std::ranges::count_if(records, [&](const DisplayRecord& record) {
        return display_ids_equal(record.device, match.device);
    });
    if (sharing != 1) {
        return fail(MappingStage::target,
                    "cloned outputs sharing one GDI display name are not supported");
    }
    return std::move(match);
}

std::expected<std::uint32_t, MappingError> resolve_target(const std::string& target_id,
                                                          SessionPlatform& platform) {
    auto records = platform.enumerate_displays();
    if (!records) {
        return fail(MappingStage::target, std::move(records.error().message));
    }
    auto target = find_display_by_id(*records, target_id);
    if (!target) {
        return std::unexpected(std::move(target.error()));
    }
    const std::uint64_t numerator = target->refresh_numerator;
    const std::uint64_t denominator = target->refresh_denominator;
    if (numerator == 0 || denominator == 0) {
        return fail(MappingStage::mode, "target display reported an invalid refresh rate");
    }
    const std::uint64_t millihertz = numerator * 1000 / denominator;
    if (millihertz > UINT32_MAX || numerator * 1000 < denominator) {
        return fail(MappingStage::mode, "target refresh rate is outside the supported range");
    }
    return static_cast<std::uint32_t>(millihertz);
}

std::expected<PreparedMapping, MappingError> prepare_mapping(std::string target_id,
                                                             ConfigFileSystem& files,
                                                             SessionPlatform& platform) {
    auto path = config_path(files);
    if (!path) {
        return fail(MappingStage::config, std::move(path.error().message));
    }
    auto loaded = load_config(files, *path);
    if (!loaded) {
        return fail(MappingStage::config, std::move(loaded.error().message));
    }
    if (loaded->warning) {
        return fail(MappingStage::config,
                    *loaded->warning + "; reset or repair the configuration before mapping");
    }
    if (!loaded->config.sizing) {
        return PreparedMapping{std::move(target_id), kDefaultVirtualMode};
    }
    auto plan = calculate_sizing_plan(*loaded->config.sizing);
    if (!plan) {
        return fail(MappingStage::geometry, std::move(plan.error().message));
    }
    std::uint32_t millihertz = 0;
    if (plan->preferred_refresh_millihz) {
        millihertz = *plan->preferred_refresh_millihz;
    } else {
        auto resolved = resolve_target(target_id, platform);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        millihertz = *resolved;
    }
    if (millihertz == 0) {
        return fail(MappingStage::mode, "virtual refresh must be non-zero");
    }
    const std::uint32_t divisor = std::gcd(millihertz, std::uint32_t{1000});
    const VirtualMode mode{plan->virtual_width, plan->virtual_height, millihertz / divisor,
                           1000 / divisor};
    if (auto valid = validate_virtual_mode(mode); !valid) {
        return fail(MappingStage::mode, std::move(valid.error()));
    }
    return PreparedMapping{std::move(target_id), mode};
}

}  // namespace zarn
