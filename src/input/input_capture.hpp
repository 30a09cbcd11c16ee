#pragma once
// The input capture of the mirror window: the thread's capture state and every operation on it,
// reaching the system only through an InputPlatform. The renderer thread calls the Win32 entry
// points of input_capture_win32.hpp, which run these with the real platform.
//
// The state is thread-local: only the thread that started the capture sees it. No operation
// keeps a reference to it across a platform call that may inject, clip or move the cursor;
// each looks the state up again afterwards (an injection may re-enter the capture's code).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "display/display_record.hpp"
#include "input/input_platform.hpp"
#include "input/point_transform.hpp"

namespace zarn {

// Bits of InputMapper::held_buttons.
inline constexpr std::uint8_t kHeldLeft = 1;
inline constexpr std::uint8_t kHeldRight = 2;
inline constexpr std::uint8_t kHeldMiddle = 4;
inline constexpr std::uint8_t kHeldX1 = 8;
inline constexpr std::uint8_t kHeldX2 = 16;

// Release reasons, the lParam of kReleaseMessage.
inline constexpr std::intptr_t kReleaseByKey = 0;
inline constexpr std::intptr_t kReleaseInjectionRefused = 1;
inline constexpr std::intptr_t kReleaseForeignInjection = 2;
inline constexpr std::intptr_t kReleaseAbsoluteInput = 3;

struct InputMapper {
    DisplayRect target_rect;   // the mirror window's screen rectangle
    DisplayRect virtual_rect;  // the virtual display
    DisplayRect saved_clip;    // the cursor clip in force when the capture was set up
    // The captured cursor in client coordinates, always inside the window.
    std::int32_t cursor_x = 0;
    std::int32_t cursor_y = 0;
    std::uint64_t injection_tag = 0;  // dwExtraInfo of every own injection; never 0
    WindowHandle window = nullptr;
    HookHandle mouse_hook = nullptr;
    HookHandle keyboard_hook = nullptr;
    PointTransform transform;
    std::uint8_t held_buttons = 0;  // injected downs not yet released (kHeld*)
    bool cursor_moved = false;
    bool capturing = false;
    bool swallow_f8_up = false;
    // The F8 key that is down now had its first key-down passed on: the application holds it
    // down, so its key-up must reach it too.
    bool f8_down_passed = false;
    bool clip_was_whole_screen = false;
};

enum class HookDecision { pass, swallow };

// Sets up the capture for the window (idle until a click): rectangles, tag, saved clip, raw
// mouse input and both hooks. A failure returns its text after undoing what was set up.
[[nodiscard]] std::expected<void, std::string> start_capture(InputPlatform& platform,
                                                             WindowHandle window,
                                                             const DisplayRect& target,
                                                             const DisplayRect& virtual_display);

// The window procedure's first look: WM_INPUT, kReleaseMessage, WM_LBUTTONDOWN, and
// WM_LBUTTONUP while the captured left button is held. A value means handled (return it).
[[nodiscard]] std::optional<std::intptr_t> handle_input_message(InputPlatform& platform,
                                                                std::uint32_t message,
                                                                std::uintptr_t wparam,
                                                                std::intptr_t lparam) noexcept;

// Injects the mapped cursor when it moved since the last injected move.
void resend_cursor(InputPlatform& platform) noexcept;

// Ends the capture, removes the hooks and the raw-input registration.
void stop_capture(InputPlatform& platform) noexcept;

// Injects a button-up for every held button, restores the clip and puts the system cursor back
// over the mirror window. Nothing when not capturing.
void release_capture(InputPlatform& platform) noexcept;

// What the low-level hooks do with one event; they inject and post only, they never write.
[[nodiscard]] HookDecision decide_mouse_hook(InputPlatform& platform, int code,
                                             std::uint32_t message,
                                             const MouseHookEvent& event) noexcept;
[[nodiscard]] HookDecision decide_keyboard_hook(InputPlatform& platform, int code,
                                                std::uint32_t message,
                                                std::uint32_t virtual_key) noexcept;

// A copy of the calling thread's state, for tests and diagnostics.
[[nodiscard]] std::optional<InputMapper> current_input_mapper();

// The text of a release reason's line; empty for reason 0 and unknown reasons.
[[nodiscard]] std::string_view release_line(std::intptr_t reason) noexcept;

}  // namespace zarn
