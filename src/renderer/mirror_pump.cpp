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
