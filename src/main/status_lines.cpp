#include "main/status_lines.hpp"

#include <utility>

namespace zarn {

std::string status_line(const RendererStatus& status) {
    if (const auto* rate = std::get_if<FrameRate>(&status)) {
        return "fps=" + std::to_string(rate->frames_per_second);
    }
    return "renderer_error=" + std::get<RendererFailed>(status).message;
}

StatusLineWriter::StatusLineWriter(OutputStream& out, OutputStream& err)
    : queue_(std::make_shared<Queue>()) {
    writer_ = std::thread([queue = queue_, &out, &err] { write_lines(queue, out, err); });
}

StatusLineWriter::~StatusLineWriter() {
    finish();
}

StatusCallback StatusLineWriter::callback() const {
    return make_status_callback([queue = queue_](const RendererStatus& status) {
        {
            const std::lock_guard lock(queue->mutex);
            if (queue->finished) {
                return;
            }
            if (queue->statuses.size() >= kMaxQueuedStatusLines &&
                std::holds_alternative<FrameRate>(status)) {
                return;
            }
            queue->statuses.push_back(status);
        }
        queue->queued.notify_one();
    });
}

void StatusLineWriter::finish() noexcept {
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->finished = true;
    }
    queue_->queued.notify_one();
    if (writer_.joinable()) {
        writer_.join();
    }
}

void StatusLineWriter::write_lines(const std::shared_ptr<Queue>& queue, OutputStream& out,
                                   OutputStream& err) noexcept {
    std::unique_lock lock(queue->mutex);
    for (;;) {
        queue->queued.wait(lock, [&] { return queue->finished || !queue->statuses.empty(); });
        if (queue->statuses.empty()) {
            return;  // finished, and everything written
        }
        RendererStatus status = std::move(queue->statuses.front());
        queue->statuses.pop_front();
        lock.unlock();
        try {
            OutputStream& stream = std::holds_alternative<FrameRate>(status) ? out : err;
            (void)stream.write_line(status_line(status));
        } catch (...) {
            // A line that cannot be made or written is lost; the session goes on.
        }
        lock.lock();
    }
}

}  // namespace zarn
