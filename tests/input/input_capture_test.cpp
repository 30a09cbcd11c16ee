// The input capture against the fake platform: start and its undo order, the click that starts
// the capture, the hooks' decisions, raw motion, release and stop.
#include "input/input_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "fakes/input_platform_fake.hpp"

namespace zarn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Target and virtual display as left, top, right, bottom. The virtual one is 3840 by 2160, twice
// the target in each direction, so client 960,540 maps to 1920 + 1920 = 3840 and 0 + 1080 = 1080.
constexpr DisplayRect kTarget{0, 0, 1920, 1080};
constexpr DisplayRect kVirtual{1920, 0, 5760, 2160};
// Start without a scripted draw yields this as the tag, as StartSetsUpIdleStateInOrder checks. It
// is already odd, so setting its lowest bit leaves it unchanged.
constexpr std::uint64_t kTag = 0x1235;

// Packs a client point the way a mouse message's lParam carries it: x in the low 16 bits and y in
// the next 16, each masked. Negatives therefore arrive as 16-bit two's complement (-5 becomes
// 0xFFFB), and the clamp cases show them read back as negative (-5 clamps to 0).
std::intptr_t client_point(int x, int y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(x & 0xFFFF));
}

class InputCaptureTest : public ::testing::Test {
protected:
    // Stops whatever capture a test left behind, because the mapper state outlives each fixture;
    // the failure cases check it through their own platform. A fresh platform is used so that the
    // test's scripted failures and on_send callbacks cannot run during this cleanup.
    void TearDown() override {
        fakes::FakeInputPlatform cleanup;
        stop_capture(cleanup);
    }

    // Clears the call log after a successful start, so each test's expectations see only what
    // follows the setup.
    void start() {
        ASSERT_TRUE(start_capture(fake, fake.window(), kTarget, kVirtual));
        fake.calls.clear();
    }

    // Starts and clicks at client 960, 540 (mapped 3840, 1080, normalised 43697, 32782).
    void capture() {
        start();
        ASSERT_EQ(handle_input_message(fake, kWmLButtonDown, 1, client_point(960, 540)), 0);
        ASSERT_TRUE(current_input_mapper()->capturing);
        // The click must be handled (0) and leave the state capturing. Both logs are cleared so
        // that the click's clip, move and down do not show up in later expectations.
        fake.calls.clear();
        fake.sent.clear();
    }

    // The defaults describe a physical event: no injected flag, zero extra information and code 0.
    // Pass a negative code to exercise the pass-through.
    HookDecision mouse(std::uint32_t message, std::uint32_t data = 0, std::uint32_t flags = 0,
                       std::uint64_t extra = 0, int code = 0) {
        return decide_mouse_hook(fake, code, message, MouseHookEvent{data, flags, extra});
    }

    HookDecision key(std::uint32_t message, std::uint32_t vk) {
        return decide_keyboard_hook(fake, 0, message, vk);
    }

    // Scripts a well-formed 48-byte mouse record and delivers it with wParam 1 and handle 77, so
    // each read logs as "raw 77". The message must always come back handled (0).
    void raw(std::int32_t dx, std::int32_t dy, std::uint16_t flags = 0, std::uint32_t extra = 0) {
        fake.raw = RawInputRead{48, kRimTypeMouse, flags, dx, dy, extra};
        ASSERT_EQ(handle_input_message(fake, kWmInput, 1, 77), 0);
    }

    fakes::FakeInputPlatform fake;
};

// Setup runs in this order: random tag, saved clip, raw-input registration, mouse hook, keyboard
// hook. The cursor starts at the target's centre in client terms. The transform pairs the target's
// origin and size with the virtual display's origin and size (5760 - 1920 = 3840 wide).
TEST_F(InputCaptureTest, StartSetsUpIdleStateInOrder) {
    ASSERT_TRUE(start_capture(fake, fake.window(), kTarget, kVirtual));
    EXPECT_THAT(fake.actions(),
                ElementsAre("random", "get_clip", "register", "hook mouse", "hook keyboard"));
    const auto m = current_input_mapper();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->target_rect, kTarget);
    EXPECT_EQ(m->virtual_rect, kVirtual);
    EXPECT_EQ(m->saved_clip, (DisplayRect{0, 0, 5760, 2160}));
    EXPECT_EQ(m->cursor_x, 960);
    EXPECT_EQ(m->cursor_y, 540);
    EXPECT_EQ(m->injection_tag, kTag);
    EXPECT_EQ(m->window, fake.window());
    EXPECT_EQ(m->transform, (PointTransform{{0, 0, 1920, 1080}, {1920, 0, 3840, 2160}}));
    EXPECT_EQ(m->held_buttons, 0);
    EXPECT_FALSE(m->capturing || m->cursor_moved || m->swallow_f8_up);
    EXPECT_TRUE(m->clip_was_whole_screen);
    EXPECT_NE(m->mouse_hook, nullptr);
    EXPECT_NE(m->keyboard_hook, nullptr);
}

