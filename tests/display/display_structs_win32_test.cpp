// The copies between the system's display structures and the portable records, field by field,
// and one real change call with a record made by them.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "display/display_structs_win32.hpp"
#include "display/display_win32.hpp"

namespace zarn {
namespace {

// Each path field gets its own value, so a copy into the wrong field would show; the negative high
// part of the adapter id checks that the sign survives.
TEST(DisplayStructsWin32, PathOutOfQueryDisplayConfig) {
    DISPLAYCONFIG_PATH_INFO path{};
    path.sourceInfo.adapterId = {0x1111, -2};
    path.sourceInfo.id = 3;
    path.sourceInfo.modeInfoIdx = 4;
    path.targetInfo.adapterId = {0x5555, 6};
    path.targetInfo.id = 7;
    path.targetInfo.modeInfoIdx = 8;
    path.targetInfo.rotation = DISPLAYCONFIG_ROTATION_ROTATE270;
    // A 59.94 Hz rate stays as numerator 59940 over 1000 and is not reduced.
    path.targetInfo.refreshRate = {59940, 1000};

    const DisplayPath out = display_path_from(path);
    EXPECT_EQ(out.source.adapter_id, (DisplayAdapterId{0x1111, -2}));
    EXPECT_EQ(out.source.id, 3u);
    EXPECT_EQ(out.source.mode_index, 4u);
    EXPECT_EQ(out.target.adapter_id, (DisplayAdapterId{0x5555, 6}));
    EXPECT_EQ(out.target.id, 7u);
    EXPECT_EQ(out.target.mode_index, 8u);
    EXPECT_EQ(out.target.rotation, kDisplayRotation270);
    EXPECT_EQ(out.target.refresh_numerator, 59940u);
    EXPECT_EQ(out.target.refresh_denominator, 1000u);
}

// Only the fields of the mode's own kind are copied: a source mode leaves the active size at zero
// and a target mode leaves the source size at zero.
TEST(DisplayStructsWin32, ModesOutOfQueryDisplayConfig) {
    DISPLAYCONFIG_MODE_INFO source{};
    source.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
    source.sourceMode.width = 2560;
    source.sourceMode.height = 1440;
    // Negative positions place the source up and to the left of the primary and must keep their
    // sign.
    source.sourceMode.position = {-2560, -300};
    const DisplayModeInfo source_out = display_mode_info_from(source);
    EXPECT_EQ(source_out.info_type, kDisplayModeInfoSource);
    EXPECT_EQ(source_out.source_width, 2560u);
    EXPECT_EQ(source_out.source_height, 1440u);
    EXPECT_EQ(source_out.position_x, -2560);
    EXPECT_EQ(source_out.position_y, -300);
    EXPECT_EQ(source_out.active_cx, 0u);

    DISPLAYCONFIG_MODE_INFO target{};
    target.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
    target.targetMode.targetVideoSignalInfo.activeSize = {3840, 2160};
    const DisplayModeInfo target_out = display_mode_info_from(target);
    EXPECT_EQ(target_out.info_type, kDisplayModeInfoTarget);
    EXPECT_EQ(target_out.active_cx, 3840u);
    EXPECT_EQ(target_out.active_cy, 2160u);
    EXPECT_EQ(target_out.source_width, 0u);

    // A desktop-image mode only needs its kind carried over.
    DISPLAYCONFIG_MODE_INFO image{};
    image.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_DESKTOP_IMAGE;
    EXPECT_EQ(display_mode_info_from(image).info_type, kDisplayModeInfoDesktopImage);
}

TEST(DisplayStructsWin32, ModeRecordKeepsTheWholeDevmodeAndGivesItBackChanged) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    mode.dmPelsWidth = 1920;
    mode.dmPelsHeight = 1080;
    mode.dmBitsPerPel = 32;
    mode.dmDisplayFrequency = 144;
    mode.dmPosition = {-1920, 40};
    mode.dmDisplayOrientation = DMDO_180;
    // Twelve bytes are the five UTF-16 letters plus a terminating NUL.
    std::memcpy(mode.dmDeviceName, L"probe", 12);

    const DisplayModeRecord record = mode_record_from(mode);
    EXPECT_EQ(record.width, 1920u);
    EXPECT_EQ(record.height, 1080u);
    EXPECT_EQ(record.frequency, 144u);
    EXPECT_EQ(record.position_x, -1920);
    EXPECT_EQ(record.position_y, 40);
    EXPECT_EQ(record.fields, mode.dmFields);
    // The record keeps the whole DEVMODEW as bytes, so fields with no portable counterpart can
    // come back later.
    EXPECT_EQ(std::memcmp(record.system_record.data(), &mode, sizeof mode), 0);

    // Changed as apply_saved_topology changes it; every other field as enumerated.
    DisplayModeRecord changed = record;
    changed.width = 2560;
    changed.height = 1440;
    changed.frequency = 60;
    changed.position_x = 1920;
    changed.position_y = -1440;
    changed.fields =
        kDmPosition | kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency;
    changed.system_record[offsetof(DEVMODEW, dmSize)] = 0;            // a wrong size
    changed.system_record[offsetof(DEVMODEW, dmDriverExtra)] = 0x40;  // and driver data
    const DEVMODEW out = devmode_from(changed);
    // devmode_from writes the header itself, sizeof(DEVMODEW) of 220 and no driver extra, whatever
    // the stored bytes hold.
    EXPECT_EQ(out.dmSize, 220u);
    EXPECT_EQ(out.dmDriverExtra, 0u);
    EXPECT_EQ(out.dmPelsWidth, 2560u);
    EXPECT_EQ(out.dmPelsHeight, 1440u);
    EXPECT_EQ(out.dmDisplayFrequency, 60u);
    EXPECT_EQ(out.dmPosition.x, 1920);
    EXPECT_EQ(out.dmPosition.y, -1440);
    // dmFields comes from the record's fields alone: the five flags set on changed.fields, with
    // none kept from the enumerated mask.
    EXPECT_EQ(out.dmFields, 0x5C0020u);
    // Bits per pixel, orientation and device name have no portable field that changed, so they
    // come back from the stored bytes.
    EXPECT_EQ(out.dmBitsPerPel, 32u);
    EXPECT_EQ(out.dmDisplayOrientation, static_cast<DWORD>(DMDO_180));
    EXPECT_STREQ(out.dmDeviceName, L"probe");
}

// A record that went through both copies is one the system accepts: testing the current mode
// of the primary display changes nothing and succeeds.
TEST(DisplayStructsWin32, SystemAcceptsTheCurrentModeOnTest) {
    Win32DisplaySettings settings;
    auto current = settings.enum_mode("\\\\.\\DISPLAY1", ENUM_CURRENT_SETTINGS);
    ASSERT_TRUE(current.has_value());
    // The mask is set to the four mode fields, which leaves position out of the request.
    current->fields = kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency;
    // CDS_TEST only asks whether the mode would be accepted, so the display is left as it was.
    EXPECT_EQ(settings.change("\\\\.\\DISPLAY1", &*current, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
}

}  // namespace
}  // namespace zarn
