#pragma once
// The one way into the UI thread from other threads (the mapping worker, the shutdown
// listener). The inbox is open from the creation of the UI application object until just
// before its destruction; a post while it is closed is dropped on the spot, so a late status or
// a late listener wake-up never reaches a destroyed object.
//
// A quit request is latched: one that arrives before the event loop runs (the listener starts
// before the window and the loop) is kept, and the loop ends as soon as it starts.

#include <functional>
#include <mutex>

namespace zarn {

class UiInbox {
public:
    using Task = std::function<void()>;
    // Hands a task to the UI event loop's cross-thread queue; the task then runs on the UI
    // thread, in posting order.
    using Poster = std::function<void(Task)>;

    // Opens the inbox with the toolkit's poster and the action that ends its event loop (run on
    // the UI thread, by a posted task).
    void open(Poster poster, Task quit_loop);
    // Closes the inbox; waits for a post that is being handed over to finish. Later posts are
    // dropped.
    void close();

    // Runs the task on the UI thread later; false when the inbox is closed (the task is dropped
    // on the calling thread).
    bool post(Task task) const;

    // Latches the quit request and posts the loop's quit. Callable from any thread.
    void request_quit();
    // Whether a quit was requested at any time since the inbox was created.
    [[nodiscard]] bool quit_requested() const;

private:
    mutable std::mutex mutex_;
    Poster poster_;
    Task quit_loop_;
    bool open_ = false;
    bool quit_requested_ = false;
};

}  // namespace zarn