// Width 0 - (-1281) = 1281 halves to 640, and height 1010 - 10 = 1000 halves to 500. The start
// point is half of each extent, measured from the target's own corner, not the midpoint in screen
// terms (which would be -641).
TEST_F(InputCaptureTest, CursorStartsAtTheCentreRoundedDown) {
    ASSERT_TRUE(start_capture(fake, fake.window(), {-1281, 10, 0, 1010}, kVirtual));
    EXPECT_EQ(current_input_mapper()->cursor_x, 640);
    EXPECT_EQ(current_input_mapper()->cursor_y, 500);
}

// Each case makes one step fail. The expected action lists show that only steps already done are
// undone, in reverse order: the keyboard failure unhooks the mouse before unregistering. A
// rectangle whose right or bottom does not exceed its left or top fails before any platform call.
TEST_F(InputCaptureTest, EachStartFailureUndoesWhatWasSetUp) {
    struct Case {
        const char* name;
        void (*script)(fakes::FakeInputPlatform&);
        DisplayRect target;
        DisplayRect virtual_display;
        const char* error;
        std::vector<std::string> actions;
    };
    // Scripts nothing; used by the rectangle cases, which must fail before touching the platform.
    const auto none = [](fakes::FakeInputPlatform&) {};
    const Case cases[] = {
        {"target width", none, {5, 0, 5, 10}, kVirtual, "invalid rectangle extent 5..5", {}},
        {"target height", none, {0, 9, 10, -1}, kVirtual, "invalid rectangle extent 9..-1", {}},
        {"virtual width", none, kTarget, {7, 0, 3, 10}, "invalid rectangle extent 7..3", {}},
        {"virtual height", none, kTarget, {0, 4, 10, 4}, "invalid rectangle extent 4..4", {}},
        {"random",
         [](fakes::FakeInputPlatform& f) {
             f.random = std::unexpected(static_cast<std::int32_t>(0xC0000001));
         },
         kTarget,
         kVirtual,
         "BCryptGenRandom failed: 0xc0000001",
         {"random"}},
        {"clip",
         [](fakes::FakeInputPlatform& f) { f.get_clip_fails = true; },
         kTarget,
         kVirtual,
         "GetClipCursor failed: Access is denied. (0x80070005)",
         {"random", "get_clip"}},
        {"raw input",
         [](fakes::FakeInputPlatform& f) { f.register_fails = true; },
         kTarget,
         kVirtual,
         "RegisterRawInputDevices(mouse) failed: Access is denied. (0x80070005)",
         {"random", "get_clip", "register"}},
        {"mouse hook",
         [](fakes::FakeInputPlatform& f) { f.mouse_hook_fails = true; },
         kTarget,
         kVirtual,
         "SetWindowsHookExW(mouse) failed: Access is denied. (0x80070005)",
         {"random", "get_clip", "register", "hook mouse", "unregister"}},
        {"keyboard hook",
         [](fakes::FakeInputPlatform& f) { f.keyboard_hook_fails = true; },
         kTarget,
         kVirtual,
         "SetWindowsHookExW(keyboard) failed: Access is denied. (0x80070005)",
         {"random", "get_clip", "register", "hook mouse", "hook keyboard", "unhook mouse 1",
          "unregister"}},
    };
    // A fresh platform per case keeps one case's scripted failure from leaking into the next. No
    // mapper may remain after any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeInputPlatform f;
        c.script(f);
        const auto result = start_capture(f, f.window(), c.target, c.virtual_display);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(f.actions(), c.actions);
        EXPECT_FALSE(current_input_mapper());
    }
}

// The drawn value gets its lowest bit set: 0 becomes 1, ...FE becomes ...FF, and an already odd
// value is unchanged.
TEST_F(InputCaptureTest, TagAlwaysHasItsLowestBitSet) {
    for (const auto& [drawn, tag] : {std::pair<std::uint64_t, std::uint64_t>{0, 1},
                                     {0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull},
                                     {0x8000000000000001ull, 0x8000000000000001ull}}) {
        fake.random = drawn;
        ASSERT_TRUE(start_capture(fake, fake.window(), kTarget, kVirtual));
        EXPECT_EQ(current_input_mapper()->injection_tag, tag);
    }
}

// The clip counts as whole when it covers the virtual screen. VirtualScreen is origin plus size,
// while the clip is left, top, right, bottom (-1280 + 3200 = 1920, -100 + 1180 = 1080). A whole
// clip is released to "clip none"; any other clip is put back as it was saved.
TEST_F(InputCaptureTest, WholeScreenClipIsRemovedOtherwisePutBack) {
    struct Case {
        VirtualScreen screen;
        DisplayRect clip;
        bool whole;
    };
    const Case cases[] = {
        {{0, 0, 5760, 2160}, {0, 0, 5760, 2160}, true},
        {{0, 0, 5760, 2160}, {0, 0, 1920, 1080}, false},
        {{-1280, -100, 3200, 1180}, {-1280, -100, 1920, 1080}, true},
        {{4, 5, 1, 0}, {4, 5, 5, 6}, true},  // extents below 2 count as 1
        {{4, 5, 1, 0}, {4, 5, 4, 5}, false},
    };
    // Each case reuses the fixture's fake and ends with a release. The next capture() starts
    // again, replacing the state.
    for (const Case& c : cases) {
        fake.screen = c.screen;
        fake.clip = c.clip;
        capture();
        EXPECT_EQ(current_input_mapper()->clip_was_whole_screen, c.whole);
        release_capture(fake);
        const std::string restore = c.whole ? std::string("clip none")
                                            : "clip " + fakes::FakeInputPlatform::rect_text(c.clip);
        // The normalised point depends on the scripted screen size, so the expected left up is
        // built from what was actually sent.
        EXPECT_THAT(fake.actions(), ElementsAre("send 0xC004 " + std::to_string(fake.sent[0].dx) +
                                                    "," + std::to_string(fake.sent[0].dy) + " 0",
                                                restore, "cursor 960,540"));
    }
}

