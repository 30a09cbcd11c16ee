/*
 * Turns the active display paths from a DisplayConfigApi into DisplayRecords and retries when a
 * read fails. enumerate_displays runs enumerate_once up to kEnumerationAttempts times with a pause
 * after each failure. enumerate_once sizes and queries the configuration, querying again while the
 * buffers come back too small, then has build_record fetch the names, mode sizes and EDID size of
 * each path. Any failing call discards the whole attempt. read_edid_physical_size decodes the EDID
 * bytes that the api returns.
 */
#include "display/display_enumeration.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "common/utf.hpp"

namespace zarn {
namespace {

// The status that sends enumerate_once back to read the buffer sizes again instead of failing at
// once.
constexpr std::uint32_t kErrorInsufficientBuffer = 122;

// The adapter path of the system's own virtual display device contains its instance path in one
// of these forms (compared in ASCII lower case).
constexpr std::string_view kVirtualAdapterMarkers[] = {
    "swd#zarn#virtualdisplay-01",
    "swd\\zarn\\virtualdisplay-01",
};

DisplayError call_failed(std::string_view call, std::uint32_t code) {
    std::string message(call);
    message += " failed with Win32 error ";
    message += std::to_string(code);
    return DisplayError{std::move(message)};
}

// A fixed-length UTF-16 name: the units before the first NUL (all of them when there is none),
// with U+FFFD in place of ill-formed UTF-16.
std::string decode_name(std::u16string_view units) {
    return utf16_to_utf8(until_nul(units));
}

// Takes the path by value so it can be lower-cased in place; a match on either marker anywhere in
// the path counts.
bool is_virtual_adapter(std::string adapter_path) {
    std::ranges::transform(adapter_path, adapter_path.begin(), ascii_lower);
    return std::ranges::any_of(kVirtualAdapterMarkers, [&](std::string_view marker) {
        return adapter_path.find(marker) != std::string::npos;
    });
}

// Unknown values, including 0, fall back to no rotation.
Rotation rotation_from(std::uint32_t value) {
    switch (value) {
        case kDisplayRotation90:
            return Rotation::deg90;
        case kDisplayRotation180:
            return Rotation::deg180;
        case kDisplayRotation270:
            return Rotation::deg270;
        default:
            return Rotation::deg0;
    }
}

const DisplayModeInfo* mode_of_type(std::span<const DisplayModeInfo> modes, std::uint32_t index,
                                    std::uint32_t type) {
    // kPathModeIndexInvalid is always out of range here, and a mode of another type is treated the
    // same as a missing one.
    if (index >= modes.size() || modes[index].info_type != type) {
        return nullptr;
    }
    return &modes[index];
}

// Signed 32-bit sum that wraps instead of overflowing.
std::int32_t add_wrapping(std::int32_t origin, std::uint32_t extent) {
    // Example: -1920 + 1920 gives 0, and 2147483000 + 1000 wraps to a negative value rather than
    // overflowing.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(origin) + extent);
}

// The record of one path; nothing when the path has no usable source mode.
std::expected<std::optional<DisplayRecord>, DisplayError> build_record(
    DisplayConfigApi& api, const DisplayPath& path, std::span<const DisplayModeInfo> modes) {
    std::u16string source_name;
    // All three names are fetched before the source mode is checked, so a name failure fails the
    // attempt even for a path that would be skipped.
    if (auto result = api.source_name(path.source, source_name); result != 0) {
        return std::unexpected(call_failed("DisplayConfigGetDeviceInfo(source)", result));
    }
    DisplayTargetNames target_names;
    if (auto result = api.target_name(path.target, target_names); result != 0) {
        return std::unexpected(call_failed("DisplayConfigGetDeviceInfo(target)", result));
    }
    std::u16string adapter_path;
    if (auto result = api.adapter_name(path.source.adapter_id, adapter_path); result != 0) {
        return std::unexpected(call_failed("DisplayConfigGetDeviceInfo(adapter)", result));
    }

    const DisplayModeInfo* source_mode =
        mode_of_type(modes, path.source.mode_index, kDisplayModeInfoSource);
    if (source_mode == nullptr) {
        return std::optional<DisplayRecord>{};
    }

    DisplayRecord record;
    record.rotation = rotation_from(path.target.rotation);
    record.rect.left = source_mode->position_x;
    record.rect.top = source_mode->position_y;
    record.rect.right = add_wrapping(record.rect.left, source_mode->source_width);
    record.rect.bottom = add_wrapping(record.rect.top, source_mode->source_height);

    const DisplayModeInfo* target_mode =
        mode_of_type(modes, path.target.mode_index, kDisplayModeInfoTarget);
    // The target's active size comes first. When it is missing or zero, the source size stands in,
    // swapped if swaps_sides holds for the rotation, so a 1080x1920 source gives 1920x1080.
    if (target_mode != nullptr && target_mode->active_cx != 0 && target_mode->active_cy != 0) {
        record.native_width = target_mode->active_cx;
        record.native_height = target_mode->active_cy;
    } else if (swaps_sides(record.rotation)) {
        record.native_width = source_mode->source_height;
        record.native_height = source_mode->source_width;
    } else {
        record.native_width = source_mode->source_width;
        record.native_height = source_mode->source_height;
    }

    record.id = decode_name(target_names.monitor_device_path);
    record.name = decode_name(target_names.friendly_name);
    record.device = decode_name(source_name);

    // The EDID is best effort: a failed read or unusable bytes leave the physical size fields at
    // their defaults.
    if (auto edid = api.read_edid(record.id)) {
        if (auto size = read_edid_physical_size(*edid)) {
            record.physical_width_mm = size->width_mm;
            record.physical_height_mm = size->height_mm;
        }
    }

    record.is_virtual = is_virtual_adapter(decode_name(adapter_path));
    // The display counted as primary is the one whose rectangle starts at the desktop origin
    // (0,0).
    record.is_primary = record.rect.left == 0 && record.rect.top == 0;
    record.refresh_numerator = path.target.refresh_numerator;
    record.refresh_denominator = path.target.refresh_denominator;
    return record;
}

std::expected<std::vector<DisplayRecord>, DisplayError> enumerate_once(DisplayConfigApi& api) {
    DisplayConfigQuery query;
    for (int queries = 1;; ++queries) {
        std::uint32_t path_count = 0;
        std::uint32_t mode_count = 0;
        // The sizes are read again on every pass because the configuration can change between this
        // call and the query.
        if (auto result = api.buffer_sizes(path_count, mode_count); result != 0) {
            return std::unexpected(call_failed("GetDisplayConfigBufferSizes", result));
        }
        query = api.query(path_count, mode_count);
        if (query.result == 0) {
            break;
        }
        if (query.result != kErrorInsufficientBuffer) {
            return std::unexpected(call_failed("QueryDisplayConfig", query.result));
        }
        // After kQueriesPerAttempt too-small results the attempt fails, and enumerate_displays
        // retries it.
        if (queries == kQueriesPerAttempt) {
            return std::unexpected(
                DisplayError{"display topology kept changing while it was read"});
        }
    }

    const auto path_count = std::min<std::size_t>(query.path_count, query.paths.size());
    const auto mode_count = std::min<std::size_t>(query.mode_count, query.modes.size());
    std::span<const DisplayModeInfo> modes(query.modes.data(), mode_count);

    std::vector<DisplayRecord> records;
    records.reserve(path_count);
    for (std::size_t i = 0; i < path_count; ++i) {
        // The first error ends the attempt, and the records already built are dropped.
        auto record = build_record(api, query.paths[i], modes);
        if (!record) {
            return std::unexpected(std::move(record.error()));
        }
        if (*record) {
            records.push_back(std::move(**record));
        }
    }
    return records;
}

}  // namespace

void sleep_on_this_thread(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

std::expected<std::vector<DisplayRecord>, DisplayError> enumerate_displays(
    DisplayConfigApi& api, const SleepFunction& sleep) {
    DisplayError last_error;
    // The pause follows every failed attempt, the last one included, so five failures mean five
    // sleeps.
    for (int attempt = 0; attempt < kEnumerationAttempts; ++attempt) {
        auto records = enumerate_once(api);
        if (records) {
            return records;
        }
        last_error = std::move(records.error());
        sleep(kEnumerationRetryPause);
    }
    return std::unexpected(std::move(last_error));
}

std::optional<PhysicalSizeMm> read_edid_physical_size(std::span<const std::uint8_t> edid) {
    constexpr std::size_t kEdidBlockSize = 128;
    constexpr std::uint8_t kHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < kEdidBlockSize || !std::ranges::equal(edid.first(8), kHeader)) {
        return std::nullopt;
    }
    // Checks the four 18-byte slots in order, and the first one giving a nonzero width and height
    // wins.
    for (std::size_t offset : {54u, 72u, 90u, 108u}) {
        auto block = edid.subspan(offset, 18);
        if (block[0] == 0 && block[1] == 0) {
            continue;  // not a detailed timing descriptor
        }
        // Byte 12 or 13 holds the low 8 bits and one half of byte 14 holds the high 4 bits. For
        // example, 60, 20 and 0x21 give 60+512=572 mm by 20+256=276 mm.
        const unsigned horizontal = block[12] + (block[14] & 0xF0u) * 16u;
        const unsigned vertical = block[13] + (block[14] & 0x0Fu) * 256u;
        if (horizontal != 0 && vertical != 0) {
            return PhysicalSizeMm{static_cast<double>(horizontal), static_cast<double>(vertical)};
        }
    }
    // Fallback in centimetres: 53 and 30 give 530 x 300 mm, and a 0 in either means no size.
    if (edid[21] != 0 && edid[22] != 0) {
        return PhysicalSizeMm{10.0 * edid[21], 10.0 * edid[22]};
    }
    return std::nullopt;
}

}  // namespace zarn
