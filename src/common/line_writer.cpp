#include "common/line_writer.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace zarn {

struct LineSender::State {
    // A line, or (dropped > 0) the notice of that many lines dropped in a row.
    struct Entry {
        std::shared_ptr<const LineSink> sink;
        std::string line;
        std::uint64_t dropped = 0;
    };

    State(std::size_t capacity_, DroppedLinesNotice notice_)
        : capacity(capacity_), notice(std::move(notice_)) {}

    const std::size_t capacity;
    const DroppedLinesNotice notice;
    std::mutex mutex;
    std::condition_variable queued;   // the writer waits for entries or the finish
    std::condition_variable written;  // wait_until_written waits for the writer
    std::deque<Entry> entries;
    bool writing = false;
    bool finished = false;
};

bool LineSender::send(std::shared_ptr<const LineSink> sink, std::string line,
                      WhenQueueFull when_full) const noexcept {
    if (!state_) {
        return false;
    }
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->finished) {
            return false;
        }
        try {
            if (state_->entries.size() >= state_->capacity && when_full == WhenQueueFull::drop) {
                if (state_->notice) {
                    if (!state_->entries.empty() && state_->entries.back().dropped > 0) {
                        ++state_->entries.back().dropped;
                    } else {
                        state_->entries.push_back({std::move(sink), {}, 1});
                        state_->queued.notify_one();
                    }
                }
                return false;
            }
            state_->entries.push_back({std::move(sink), std::move(line), 0});
        } catch (...) {
            return false;  // no memory for the line: it is lost, the sender goes on
        }
    }
    state_->queued.notify_one();
    return true;
}

LineWriterThread::LineWriterThread(std::size_t capacity, DroppedLinesNotice notice)
    : state_(std::make_shared<LineSender::State>(capacity, std::move(notice))) {
    thread_ = std::thread([state = state_] { write_lines(state); });
}

LineWriterThread::~LineWriterThread() {
    finish();
}

LineSender LineWriterThread::sender() const {
    return LineSender(state_);
}

bool LineWriterThread::wait_until_written(std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->written.wait_for(
        lock, limit, [&] { return state_->entries.empty() && !state_->writing; });
}

void LineWriterThread::finish() noexcept {
    {
        const std::lock_guard lock(state_->mutex);
        state_->finished = true;
    }
    state_->queued.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LineWriterThread::write_lines(const std::shared_ptr<LineSender::State>& state) noexcept {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->queued.wait(lock, [&] { return state->finished || !state->entries.empty(); });
        if (state->entries.empty()) {
            return;  // finished, and everything written
        }
        LineSender::State::Entry entry = std::move(state->entries.front());
        state->entries.pop_front();
        state->writing = true;
        lock.unlock();
        try {
            if (entry.sink && *entry.sink) {
                if (entry.dropped == 0) {
                    (*entry.sink)(entry.line);
                } else {
                    (*entry.sink)(state->notice(entry.dropped));
                }
            }
        } catch (...) {
            // A line that cannot be made or written is lost; the writer goes on.
        }
        entry = {};  // the sink may hold resources of its owner: let go of it before reporting
        lock.lock();
        state->writing = false;
        state->written.notify_all();
    }
}

}  // namespace zarn