// The click first confines the pointer to the whole virtual display. It then injects an absolute
// move and a left down, both carrying the tag. The left bit is recorded as held so a later release
// can send its up, and no line is written.
TEST_F(InputCaptureTest, ClickStartsTheCaptureAtTheMappedPoint) {
    start();
    EXPECT_EQ(handle_input_message(fake, kWmLButtonDown, 1, client_point(960, 540)), 0);
    EXPECT_THAT(fake.actions(), ElementsAre("clip 1920,0,5760,2160", "send 0xC001 43697,32782 0",
                                            "send 0xC002 43697,32782 0"));
    EXPECT_EQ(fake.sent[0].extra_info, kTag);
    EXPECT_EQ(fake.sent[1].extra_info, kTag);
    const auto m = current_input_mapper();
    EXPECT_TRUE(m->capturing);
    EXPECT_EQ(m->held_buttons, kHeldLeft);
    EXPECT_THAT(fake.lines, IsEmpty());
}

// Points outside the window clamp to 0..1919 and 0..1079: -5 becomes 0, 32767 becomes 1919, and
// -32768 becomes 0. Client y 3 maps to virtual 6 and normalises to 182. The far corner 1919,1079
// normalises to 65535 on both axes.
TEST_F(InputCaptureTest, ClickCoordinatesAreClampedIntoTheWindow) {
    struct Case {
        int x, y;
        std::int32_t cursor_x, cursor_y;
        const char* move;
    };
    const Case cases[] = {
        {-5, 3, 0, 3, "send 0xC001 21848,182 0"},
        {0, -32768, 0, 0, "send 0xC001 21848,0 0"},
        {32767, 1079, 1919, 1079, "send 0xC001 65535,65535 0"},
        {1919, 2000, 1919, 1079, "send 0xC001 65535,65535 0"},
    };
    for (const Case& c : cases) {
        start();
        (void)handle_input_message(fake, kWmLButtonDown, 1, client_point(c.x, c.y));
        EXPECT_EQ(current_input_mapper()->cursor_x, c.cursor_x);
        EXPECT_EQ(current_input_mapper()->cursor_y, c.cursor_y);
        // Index 1 is the move, which follows the clip.
        EXPECT_EQ(fake.actions().at(1), c.move);
        stop_capture(fake);
    }
}

