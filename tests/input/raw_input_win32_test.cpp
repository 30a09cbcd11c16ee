// The raw-input record as the capture reads it, on records built by hand: under Wine the raw
// mouse deltas are wrong while a hook swallows moves, so the step from the system's record to
// the captured cursor's motion is checked here rather than end to end.
#include "input/raw_input_win32.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/input_platform_fake.hpp"
#include "input/input_capture.hpp"

namespace zarn {
namespace {

using ::testing::ElementsAre;

RAWINPUT mouse_record(LONG dx, LONG dy, USHORT flags, ULONG extra = 0) {
    RAWINPUT record{};
    record.header.dwType = RIM_TYPEMOUSE;
    record.header.dwSize = sizeof(RAWINPUT);
    record.data.mouse.usFlags = flags;
    record.data.mouse.ulButtons = 0x00780400;  // a wheel turn: not read, the hook injects it
    record.data.mouse.lLastX = dx;
    record.data.mouse.lLastY = dy;
    record.data.mouse.ulExtraInformation = extra;
    return record;
}

TEST(RawInputRecord, ReadsTypeFlagsDeltasAndExtraInformation) {
    const RawInputRead relative =
        raw_input_read_from(sizeof(RAWINPUT), mouse_record(7, -300, MOUSE_MOVE_RELATIVE, 0xABCD1235));
    EXPECT_EQ(relative.count, kRawInputSize);
    EXPECT_EQ(relative.type, kRimTypeMouse);
    EXPECT_EQ(relative.flags, 0);
    EXPECT_EQ(relative.last_x, 7);
    EXPECT_EQ(relative.last_y, -300);
    EXPECT_EQ(relative.extra_information, 0xABCD1235u);

    const RawInputRead absolute = raw_input_read_from(
        sizeof(RAWINPUT), mouse_record(65535, 12, MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP));
    EXPECT_EQ(absolute.flags, MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP);
    EXPECT_EQ(absolute.last_x, 65535);
    EXPECT_EQ(absolute.last_y, 12);

    RAWINPUT keyboard{};
    keyboard.header.dwType = RIM_TYPEKEYBOARD;
    keyboard.data.keyboard.VKey = 0x41;
    const RawInputRead key = raw_input_read_from(sizeof(RAWINPUT), keyboard);
    EXPECT_EQ(key.type, static_cast<std::uint32_t>(RIM_TYPEKEYBOARD));
    EXPECT_EQ(key.last_x, 0);
    EXPECT_EQ(key.last_y, 0);

    // A short read, or the error value, keeps only its count.
    for (const UINT count : {UINT{40}, static_cast<UINT>(-1)}) {
        const RawInputRead failed = raw_input_read_from(count, mouse_record(7, -300, 0, 1));
        EXPECT_EQ(failed.count, count);
        EXPECT_EQ(failed.last_x, 0);
        EXPECT_EQ(failed.last_y, 0);
        EXPECT_EQ(failed.extra_information, 0u);
    }
}

TEST(RawInputRecord, RelativeRecordMovesTheCapturedCursorAbsoluteOneReleases) {
    fakes::FakeInputPlatform fake;
    ASSERT_TRUE(start_capture(fake, fake.window(), {0, 0, 1920, 1080}, {1920, 0, 5760, 2160}));
    ASSERT_EQ(handle_input_message(fake, kWmLButtonDown, 1, (540 << 16) | 960), 0);
    ASSERT_TRUE(current_input_mapper()->capturing);
    fake.calls.clear();

    fake.raw = raw_input_read_from(sizeof(RAWINPUT), mouse_record(7, -300, MOUSE_MOVE_RELATIVE));
    EXPECT_EQ(handle_input_message(fake, kWmInput, 1, 5), 0);
    EXPECT_EQ(current_input_mapper()->cursor_x, 967);
    EXPECT_EQ(current_input_mapper()->cursor_y, 240);

    fake.raw = raw_input_read_from(sizeof(RAWINPUT), mouse_record(7, -300, MOUSE_MOVE_ABSOLUTE));
    EXPECT_EQ(handle_input_message(fake, kWmInput, 1, 6), 0);
    EXPECT_EQ(current_input_mapper()->cursor_x, 967);
    EXPECT_EQ(current_input_mapper()->cursor_y, 240);
    EXPECT_THAT(fake.actions(), ElementsAre("raw 5", "raw 6", "post 3"));
    stop_capture(fake);
}

}  // namespace
}  // namespace zarn
