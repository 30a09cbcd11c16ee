#include "main/status_lines.hpp"

#include <utility>

namespace zarn {
namespace {

std::shared_ptr<const LineSink> stream_sink(OutputStream& stream) {
    // A failure to write a line is ignored: the session goes on.
    return std::make_shared<const LineSink>(
        [&stream](std::string_view line) { (void)stream.write_line(line); });
}

}  // namespace

std::string status_line(const RendererStatus& status) {
    if (const auto* rate = std::get_if<FrameRate>(&status)) {
        return "fps=" + std::to_string(rate->frames_per_second);
    }
    return "renderer_error=" + std::get<RendererFailed>(status).message;
}

StatusLineWriter::StatusLineWriter(OutputStream& out, OutputStream& err)
    : out_(stream_sink(out)), err_(stream_sink(err)), writer_(kMaxQueuedStatusLines) {}

StatusLineWriter::~StatusLineWriter() {
    finish();
}

StatusCallback StatusLineWriter::callback() const {
    return make_status_callback(
        [sender = writer_.sender(), out = out_, err = err_](const RendererStatus& status) {
            const bool rate = std::holds_alternative<FrameRate>(status);
            // A frame rate beyond the queue's capacity would only be stale; a failure is kept.
            (void)sender.send(rate ? out : err, status_line(status),
                              rate ? WhenQueueFull::drop : WhenQueueFull::keep);
        });
}

void StatusLineWriter::finish() noexcept {
    writer_.finish();
}

}  // namespace zarn