// Whichever step is refused, the warning is written, capture stays off and nothing counts as held.
// Once the clip has been set it is undone ("clip none", since the default clip is the whole
// screen), and the pointer is put back at the click point 0,0.
TEST_F(InputCaptureTest, RefusedClickRestoresClipAndPointer) {
    struct Case {
        const char* name;
        bool clip_fails;
        std::deque<bool> sends;
        std::vector<std::string> actions;
        const char* line;
    };
    const Case cases[] = {
        {"clip",
         true,
         {},
         {"clip 1920,0,5760,2160"},
         "warning: input capture failed: ClipCursor failed: Access is denied. (0x80070005)"},
        {"move",
         false,
         {false},
         {"clip 1920,0,5760,2160", "send 0xC001 21848,0 0", "clip none", "cursor 0,0"},
         "warning: input capture failed: SendInput failed: Access is denied. (0x80070005) (the "
         "source may run at a higher integrity level)"},
        {"down",
         false,
         {true, false},
         {"clip 1920,0,5760,2160", "send 0xC001 21848,0 0", "send 0xC002 21848,0 0", "clip none",
          "cursor 0,0"},
         "warning: input capture failed: SendInput failed: Access is denied. (0x80070005) (the "
         "source may run at a higher integrity level)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        fake.lines.clear();
        fake.clip_fails = c.clip_fails;
        fake.send_results = c.sends;
        EXPECT_EQ(handle_input_message(fake, kWmLButtonDown, 1, client_point(0, 0)), 0);
        EXPECT_EQ(fake.actions(), c.actions);
        EXPECT_THAT(fake.lines, ElementsAre(c.line));
        EXPECT_FALSE(current_input_mapper()->capturing);
        EXPECT_EQ(current_input_mapper()->held_buttons, 0);
        fake.clip_fails = false;
    }
}

// A left down with no mapper returns 0 (handled) and only writes a warning. A left up and message
// 0x0200 come back as not handled.
TEST_F(InputCaptureTest, ClickWithoutStateWarnsAndIsHandled) {
    EXPECT_EQ(handle_input_message(fake, kWmLButtonDown, 1, 0), 0);
    EXPECT_THAT(fake.lines, ElementsAre("warning: input capture failed: input mapper is not "
                                        "initialized"));
    EXPECT_THAT(fake.actions(), IsEmpty());
    EXPECT_FALSE(handle_input_message(fake, kWmLButtonUp, 1, 0));
    EXPECT_FALSE(handle_input_message(fake, 0x0200, 1, 0));
}

// While idle, the hook passes everything. While capturing: own tagged injections pass silently;
// foreign injected input passes but posts release reason 2; physical moves are swallowed, since
// raw input moves the cursor; physical buttons and wheels are swallowed and re-sent at the
// captured point. Held bits: left 1, right 2, middle 4, X1 8, X2 16 (left plus middle is 5).
TEST_F(InputCaptureTest, MouseHookDecisions) {
    enum Source { physical, own, foreign };
    struct Case {
        bool capturing;
        Source source;
        std::uint32_t message;
        std::uint32_t data;
        HookDecision decision;
        std::vector<std::string> actions;
        std::uint8_t held;
    };
    using enum HookDecision;
    const Case cases[] = {
        {false, physical, kWmMouseMove, 0, pass, {}, 0},
        {false, physical, kWmLButtonDown, 0, pass, {}, 0},
        {false, own, kWmLButtonDown, 0, pass, {}, 0},
        {false, foreign, kWmMouseMove, 0, pass, {}, 0},
        {true, own, kWmMouseMove, 0, pass, {}, 1},
        {true, own, kWmRButtonDown, 0, pass, {}, 1},
        {true, foreign, kWmMouseMove, 0, pass, {"post 2"}, 1},
        {true, foreign, kWmLButtonUp, 0, pass, {"post 2"}, 1},
        {true, physical, kWmMouseMove, 0, swallow, {}, 1},
        {true, physical, kWmLButtonUp, 0, swallow, {"send 0xC004 43697,32782 0"}, 0},
        {true, physical, kWmLButtonDown, 0, swallow, {"send 0xC002 43697,32782 0"}, 1},
        {true, physical, kWmRButtonDown, 0, swallow, {"send 0xC008 43697,32782 0"}, 3},
        {true, physical, kWmRButtonUp, 0, swallow, {"send 0xC010 43697,32782 0"}, 1},
        {true, physical, kWmMButtonDown, 0, swallow, {"send 0xC020 43697,32782 0"}, 5},
        {true, physical, kWmMButtonUp, 0, swallow, {"send 0xC040 43697,32782 0"}, 1},
        {true, physical, kWmXButtonDown, 0x10000, swallow, {"send 0xC080 43697,32782 1"}, 9},
        {true, physical, kWmXButtonDown, 0x20000, swallow, {"send 0xC080 43697,32782 2"}, 17},
        {true, physical, kWmXButtonUp, 0x20000, swallow, {"send 0xC100 43697,32782 2"}, 1},
        {true, physical, kWmXButtonDown, 0x30000, swallow, {"send 0xC080 43697,32782 3"}, 1},
        {true, physical, kWmMouseWheel, 0xFF880000, swallow, {"send 0xC800 43697,32782 -120"}, 1},
        {true, physical, kWmMouseHWheel, 0x00780000, swallow, {"send 0xD000 43697,32782 120"}, 1},
        {true, physical, kWmLButtonDblClk, 0, pass, {}, 1},
        {true, physical, 0x0206 /* WM_RBUTTONDBLCLK */, 0, pass, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "message " << std::hex << c.message << " source "
                                          << c.source << " capturing " << c.capturing);
        if (c.capturing) {
            capture();
        } else {
            start();
        }
        // Own input carries kTag as extra information and foreign input carries 7. Only physical
        // input lacks the injected flag.
        const std::uint64_t extra = c.source == own ? kTag : 7;
        const std::uint32_t flags = c.source == physical ? 0 : kLlmhfInjected;
        // Wheel data is the high word read as signed: 0xFF88 is -120 and 0x0078 is 120. X data
        // 0x30000 names no single button, so it is still sent but changes no held bit. Double
        // clicks pass.
        EXPECT_EQ(mouse(c.message, c.data, flags, extra), c.decision);
        EXPECT_EQ(fake.actions(), c.actions);
        EXPECT_EQ(current_input_mapper()->held_buttons, c.held);
        stop_capture(fake);
    }
}

// Raw motion to 970 leaves a move pending, and the next physical button sends that move ahead of
// itself. A negative hook code passes without even the pending move. When the button's send is
// refused, the hook still swallows the event, posts release reason 1, and leaves the right bit
// unrecorded.
TEST_F(InputCaptureTest, MouseHookRefusalAndNegativeCode) {
    capture();
    raw(10, 0);
    fake.calls.clear();
    // A negative code passes at once, without the pending move.
    EXPECT_EQ(mouse(kWmRButtonDown, 0, 0, 0, -1), HookDecision::pass);
    EXPECT_THAT(fake.actions(), IsEmpty());
    fake.calls.clear();
    fake.send_results = {true, false};
    EXPECT_EQ(mouse(kWmRButtonDown), HookDecision::swallow);
    EXPECT_THAT(fake.actions(),
                ElementsAre("send 0xC001 43925,32782 0", "send 0xC008 43925,32782 0", "post 1"));
    EXPECT_EQ(current_input_mapper()->held_buttons, kHeldLeft);
    // Without state the hook passes everything.
    stop_capture(fake);
    fake.calls.clear();
    // No mapper: the hook passes everything and does nothing.
    EXPECT_EQ(mouse(kWmLButtonDown), HookDecision::pass);
    EXPECT_THAT(fake.actions(), IsEmpty());
}

// Raw deltas move the captured cursor (960 + 100 = 1060, 540 - 40 = 500) and mark it moved.
// resend_cursor sends one absolute move for the new point and clears the flag, so a second call
// sends nothing. A refused move posts release reason 1.
TEST_F(InputCaptureTest, RawMotionMovesTheCapturedCursorAndIsResentOnce) {
    capture();
    raw(100, -40);
    EXPECT_EQ(current_input_mapper()->cursor_x, 1060);
    EXPECT_EQ(current_input_mapper()->cursor_y, 500);
    EXPECT_TRUE(current_input_mapper()->cursor_moved);
    fake.calls.clear();
    resend_cursor(fake);
    EXPECT_THAT(fake.actions(), ElementsAre("send 0xC001 45973,30354 0"));
    EXPECT_FALSE(current_input_mapper()->cursor_moved);
    resend_cursor(fake);  // nothing moved since
    EXPECT_THAT(fake.actions(), ElementsAre("send 0xC001 45973,30354 0"));
    // A refused move releases through the message.
    raw(1, 1);
    fake.calls.clear();
    fake.send_results = {false};
    resend_cursor(fake);
    EXPECT_THAT(fake.actions(), ElementsAre("send 0xC001 45996,30415 0", "post 1"));
}

// Deltas saturate instead of wrapping, and the result clamps to the target. 960 + max gives 1919;
// adding max again to 1919 would overflow int32; min with -5000 reaches 0,0.
TEST_F(InputCaptureTest, RawRecordsClampSaturateAndAreFiltered) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    capture();
    raw(kMax, kMax);
    EXPECT_EQ(current_input_mapper()->cursor_x, 1919);
    EXPECT_EQ(current_input_mapper()->cursor_y, 1079);
    raw(kMax, kMax);  // would wrap without saturation
    EXPECT_EQ(current_input_mapper()->cursor_x, 1919);
    raw(kMin, -5000);
    EXPECT_EQ(current_input_mapper()->cursor_x, 0);
    EXPECT_EQ(current_input_mapper()->cursor_y, 0);
    fake.calls.clear();

    // An absolute record is not applied; it posts release reason 3.
    raw(30, 30, kMouseMoveAbsolute);
    EXPECT_THAT(fake.actions(), ElementsAre("raw 77", "post 3"));
    EXPECT_EQ(current_input_mapper()->cursor_x, 0);
    // The echo of the own injection (its extra information is the tag's low 32 bits).
    raw(500, 500, kMouseMoveAbsolute, static_cast<std::uint32_t>(kTag));
    // The relative echo is dropped as well. Neither echo posts anything.
    raw(500, 500, 0, static_cast<std::uint32_t>(kTag));
    EXPECT_EQ(current_input_mapper()->cursor_x, 0);
    // Another device's record with other extra information still counts.
    raw(5, 6, 0, 0x1234);
    EXPECT_EQ(current_input_mapper()->cursor_x, 5);
    // Not a mouse record: ignored.
    fake.raw = RawInputRead{48, 1, 0, 50, 50, 0};
    (void)handle_input_message(fake, kWmInput, 1, 77);
    // Type 1 is not the mouse type, so the cursor stays at 5. The record is still read.
    EXPECT_EQ(current_input_mapper()->cursor_x, 5);
    // One read per delivered record, and a single post, for the absolute record.
    EXPECT_THAT(fake.actions(),
                ElementsAre("raw 77", "post 3", "raw 77", "raw 77", "raw 77", "raw 77"));
}

