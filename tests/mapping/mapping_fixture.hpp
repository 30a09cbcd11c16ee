#pragma once
// Displays and a configuration folder shared by the mapping-session tests.

#include <filesystem>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "config/config_json.hpp"
#include "fakes/config_file_system_fake.hpp"
#include "fakes/session_platform_fake.hpp"
#include "mapping/mapping_session.hpp"

namespace zarn::testing {

inline const std::string kTargetId = "\\\\?\\DISPLAY#TGT5B7F#4&1#{e6f07b5f}";
inline const std::string kOtherId = "\\\\?\\DISPLAY#OTH1234#4&2#{e6f07b5f}";
inline const std::string kVirtualId = "\\\\?\\DISPLAY#ZRN0001#5&9#{e6f07b5f}";

inline DisplayRecord display_record(std::string id, std::string device, DisplayRect rect,
                                    bool is_virtual = false) {
    DisplayRecord record;
    record.id = std::move(id);
    record.name = "Monitor";
    record.device = std::move(device);
    record.rect = rect;
    record.native_width = static_cast<std::uint32_t>(rect.right - rect.left);
    record.native_height = static_cast<std::uint32_t>(rect.bottom - rect.top);
    record.refresh_numerator = 60000;
    record.refresh_denominator = 1000;
    record.is_primary = rect.left == 0 && rect.top == 0;
    record.is_virtual = is_virtual;
    return record;
}

inline DisplayRecord target_display() {
    return display_record(kTargetId, "\\\\.\\DISPLAY1", {0, 0, 2560, 1440});
}
inline DisplayRecord other_display() {
    return display_record(kOtherId, "\\\\.\\DISPLAY2", {-1920, 0, 0, 1080});
}
// Active at the requested default size.
inline DisplayRecord virtual_display_record(std::int32_t width = 3840, std::int32_t height = 2160) {
    return display_record(kVirtualId, "\\\\.\\DISPLAY3", {2560, 0, 2560 + width, height}, true);
}

// Makes the virtual display's arrival move the target to the right of it: the start's first
// enumeration lists the displays as they are, the next one (after the device's creation) the
// moved target with the virtual display. Gives the moved target.
inline DisplayRecord move_target_when_virtual_display_arrives(
    fakes::FakeSessionPlatform& platform) {
    DisplayRecord moved = target_display();
    moved.rect = {6400, 0, 8960, 1440};
    platform.enumerations = {
        std::vector<DisplayRecord>{target_display(), other_display()},
        std::vector<DisplayRecord>{moved, other_display(), virtual_display_record()}};
    return moved;
}

// A configuration with a saved sizing (a 27-inch 4K reference on a 27-inch 1440p target), with
// which prepare also looks at the displays.
inline AppConfig sized_config(std::optional<std::uint32_t> preferred_refresh_millihz) {
    AppConfig config;
    SizingRequest sizing;
    sizing.reference = {{3840, 2160}, DiagonalMm{685.8}, AspectRatio{16, 9}, Rotation::deg0};
    sizing.target = {{2560, 1440}, DiagonalMm{685.8}, AspectRatio{16, 9}, Rotation::deg0};
    sizing.strategy = SizingStrategy::match_physical_size;
    sizing.alignment = 2;
    sizing.preferred_refresh_millihz = preferred_refresh_millihz;
    config.sizing = sizing;
    return config;
}

// A platform with the target and one other physical display, whose device brings up the virtual
// display at once with the requested size.
class SessionPlatform : public fakes::FakeSessionPlatform {
public:
    SessionPlatform() {
        displays = {target_display(), other_display()};
        virtual_display = virtual_display_record();
    }
};

// The configuration file system with LOCALAPPDATA set and, when given, a configuration file.
class ConfigFolder {
public:
    ConfigFolder() {
        files.folders.insert(root());
        files.environment["LOCALAPPDATA"] = root().native();
    }

    static std::filesystem::path root() {
        return std::filesystem::path::preferred_separator == '\\'
                   ? std::filesystem::path(L"C:\\data")
                   : std::filesystem::path("/data");
    }
    std::filesystem::path file() const { return root() / "ZARN" / "config-v1.json"; }

    void save(const AppConfig& config) { files.files[file()] = config_to_pretty_json(config); }
    void write(std::string text) { files.files[file()] = std::move(text); }

    fakes::FakeConfigFileSystem files;
};

}  // namespace zarn::testing
