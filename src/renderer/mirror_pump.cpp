#include "renderer/mirror_pump.hpp"

#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace zarn {

RendererResult pump_mirror_window(MirrorMessages& messages, std::atomic<bool>& stop_flag,
                                  DrawWorkerBody draw_worker) {
    auto draw_result = Channel<RendererResult>::make(1);
    auto panicked = std::make_shared<std::atomic<bool>>(false);
    std::thread worker(
        [&messages, panicked](DrawWorkerBody body, Sender<RendererResult> sender) noexcept {
            try {
                body(sender);
                body = nullptr;
                sender.reset();
                messages.wake();
            } catch (...) {
                panicked->store(true);
                sender.reset();
                messages.wake();
            }
        },
        std::move(draw_worker), std::move(draw_result.sender));

    // An exception out of the message handling must not leave the worker running (a joinable
    // thread's destruction ends the process): stop it and wait for it, still answering the
    // window's messages, then let the exception go on.
    struct WorkerJoin {
        std::thread& worker;
        std::atomic<bool>& stop_flag;
        MirrorMessages& messages;
        Receiver<RendererResult>& results;
        ~WorkerJoin() {
            if (!worker.joinable()) {
                return;
            }
            stop_flag.store(true);
            for (;;) {
                auto received = results.try_receive();
                if (!received && received.error() == ReceiveError::closed) {
                    break;
                }
                try {
                    (void)messages.drain();
                    messages.wait();
                } catch (...) {
                }
            }
            worker.join();
        }
    } join_on_exit{worker, stop_flag, messages, draw_result.receiver};

    RendererResult result;
    for (;;) {
        auto received = draw_result.receiver.try_receive();
        if (received) {
            result = std::move(*received);
            break;
        }
        if (stop_flag.load() && received.error() == ReceiveError::closed) {
            worker.join();
            return std::unexpected(std::string("renderer draw worker exited without a result"));
        }
        if (messages.drain()) {
            stop_flag.store(true);
            continue;
        }
        messages.resend_cursor();
        messages.wait();
    }
    worker.join();
    if (panicked->load()) {
        return std::unexpected(std::string("renderer draw worker panicked"));
    }
    return result;
}

}  // namespace zarn
