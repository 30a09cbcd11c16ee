#pragma once
// The display-configuration calls (QueryDisplayConfig and its family) and the EDID read, behind a
// small interface. Path and mode data come back in portable records holding the fields the
// enumeration reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct DisplayAdapterId {
    std::uint32_t low_part = 0;
    std::int32_t high_part = 0;

    friend bool operator==(const DisplayAdapterId&, const DisplayAdapterId&) = default;
};

// DISPLAYCONFIG_PATH_MODE_IDX_INVALID.
inline constexpr std::uint32_t kPathModeIndexInvalid = 0xFFFFFFFF;

struct DisplayPathSource {
    DisplayAdapterId adapter_id;
    std::uint32_t id = 0;
    std::uint32_t mode_index = kPathModeIndexInvalid;
};

// DISPLAYCONFIG_ROTATION values.
enum : std::uint32_t {
    kDisplayRotationIdentity = 1,
    kDisplayRotation90 = 2,
    kDisplayRotation180 = 3,
    kDisplayRotation270 = 4,
};

struct DisplayPathTarget {
    DisplayAdapterId adapter_id;
    std::uint32_t id = 0;
    std::uint32_t mode_index = kPathModeIndexInvalid;
    std::uint32_t rotation = kDisplayRotationIdentity;
    std::uint32_t refresh_numerator = 0;
    std::uint32_t refresh_denominator = 0;
};

struct DisplayPath {
    DisplayPathSource source;
    DisplayPathTarget target;
};

// DISPLAYCONFIG_MODE_INFO_TYPE values.
enum : std::uint32_t {
    kDisplayModeInfoSource = 1,
    kDisplayModeInfoTarget = 2,
    kDisplayModeInfoDesktopImage = 3,
};

struct DisplayModeInfo {
    std::uint32_t info_type = 0;
    // Source modes.
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::int32_t position_x = 0;
    std::int32_t position_y = 0;
    // Target modes: targetVideoSignalInfo.activeSize.
    std::uint32_t active_cx = 0;
    std::uint32_t active_cy = 0;
};

struct DisplayConfigQuery {
    std::uint32_t result = 0;  // QueryDisplayConfig's return value
    // The counts the call wrote back; the arrays keep the length they were allocated with.
    std::uint32_t path_count = 0;
    std::uint32_t mode_count = 0;
    std::vector<DisplayPath> paths;
    std::vector<DisplayModeInfo> modes;
};

// Names come back as the system's whole fixed-length UTF-16 arrays, NULs included.
struct DisplayTargetNames {
    std::u16string friendly_name;        // monitorFriendlyDeviceName, 64 units
    std::u16string monitor_device_path;  // monitorDevicePath, 128 units
};

class DisplayConfigApi {
public:
    virtual ~DisplayConfigApi() = default;

    // GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS) with both counts set to 0 first.
    virtual std::uint32_t buffer_sizes(std::uint32_t& path_count, std::uint32_t& mode_count) = 0;

    // QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS) into zero-filled arrays of the given lengths.
    virtual DisplayConfigQuery query(std::uint32_t path_count, std::uint32_t mode_count) = 0;

    // DisplayConfigGetDeviceInfo requests; each returns the call's result, 0 on success.
    virtual std::uint32_t source_name(const DisplayPathSource& source,
                                      std::u16string& gdi_device_name) = 0;
    virtual std::uint32_t target_name(const DisplayPathTarget& target,
                                      DisplayTargetNames& names) = 0;
    virtual std::uint32_t adapter_name(const DisplayAdapterId& adapter,
                                       std::u16string& adapter_device_path) = 0;

    // The monitor's EDID bytes for a monitor device path, or nothing when any step of the read
    // fails (best effort).
    virtual std::optional<std::vector<std::uint8_t>> read_edid(std::string_view monitor_id) = 0;
};

}  // namespace zarn
