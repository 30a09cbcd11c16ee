#include "ui/ui_inbox.hpp"

#include <utility>

namespace zarn {

void UiInbox::open(Poster poster, Task quit_loop) {
    const std::lock_guard lock(mutex_);
    poster_ = std::move(poster);
    quit_loop_ = std::move(quit_loop);
    open_ = static_cast<bool>(poster_);
}

void UiInbox::close() {
    Poster poster;
    Task quit_loop;
    {
        const std::lock_guard lock(mutex_);
        open_ = false;
        poster.swap(poster_);
        quit_loop.swap(quit_loop_);
    }
}

bool UiInbox::post(Task task) const {
    // The lock is held while the task is handed over, so close() cannot complete while a post is
    // under way: after close() returns nothing more reaches the loop.
    const std::lock_guard lock(mutex_);
    if (!open_) {
        return false;
    }
    poster_(std::move(task));
    return true;
}

void UiInbox::request_quit() {
    const std::lock_guard lock(mutex_);
    quit_requested_ = true;
    if (open_ && quit_loop_) {
        poster_(quit_loop_);
    }
}

bool UiInbox::quit_requested() const {
    const std::lock_guard lock(mutex_);
    return quit_requested_;
}

}  // namespace zarn