// While idle, records are read but move nothing, and even an absolute record posts no release.
TEST_F(InputCaptureTest, RawRecordsWhileIdleAreIgnored) {
    start();
    raw(100, 100);
    raw(1, 1, kMouseMoveAbsolute);
    EXPECT_EQ(current_input_mapper()->cursor_x, 960);
    EXPECT_FALSE(current_input_mapper()->cursor_moved);
    EXPECT_THAT(fake.actions(), ElementsAre("raw 77", "raw 77"));
}

// Three counts each make the read fail: the error return, one short of the 48-byte record, and
// zero. Each writes a warning naming the count and releases at once (left up, clip, cursor), with
// no posted message.
TEST_F(InputCaptureTest, RawReadFailureWarnsAndReleases) {
    for (const std::uint32_t count : {0xFFFFFFFFu, 40u, 0u}) {
        capture();
        fake.lines.clear();
        fake.raw = RawInputRead{count, kRimTypeMouse, 0, 5, 5, 0};
        EXPECT_EQ(handle_input_message(fake, kWmInput, 1, 9), 0);
        EXPECT_THAT(fake.lines, ElementsAre("warning: raw mouse input failed: GetRawInputData "
                                            "returned " +
                                            std::to_string(count) + " bytes"));
        EXPECT_THAT(fake.actions(), ElementsAre("raw 9", "send 0xC004 43697,32782 0", "clip none",
                                                "cursor 960,540"));
        EXPECT_FALSE(current_input_mapper()->capturing);
        stop_capture(fake);
    }
    // While idle: only the line.
    start();
    fake.lines.clear();
    fake.raw.count = 0xFFFFFFFFu;
    (void)handle_input_message(fake, kWmInput, 1, 9);
    EXPECT_THAT(fake.actions(), ElementsAre("raw 9"));
    EXPECT_EQ(fake.lines.size(), 1u);
}

