#pragma once
// The `fps=` and `renderer_error=` lines of a running `map`. The renderer reports between two
// frames and must not wait on a console: a console with a text selection, or a pipe nobody reads,
// blocks every write. So the status callback only queues the line, and a writer thread of its own
// (common/line_writer.hpp) writes each line whole.

#include <cstddef>
#include <memory>
#include <string>

#include "common/line_writer.hpp"
#include "main/output_stream.hpp"
#include "renderer/renderer_status.hpp"

namespace zarn {

// Lines waiting beyond this many are frame rates that would only be stale: further frame rates
// are dropped until the writer catches up; a renderer failure is always queued.
inline constexpr std::size_t kMaxQueuedStatusLines = 256;

// "fps=" and the rate, or "renderer_error=" and the failure's text.
[[nodiscard]] std::string status_line(const RendererStatus& status);

class StatusLineWriter {
public:
    // Frame rates go to `out`, failures to `err`; both must outlive the writer.
    StatusLineWriter(OutputStream& out, OutputStream& err);
    StatusLineWriter(const StatusLineWriter&) = delete;
    StatusLineWriter& operator=(const StatusLineWriter&) = delete;
    // Finishes.
    ~StatusLineWriter();

    // The callback for the session. It may outlive the writer: after finish() it drops reports.
    [[nodiscard]] StatusCallback callback() const;

    // Writes what is queued, then ends and joins the writer thread. A failure to write a line is
    // ignored.
    void finish() noexcept;

private:
    // Declared before the writer, which is finished first.
    std::shared_ptr<const LineSink> out_;
    std::shared_ptr<const LineSink> err_;
    LineWriterThread writer_;
};

}  // namespace zarn
