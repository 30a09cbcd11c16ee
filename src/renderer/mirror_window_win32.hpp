#pragma once
// The renderer thread's mirror window: a borderless topmost tool popup over the target display,
// with the input capture on it and the draw worker presenting into it.

#include <windows.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "display/display_record.hpp"
#include "renderer/draw_worker_win32.hpp"
#include "renderer/renderer.hpp"

namespace zarn {

inline constexpr wchar_t kMirrorWindowClass[] = L"ZARNMirrorWindow";
inline constexpr wchar_t kMirrorWindowTitle[] = L"ZARN";

// The input capture's four calls, all made on the renderer thread.
struct MirrorInput {
    // After the window is shown: window, target rectangle, virtual display's rectangle, module.
    std::function<std::expected<void, std::string>(HWND, const DisplayRect&, const DisplayRect&,
                                                   HINSTANCE)>
        start;
    // First look at every message of the window procedure; a value means handled.
    std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> handle;
    // Each time the message queue has been emptied.
    std::function<void()> resend;
    // After the pump has returned, before the window is destroyed.
    std::function<void()> stop;
};

// The pump's pause when the queue is empty: until input or a message arrives for this thread
// (also one already in the queue but looked at before), `wake` (may be null) is signalled, or
// `bound_ms` has passed. Not Sleep(1), which lasts a whole timer tick on Windows while the
// low-level hooks of this thread wait.
void wait_for_mirror_messages(HANDLE wake, DWORD bound_ms = 1) noexcept;

// The input capture of src/input.
[[nodiscard]] MirrorInput mirror_input_capture();

struct MirrorRendererOptions {
    MirrorInput input = mirror_input_capture();
    DrawWorkerOptions draw;
};

// start_renderer with the mirror window's parts chosen by the caller.
[[nodiscard]] std::expected<RendererHandle, std::string> start_mirror_renderer(
    const DisplayRect& target, const DisplayRect& virtual_display, StatusCallback status,
    MirrorRendererOptions options, const RendererWaits& waits = {}, StopSignal* stop = nullptr);

}  // namespace zarn