// With wParam kRimInput, the record is handled and then passed to default processing, logged as
// "default 0 42". With wParam 1 it is not passed on. Both deltas of 3 count: 960 + 3 + 3 = 966.
TEST_F(InputCaptureTest, RawInputInFrontGoesToDefaultProcessingAfterHandling) {
    capture();
    fake.raw = RawInputRead{48, kRimTypeMouse, 0, 3, 0, 0};
    EXPECT_EQ(handle_input_message(fake, kWmInput, kRimInput, 42), 0);
    EXPECT_EQ(handle_input_message(fake, kWmInput, 1, 43), 0);
    EXPECT_THAT(fake.actions(), ElementsAre("raw 42", "default 0 42", "raw 43"));
    EXPECT_EQ(current_input_mapper()->cursor_x, 966);
}

// While capturing, F8 down is swallowed and posts release reason 0. Print Screen and Win+Shift+S
// pass but also post a release. Shift must be a left or right shift key, and the S case needs a
// Win key as well. After F8 has released a capture, its key-up is swallowed even if a new capture
// has begun since. If F8 was already down and passed on before the click, its key-up passes.
TEST_F(InputCaptureTest, KeyboardHookDecisions) {
    using enum HookDecision;
    struct Case {
        bool capturing;
        std::uint32_t message, vk;
        std::set<std::uint32_t> held;
        HookDecision decision;
        bool posts;
        // The key-up of an earlier F8 release never reached the hook: the flag is still set.
        bool stale_f8_up = false;
        // F8 was down (passed on) when the click captured; its repeat then released the capture.
        bool f8_held_into_capture = false;
    };
    const Case cases[] = {
        {true, kWmKeyDown, kVkF8, {}, swallow, true},
        {true, kWmKeyDown, kVkF8, {}, swallow, true, true},
        {true, kWmSysKeyDown, kVkF8, {}, swallow, true, true},
        {true, kWmKeyUp, kVkF8, {}, swallow, false, true},
        {false, kWmKeyDown, kVkF8, {}, swallow, false, true},
        {false, kWmKeyUp, kVkF8, {}, swallow, false, true},
        {true, kWmSysKeyDown, kVkF8, {}, swallow, true},
        {false, kWmKeyDown, kVkF8, {}, pass, false},
        {false, kWmKeyUp, kVkF8, {}, pass, false},
        {true, kWmKeyUp, kVkF8, {}, pass, false},
        {true, kWmKeyDown, kVkSnapshot, {}, pass, true},
        {true, kWmKeyUp, kVkSnapshot, {}, pass, false},
        {false, kWmKeyDown, kVkSnapshot, {}, pass, false},
        {true, kWmKeyDown, kVkS, {kVkLWin, kVkLShift}, pass, true},
        {true, kWmKeyDown, kVkS, {kVkRWin, kVkRShift}, pass, true},
        {true, kWmSysKeyDown, kVkS, {kVkLWin, kVkRShift}, pass, true},
        {true, kWmKeyDown, kVkS, {kVkLShift}, pass, false},
        {true, kWmKeyDown, kVkS, {kVkRWin}, pass, false},
        {true, kWmKeyDown, kVkS, {kVkLWin, 0x10 /* VK_SHIFT alone */}, pass, false},
        {false, kWmKeyDown, kVkS, {kVkLWin, kVkLShift}, pass, false},
        {true, kWmKeyDown, 0x41, {kVkLWin, kVkLShift}, pass, false},
        {false, kWmKeyUp, kVkF8, {}, pass, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "vk " << c.vk << " message " << c.message << " capturing " << c.capturing
                     << " stale F8 up " << c.stale_f8_up << " F8 held into the capture "
                     << c.f8_held_into_capture);
        // F8 goes down while idle and is passed on. The click captures, F8's auto-repeat is
        // swallowed, and the release by key ends the capture.
        if (c.f8_held_into_capture) {
            start();
            ASSERT_EQ(key(kWmKeyDown, kVkF8), pass);
            ASSERT_EQ(handle_input_message(fake, kWmLButtonDown, 1, client_point(960, 540)), 0);
            ASSERT_EQ(key(kWmKeyDown, kVkF8), swallow);  // its auto-repeat
            ASSERT_EQ(handle_input_message(fake, kReleaseMessage, 0, kReleaseByKey), 0);
            ASSERT_FALSE(current_input_mapper()->capturing);
            fake.calls.clear();
        } else if (c.stale_f8_up) {
            capture();
            ASSERT_EQ(key(kWmKeyDown, kVkF8), swallow);
            ASSERT_EQ(handle_input_message(fake, kReleaseMessage, 0, kReleaseByKey), 0);
            if (c.capturing) {
                ASSERT_EQ(handle_input_message(fake, kWmLButtonDown, 1, client_point(960, 540)), 0);
            }
            ASSERT_TRUE(current_input_mapper()->swallow_f8_up);
            ASSERT_EQ(current_input_mapper()->capturing, c.capturing);
            fake.calls.clear();
        } else if (c.capturing) {
            capture();
        } else {
            start();
        }
        // Scripts which keys the platform reports as held when the hook checks modifiers.
        fake.keys_down = c.held;
        EXPECT_EQ(key(c.message, c.vk), c.decision);
        if (c.posts) {
            EXPECT_THAT(fake.actions(), ElementsAre("post 0"));
        } else {
            EXPECT_THAT(fake.actions(), IsEmpty());
        }
        // A negative code passes every key without posting.
        EXPECT_EQ(decide_keyboard_hook(fake, -1, c.message, c.vk), pass);
        stop_capture(fake);
    }
    EXPECT_EQ(key(kWmKeyDown, kVkF8), HookDecision::pass);  // no state
}

