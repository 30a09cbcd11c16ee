#pragma once
// Builders for display-configuration fixtures shared by the display tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/display_config.hpp"
#include "fakes/display_config_fake.hpp"

namespace zarn::testing {

// A name as the system hands it over: a fixed-length array padded with NULs.
inline std::u16string fixed_name(std::u16string_view text, std::size_t length) {
    std::u16string units(text);
    units.resize(length, u'\0');
    return units;
}

struct FakeScreen {
    std::uint32_t id = 0;  // source id, target id and adapter low part
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    // Active size of the target mode; nothing leaves the path without a target mode.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> active_size;
    std::uint32_t rotation = kDisplayRotationIdentity;
    std::uint32_t refresh_numerator = 60000;
    std::uint32_t refresh_denominator = 1000;
    std::u16string friendly_name = u"Monitor";
    std::u16string adapter_path = u"\\\\?\\PCI#VEN_10DE&DEV_2684#4&1&0#{5b45201d-f2f2-4f3b-85bb}";
};

inline std::string monitor_id(std::uint32_t id) {
    return "\\\\?\\DISPLAY#GSM5B7F#5&2c9d0f8&0&UID" + std::to_string(id) +
           "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
}

// Adds one active path with its source mode (and target mode) and names; returns the path.
inline DisplayPath& add_screen(fakes::FakeDisplayConfig& config, const FakeScreen& screen) {
    DisplayModeInfo source;
    source.info_type = kDisplayModeInfoSource;
    source.source_width = screen.width;
    source.source_height = screen.height;
    source.position_x = screen.x;
    source.position_y = screen.y;

    DisplayPath path;
    path.source.adapter_id = {screen.id, 0};
    path.source.id = screen.id;
    path.source.mode_index = static_cast<std::uint32_t>(config.modes.size());
    config.modes.push_back(source);
    path.target.adapter_id = {screen.id, 0};
    path.target.id = screen.id;
    path.target.rotation = screen.rotation;
    path.target.refresh_numerator = screen.refresh_numerator;
    path.target.refresh_denominator = screen.refresh_denominator;
    if (screen.active_size) {
        DisplayModeInfo target;
        target.info_type = kDisplayModeInfoTarget;
        target.active_cx = screen.active_size->first;
        target.active_cy = screen.active_size->second;
        path.target.mode_index = static_cast<std::uint32_t>(config.modes.size());
        config.modes.push_back(target);
    }
    config.paths.push_back(path);

    const std::string id = monitor_id(screen.id);
    config.source_names[screen.id] = fixed_name(
        u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + screen.id)), 32);
    config.target_names[screen.id] =
        DisplayTargetNames{fixed_name(screen.friendly_name, 64),
                           fixed_name(std::u16string(id.begin(), id.end()), 128)};
    config.adapter_paths[screen.id] = fixed_name(screen.adapter_path, 128);
    return config.paths.back();
}

}  // namespace zarn::testing
