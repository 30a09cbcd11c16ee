// A renderer thread's status report to the mapping worker: the session's status callback sends
// the report into the worker's channel from the renderer's thread and must return at once. The
// worker's side is a thread that takes every report out, as the worker does.
#include <benchmark/benchmark.h>

#include <thread>

#include "common/channel.hpp"
#include "ui/mapping_worker.hpp"

namespace {

void BM_StatusCallbackSendFromAnotherThread(benchmark::State& state) {
    auto [sender, receiver] = zarn::Channel<zarn::WorkerMessage>::make();
    std::thread worker([receiver = std::move(receiver)]() mutable {
        while (receiver.receive()) {
        }
    });
    {
        const zarn::StatusCallback callback = zarn::make_session_status_callback(sender, 1);
        sender.reset();
        for (auto _ : state) {
            zarn::report_status(callback, zarn::FrameRate{60});
        }
    }
    // The callback was the last sender: the worker's thread sees the end.
    worker.join();
}
BENCHMARK(BM_StatusCallbackSendFromAnotherThread)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