// After F8 releases the capture, its repeats (plain or system) stay swallowed without posting
// until a key-up arrives. That key-up is swallowed too and clears the flag. Other keys pass
// meanwhile, and F8 passes as usual afterwards.
TEST_F(InputCaptureTest, HeldF8IsSwallowedUntilItsKeyUp) {
    capture();
    EXPECT_EQ(key(kWmKeyDown, kVkF8), HookDecision::swallow);
    EXPECT_THAT(fake.actions(), ElementsAre("post 0"));
    ASSERT_EQ(handle_input_message(fake, kReleaseMessage, 0, 0), 0);
    EXPECT_TRUE(current_input_mapper()->swallow_f8_up);
    fake.calls.clear();
    // The key's repeats after the release reach nobody and post nothing.
    EXPECT_EQ(key(kWmKeyDown, kVkF8), HookDecision::swallow);
    EXPECT_EQ(key(kWmSysKeyDown, kVkF8), HookDecision::swallow);
    EXPECT_EQ(key(kWmKeyDown, kVkSnapshot), HookDecision::pass);
    EXPECT_EQ(key(kWmSysKeyUp, kVkF8), HookDecision::swallow);
    EXPECT_FALSE(current_input_mapper()->swallow_f8_up);
    EXPECT_EQ(key(kWmKeyDown, kVkF8), HookDecision::pass);
    EXPECT_EQ(key(kWmKeyUp, kVkF8), HookDecision::pass);
    EXPECT_THAT(fake.actions(), IsEmpty());
}

// Release sends an up for each held button in a fixed order (left, right, middle, X1, X2),
// whatever order they went down in. It then restores the clip and puts the cursor back. Refused
// sends do not stop it. The held bits here add to 1 + 2 + 4 + 8 + 16 = 31, at cursor 0,0, which
// normalises to 21848,0.
TEST_F(InputCaptureTest, ReleaseInjectsHeldButtonsInOrderThenClipThenCursor) {
    capture();
    raw(-960, -540);
    ASSERT_EQ(mouse(kWmXButtonDown, 0x20000), HookDecision::swallow);
    ASSERT_EQ(mouse(kWmMButtonDown), HookDecision::swallow);
    ASSERT_EQ(mouse(kWmXButtonDown, 0x10000), HookDecision::swallow);
    ASSERT_EQ(mouse(kWmRButtonDown), HookDecision::swallow);
    ASSERT_EQ(current_input_mapper()->held_buttons, 31);
    fake.calls.clear();
    fake.send_results = {false, false};  // refusals do not stop the release
    EXPECT_EQ(handle_input_message(fake, kReleaseMessage, 0, kReleaseInjectionRefused), 0);
    EXPECT_THAT(fake.actions(), ElementsAre("send 0xC004 21848,0 0", "send 0xC010 21848,0 0",
                                            "send 0xC040 21848,0 0", "send 0xC100 21848,0 1",
                                            "send 0xC100 21848,0 2", "clip none", "cursor 0,0"));
    EXPECT_THAT(fake.lines, ElementsAre("warning: input capture released because SendInput was "
                                        "rejected (possibly UIPI)"));
    const auto m = current_input_mapper();
    EXPECT_FALSE(m->capturing || m->cursor_moved);
    EXPECT_EQ(m->held_buttons, 0);
    // Released already: a second release message only writes its line.
    fake.calls.clear();
    (void)handle_input_message(fake, kReleaseMessage, 0, kReleaseForeignInjection);
    // No sends, clip or cursor steps once released.
    EXPECT_THAT(fake.actions(), IsEmpty());
}

// Reasons 1, 2 and 3 write their lines. Reasons 0, 4 and -1 release silently, with the same
// release steps.
TEST_F(InputCaptureTest, ReleaseLinesByReason) {
    const std::pair<std::intptr_t, const char*> cases[] = {
        {0, nullptr},
        {1, "warning: input capture released because SendInput was rejected (possibly UIPI)"},
        {2, "warning: input capture released after foreign injected mouse input"},
        {3, "warning: absolute mouse/touch/pen input is not supported during capture"},
        {4, nullptr},
        {-1, nullptr},
    };
    for (const auto& [reason, line] : cases) {
        capture();
        fake.lines.clear();
        EXPECT_EQ(handle_input_message(fake, kReleaseMessage, 0, reason), 0);
        EXPECT_FALSE(current_input_mapper()->capturing) << reason;
        EXPECT_THAT(fake.actions(),
                    ElementsAre("send 0xC004 43697,32782 0", "clip none", "cursor 960,540"));
        if (line == nullptr) {
            EXPECT_THAT(fake.lines, IsEmpty()) << reason;
        } else {
            EXPECT_THAT(fake.lines, ElementsAre(line));
        }
    }
}

