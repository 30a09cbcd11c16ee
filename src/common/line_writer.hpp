#pragma once
// Lines written on a thread of their own. Whoever sends a line never waits on the stream: a
// console with a text selection, or a pipe nobody reads, blocks every write until it is read,
// and the threads that report (the renderer between two frames, the thread that serves the
// system-wide input hooks) must not wait for that. The writer thread writes each line whole, in
// the order sent.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace zarn {

// Writes one line (its text, without the line feed) whole to a stream. Runs on the writer
// thread only; an exception it throws loses that line and nothing else.
using LineSink = std::function<void(std::string_view line)>;

// The line written where lines were dropped because the queue was full, made from their count.
using DroppedLinesNotice = std::function<std::string(std::uint64_t count)>;

// What a send does with a line while the queue already holds its capacity.
enum class WhenQueueFull { drop, keep };

class LineWriterThread;

// The sending end of a LineWriterThread. Copies share its queue and may outlive the writer:
// once it has finished, every line sent is dropped.
class LineSender {
public:
    // Queues the line for the sink and returns at once. False when the line was dropped: the
    // writer has finished, or the queue was full and the line was sent with
    // WhenQueueFull::drop (or it could not be stored).
    bool send(std::shared_ptr<const LineSink> sink, std::string line,
              WhenQueueFull when_full = WhenQueueFull::drop) const noexcept;

private:
    friend class LineWriterThread;
    struct State;
    explicit LineSender(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

class LineWriterThread {
public:
    // Starts the writer thread (std::system_error when it cannot). Beyond `capacity` waiting
    // lines, a line sent with WhenQueueFull::drop is dropped. With a `notice`, each run of
    // dropped lines leaves its line where the dropped lines would have been: the writer writes
    // it, to the sink of the run's first dropped line, once the stream has taken the lines
    // queued before them. Without one, dropped lines leave no trace.
    explicit LineWriterThread(std::size_t capacity, DroppedLinesNotice notice = {});
    LineWriterThread(const LineWriterThread&) = delete;
    LineWriterThread& operator=(const LineWriterThread&) = delete;
    // Finishes.
    ~LineWriterThread();

    [[nodiscard]] LineSender sender() const;

    // Waits until every line sent so far has been written (or dropped), at most `limit`;
    // false when the time ran out first.
    [[nodiscard]] bool wait_until_written(std::chrono::milliseconds limit) const;

    // Writes what is queued, then ends and joins the writer thread. Waits as long as a sink
    // blocks.
    void finish() noexcept;

private:
    static void write_lines(const std::shared_ptr<LineSender::State>& state) noexcept;

    std::shared_ptr<LineSender::State> state_;
    std::thread thread_;
};

}  // namespace zarn
