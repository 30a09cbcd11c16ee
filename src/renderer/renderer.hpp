#pragma once
// The mirror renderer's life: start_renderer starts the renderer thread and returns once its
// first frame has been presented (or it failed, or gave up); stop_renderer ends it. The session
// owns the RendererHandle.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/channel.hpp"
#include "common/detachable_thread.hpp"
#include "common/stop_signal.hpp"
#include "display/display_record.hpp"
#include "renderer/renderer_status.hpp"

namespace zarn {

// The renderer thread, with the mark its body leaves when an exception escaped it.
struct RendererThread {
    DetachableThread thread;
    std::shared_ptr<std::atomic<bool>> panicked;
};

// One running renderer. Dropping it stops the renderer and discards the result.
class RendererHandle {
public:
    RendererHandle() = default;
    RendererHandle(Receiver<RendererResult> exit_channel, StopFlag stop_flag,
                   RendererThread thread);
    RendererHandle(RendererHandle&& other) noexcept;
    RendererHandle& operator=(RendererHandle&& other) noexcept;
    ~RendererHandle();

    Receiver<RendererResult> exit_channel;
    StopFlag stop_flag;
    std::optional<RendererThread> thread;  // empty after the first stop
};

// How long start_renderer waits for the first frame, and how long a stop (or a start that gave
// up) waits for the renderer thread's result. A start that a stop request ended waits a shorter
// while: the thread ends within a pass of its loops once its stop flag is set, unless a system
// call holds it, and the unwind that follows must fit in the time a console close leaves.
struct RendererWaits {
    std::chrono::milliseconds first_frame{10'000};
    std::chrono::milliseconds stop{2'000};
    std::chrono::milliseconds stopped_start{500};
    // How often the wait for the first frame looks at a stop request.
    std::chrono::milliseconds stop_check{20};
};

// What the renderer thread's body gets: the startup channel's sender (a success goes there after
// the first presented frame), the shared stop flag and the status callback. The body's error
// text is sent on by the renderer thread itself.
struct RendererThreadContext {
    Sender<RendererResult>& startup;
    const StopFlag& stop_flag;
    const StatusCallback& status;
};
using RendererBody = std::function<RendererResult(RendererThreadContext&)>;

// Starts the real renderer: the mirror window over the target's rectangle showing the virtual
// display's rectangle. Only the two records' rectangles are used. Windows only; elsewhere it
// fails with "the mirror renderer needs Windows".
[[nodiscard]] std::expected<RendererHandle, std::string> start_renderer(
    DisplayRecord target, DisplayRecord virtual_display, StatusCallback status,
    StopSignal* stop = nullptr);

// The same start over any renderer body (what the real one runs is the mirror window). A stop
// request seen while waiting for the first frame gives up as a missing frame does, with the
// text "renderer start was stopped" and the shorter wait for the thread.
[[nodiscard]] std::expected<RendererHandle, std::string> start_renderer(
    RendererBody body, StatusCallback status, const RendererWaits& waits = {},
    StopSignal* stop = nullptr);

// Success at once on a handle already stopped; otherwise the renderer's result, "renderer did
// not stop within 2 seconds" or "renderer thread panicked".
[[nodiscard]] RendererResult stop_renderer(RendererHandle& handle,
                                           std::chrono::milliseconds wait = RendererWaits{}.stop);

}  // namespace zarn