// A left up reaching the window while the injected left is held injects the left up and clears the
// bit, but capture continues. A refused up posts release reason 1 and keeps the bit, so the
// release still sends it.
TEST_F(InputCaptureTest, QuickClickUpReachingTheWindowReleasesTheInjectedLeft) {
    capture();
    EXPECT_EQ(handle_input_message(fake, kWmLButtonUp, 1, client_point(5, 5)), 0);
    EXPECT_THAT(fake.actions(), ElementsAre("send 0xC004 43697,32782 0"));
    EXPECT_EQ(current_input_mapper()->held_buttons, 0);
    EXPECT_TRUE(current_input_mapper()->capturing);
    // Nothing held any more: the message goes on as usual.
    EXPECT_FALSE(handle_input_message(fake, kWmLButtonUp, 1, 0));
    // Refused: released through the message, the bit stays for the release to inject.
    ASSERT_EQ(mouse(kWmLButtonDown), HookDecision::swallow);
    fake.calls.clear();
    fake.send_results = {false};
    EXPECT_EQ(handle_input_message(fake, kWmLButtonUp, 1, 0), 0);
    EXPECT_THAT(fake.actions(), ElementsAre("send 0xC004 43697,32782 0", "post 1"));
    EXPECT_EQ(current_input_mapper()->held_buttons, kHeldLeft);
}

// Stop releases first, then unhooks mouse and keyboard, then unregisters raw input. With no state
// it still unregisters. The fake numbers hook handles upward across starts, hence 3 and 4.
TEST_F(InputCaptureTest, StopWithAndWithoutState) {
    capture();
    stop_capture(fake);
    EXPECT_THAT(fake.actions(),
                ElementsAre("send 0xC004 43697,32782 0", "clip none", "cursor 960,540",
                            "unhook mouse 1", "unhook keyboard 2", "unregister"));
    EXPECT_FALSE(current_input_mapper());
    fake.calls.clear();
    stop_capture(fake);
    EXPECT_THAT(fake.actions(), ElementsAre("unregister"));
    // Idle state: no release steps.
    start();
    stop_capture(fake);
    EXPECT_THAT(fake.actions(), ElementsAre("unhook mouse 3", "unhook keyboard 4", "unregister"));
    // Other messages are never handled.
    EXPECT_FALSE(handle_input_message(fake, 0x0001, 0, 0));
    EXPECT_FALSE(handle_input_message(fake, kWmMouseMove, 0, 0));
}

// The first capture is released before anything else. The second start then sets up a full new
// state before unhooking the first state's hooks.
TEST_F(InputCaptureTest, SecondStartReleasesAndUnhooksTheFirst) {
    capture();
    ASSERT_TRUE(start_capture(fake, fake.window(), kTarget, kVirtual));
    EXPECT_THAT(fake.actions(),
                ElementsAre("send 0xC004 43697,32782 0", "clip none", "cursor 960,540", "random",
                            "get_clip", "register", "hook mouse", "hook keyboard", "unhook mouse 1",
                            "unhook keyboard 2"));
    EXPECT_FALSE(current_input_mapper()->capturing);
}

// on_send runs inside the fake's send. These cases check that no state is left behind, or marked,
// after a send during which stop_capture or start_capture ran.
TEST_F(InputCaptureTest, InjectionThatReEntersStopLeavesNoState) {
    // Click start: the move's injection stops the capture under it.
    start();
    fake.on_send = [this] { stop_capture(fake); };
    (void)handle_input_message(fake, kWmLButtonDown, 1, client_point(1, 1));
    EXPECT_FALSE(current_input_mapper());

    // Hook injection and release with the state gone mid-way.
    fake.on_send = nullptr;
    capture();
    // The callback clears itself first, so the sends made by stop_capture's own release do not
    // re-enter.
    fake.on_send = [this] {
        fake.on_send = nullptr;
        stop_capture(fake);
    };
    EXPECT_EQ(mouse(kWmRButtonDown), HookDecision::swallow);
    EXPECT_FALSE(current_input_mapper());

    capture();
    ASSERT_EQ(mouse(kWmRButtonDown), HookDecision::swallow);
    fake.on_send = [this] { stop_capture(fake); };
    (void)handle_input_message(fake, kReleaseMessage, 0, 0);
    EXPECT_FALSE(current_input_mapper());

    // A re-entered start replaces the state: the outer click must not mark the new one.
    fake.on_send = nullptr;
    start();
    // The inner start draws 0x5000 and gets tag 0x5001. The outer click must leave that new state
    // idle, with nothing held.
    fake.on_send = [this] {
        fake.on_send = nullptr;
        fake.random = std::uint64_t{0x5000};
        (void)start_capture(fake, fake.window(), kTarget, kVirtual);
    };
    (void)handle_input_message(fake, kWmLButtonDown, 1, client_point(1, 1));
    ASSERT_TRUE(current_input_mapper());
    EXPECT_EQ(current_input_mapper()->injection_tag, 0x5001u);
    EXPECT_FALSE(current_input_mapper()->capturing);
    EXPECT_EQ(current_input_mapper()->held_buttons, 0);
}

}  // namespace
}  // namespace zarn
