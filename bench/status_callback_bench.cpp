// The session's status callback of `zarn map` is called by the renderer between two frames. It
// must return at once even when standard output blocks (a console with a text selection, a pipe
// nobody reads): it only queues the line for the writer thread. Here every write blocks until the
// benchmark opens the stream again.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "main/output_stream.hpp"
#include "main/status_lines.hpp"

namespace {

class BlockingStream final : public zarn::OutputStream {
public:
    std::expected<void, zarn::IoError> write_line(std::string_view) override {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        return {};
    }
    void set_open(bool open) {
        const std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    int writes_entered() {
        const std::lock_guard lock(mutex_);
        return entered_;
    }
    void wait_for_writes(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int entered_ = 0;
};

// A writer whose thread already sits in a blocked write.
struct BlockedWriter {
    explicit BlockedWriter(BlockingStream& stream)
        : stream(stream), writer(stream, stream), callback(writer.callback()) {
        const int before = stream.writes_entered();
        (*callback)(zarn::FrameRate{0});
        stream.wait_for_writes(before + 1);
    }
    ~BlockedWriter() {
        stream.set_open(true);
        writer.finish();
        stream.set_open(false);
    }
    BlockingStream& stream;
    zarn::StatusLineWriter writer;
    zarn::StatusCallback callback;
};

// Each report is queued behind the blocked write.
void BM_FrameRateQueuedWhileTheStreamBlocks(benchmark::State& state) {
    BlockingStream stream;
    auto blocked = std::make_unique<BlockedWriter>(stream);
    std::size_t queued = 0;
    for (auto _ : state) {
        if (queued == zarn::kMaxQueuedStatusLines) {
            state.PauseTiming();
            blocked.reset();
            blocked = std::make_unique<BlockedWriter>(stream);
            queued = 0;
            state.ResumeTiming();
        }
        (*blocked->callback)(zarn::FrameRate{60});
        ++queued;
    }
    blocked.reset();
}
// A fixed count: every kMaxQueuedStatusLines reports the writer is replaced, outside the timing.
BENCHMARK(BM_FrameRateQueuedWhileTheStreamBlocks)
    ->Iterations(std::int64_t{zarn::kMaxQueuedStatusLines} * 40)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// The queue is full: further frame rates are dropped.
void BM_FrameRateDroppedWhileTheStreamBlocks(benchmark::State& state) {
    BlockingStream stream;
    BlockedWriter blocked(stream);
    for (std::size_t i = 0; i < zarn::kMaxQueuedStatusLines; ++i) {
        (*blocked.callback)(zarn::FrameRate{60});
    }
    for (auto _ : state) {
        (*blocked.callback)(zarn::FrameRate{60});
    }
}
BENCHMARK(BM_FrameRateDroppedWhileTheStreamBlocks)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace
