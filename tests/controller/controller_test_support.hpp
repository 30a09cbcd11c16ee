#pragma once
// Display records and rows for the controller's tests.

#include <string>

#include "display/display_record.hpp"
#include "ui/display_rows.hpp"

namespace zarn::test {

inline DisplayRecord record(std::string id, std::string name) {
    DisplayRecord r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.device = "\\\\.\\DISPLAY1";
    r.rect = {0, 0, 1920, 1080};
    r.native_width = 1920;
    r.native_height = 1080;
    r.refresh_numerator = 60000;
    r.refresh_denominator = 1000;
    r.physical_width_mm = 527.0;
    r.physical_height_mm = 296.0;
    return r;
}

// A row of `width` × `height` desktop pixels (also its native size), with the physical size of
// a 27" 16:9 monitor unless `has_size` is false.
inline DisplayRow row(std::string id, std::string name = "Monitor", std::int32_t width = 3840,
                      std::int32_t height = 2160, bool has_size = true) {
    DisplayRow r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.label = r.name + " \u00B7 " + std::to_string(width) + "\u00D7" + std::to_string(height);
    r.width = width;
    r.height = height;
    r.native_width = static_cast<std::uint32_t>(width);
    r.native_height = static_cast<std::uint32_t>(height);
    if (has_size) {
        r.physical_width_mm = 597.7;
        r.physical_height_mm = 336.2;
    }
    return r;
}

}  // namespace zarn::test
