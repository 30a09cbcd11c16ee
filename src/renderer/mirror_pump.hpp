#pragma once
// The renderer thread's message pump, with the draw worker beside it. The pump never blocks on
// the message queue for long: the input capture's low-level hooks run on this thread only while
// it retrieves messages.

#include <atomic>
#include <functional>

#include "common/channel.hpp"
#include "renderer/renderer_status.hpp"

namespace zarn {

// The renderer thread's message queue.
class MirrorMessages {
public:
    virtual ~MirrorMessages() = default;
    // Retrieves and dispatches every queued message; true when the quit message was retrieved
    // (it ends the retrieval and is not dispatched).
    virtual bool drain() = 0;
    // The input capture's call each time the queue has been emptied.
    virtual void resend_cursor() = 0;
    // Waits until input or a message arrives, wake() is called, or about a millisecond passed.
    virtual void wait() = 0;
    // Called on the draw worker once its result has been sent: ends a wait() early.
    virtual void wake() noexcept = 0;
};

// The draw worker's body: all GPU work; sends exactly one result on the draw-result channel,
// success only after it has seen the stop flag.
using DrawWorkerBody = std::function<void(Sender<RendererResult>& draw_result)>;

// Starts the draw worker and pumps messages until it delivers its result; a quit message sets
// the stop flag. Passes go on while a stop waits for the worker, so input keeps flowing and a
// worker that sends the window a message is answered.
[[nodiscard]] RendererResult pump_mirror_window(MirrorMessages& messages,
                                                std::atomic<bool>& stop_flag,
                                                DrawWorkerBody draw_worker);

}  // namespace zarn
