#pragma once
// The input capture's entry points for the renderer thread, and the real InputPlatform.
//
// All four entry points run on the thread that owns the mirror window. The low-level hooks are
// called on that thread inside its message retrieval only, so every mouse and key event of the
// system waits for its pump: pump without long waits (MsgWaitForMultipleObjectsEx with a 1 ms
// timeout and MWMO_INPUTAVAILABLE, not Sleep), also while waiting for other threads.

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "display/display_record.hpp"
#include "input/input_platform.hpp"

namespace zarn {

// WM_APP + 1, posted to the mirror window with the release reason in lParam.
inline constexpr UINT kInputReleaseMessage = WM_APP + 1;
static_assert(kInputReleaseMessage == kReleaseMessage);

// Called once after the mirror window is shown: saves the clip, registers raw mouse input for
// the window and installs both low-level hooks. The capture itself begins with a left click.
[[nodiscard]] std::expected<void, std::string> start_input_capture(
    HWND window, const DisplayRect& target, const DisplayRect& virtual_display, HINSTANCE instance);

// Called first by the mirror window procedure for every message, with its wParam and lParam.
// A value: the message was handled, return that value; nothing: go on as usual.
[[nodiscard]] std::optional<LRESULT> handle_mirror_input(UINT message, WPARAM wparam,
                                                         LPARAM lparam) noexcept;

// Called each time the thread's message queue has been emptied.
void resend_mapped_cursor() noexcept;

// Called once after the message pump has ended (also after an error), before the window is
// destroyed. Releases the capture, removes the hooks and the raw-input registration.
void stop_input_capture() noexcept;

// The capture's warning lines are written by a writer thread of their own, so that a blocked
// standard error (a console with a text selection, a pipe nobody reads) never holds the thread
// that serves the hooks. Lines waiting beyond this many are dropped; the writer then writes
// "warning: N warning lines dropped" where they went missing.
inline constexpr std::size_t kMaxQueuedInputLines = 64;

// Where the warning lines of every capture in the process go (each without its line feed),
// called on the writer thread; standard error when never set (tests choose another). An empty
// writer restores standard error.
using InputLineWriter = std::function<void(std::string_view)>;
void set_input_line_writer(InputLineWriter writer);

// Waits until every warning line sent so far has been written, at most `limit` (tests); false
// when the time ran out first.
[[nodiscard]] bool wait_for_input_lines(std::chrono::milliseconds limit);

// The system calls behind the input capture. Holds nothing but the module instance for the
// hooks; the entry points make one for each call.
class Win32InputPlatform final : public InputPlatform {
public:
    explicit Win32InputPlatform(HINSTANCE instance = nullptr) noexcept : instance_(instance) {}

    VirtualScreen virtual_screen() noexcept override;
    std::expected<std::uint64_t, std::int32_t> random_u64() noexcept override;
    bool get_clip_cursor(DisplayRect& clip) noexcept override;
    bool clip_cursor(const DisplayRect* clip) noexcept override;
    bool set_cursor_pos(std::int32_t x, std::int32_t y) noexcept override;
    bool send_mouse_input(const MouseInjection& input) noexcept override;
    bool post_release(WindowHandle window, std::intptr_t reason) noexcept override;
    bool register_raw_mouse(WindowHandle window) noexcept override;
    bool unregister_raw_mouse() noexcept override;
    HookHandle install_hook(HookKind kind) noexcept override;
    bool remove_hook(HookHandle hook) noexcept override;
    RawInputRead read_raw_input(std::intptr_t handle) noexcept override;
    void default_raw_input(WindowHandle window, std::uintptr_t wparam,
                           std::intptr_t lparam) noexcept override;
    bool is_key_down(std::uint32_t virtual_key) noexcept override;
    SystemError last_error() override;
    // Hands the line to the process's warning writer thread; never waits for the write.
    void write_line(std::string_view line) noexcept override;

private:
    HINSTANCE instance_ = nullptr;
};

}  // namespace zarn
