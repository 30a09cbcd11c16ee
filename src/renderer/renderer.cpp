#include "renderer/renderer.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace zarn {
namespace {

constexpr const char* kNoFirstFrame =
    "renderer did not receive and draw a first frame within 10 seconds";
constexpr const char* kStopTimedOut = "renderer did not stop within 2 seconds";
constexpr const char* kThreadPanicked = "renderer thread panicked";
constexpr const char* kStartStopped = "renderer start was stopped";

// The first message on the startup channel within `wait`, looking at the stop request (if any)
// every `check`; a timeout also when the stop was requested.
std::expected<RendererResult, ReceiveError> receive_first_frame(Receiver<RendererResult>& startup,
                                                               std::chrono::milliseconds wait,
                                                               StopSignal* stop,
                                                               std::chrono::milliseconds check) {
    if (stop == nullptr) {
        return startup.receive_for(wait);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (stop->requested()) {
            return std::unexpected(ReceiveError::timeout);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            return std::unexpected(ReceiveError::timeout);
        }
        auto received = startup.receive_for(std::min(left, check));
        if (received || received.error() != ReceiveError::timeout) {
            return received;
        }
    }
}

// The renderer thread's own work; the senders are its parameters, so they are gone (and the
// channels report closed) once it ends, also when an exception escapes it.
void renderer_thread_main(RendererBody body, Sender<RendererResult> startup,
                          Sender<RendererResult> exit, StopFlag stop_flag, StatusCallback status) {
    RendererThreadContext context{startup, stop_flag, status};
    RendererResult result = body(context);
    body = nullptr;
    if (!result) {
        (void)startup.send(result);
    }
    (void)exit.send(result);
    if (!result) {
        report_status(status, RendererFailed{result.error()});
    }
}

}  // namespace

RendererHandle::RendererHandle(Receiver<RendererResult> exit_channel_, StopFlag stop_flag_,
                               RendererThread thread_)
    : exit_channel(std::move(exit_channel_)),
      stop_flag(std::move(stop_flag_)),
      thread(std::move(thread_)) {}

RendererHandle::RendererHandle(RendererHandle&& other) noexcept
    : exit_channel(std::move(other.exit_channel)),
      stop_flag(std::move(other.stop_flag)),
      thread(std::exchange(other.thread, std::nullopt)) {}

RendererHandle& RendererHandle::operator=(RendererHandle&& other) noexcept {
    if (this != &other) {
        (void)stop_renderer(*this);
        exit_channel = std::move(other.exit_channel);
        stop_flag = std::move(other.stop_flag);
        thread = std::exchange(other.thread, std::nullopt);
    }
    return *this;
}

RendererHandle::~RendererHandle() {
    (void)stop_renderer(*this);
}

std::expected<RendererHandle, std::string> start_renderer(RendererBody body, StatusCallback status,
                                                          const RendererWaits& waits,
                                                          StopSignal* stop) {
    auto stop_flag = std::make_shared<std::atomic<bool>>(false);
    auto startup = Channel<RendererResult>::make(0);
    auto exit = Channel<RendererResult>::make(1);
    RendererThread thread{{}, std::make_shared<std::atomic<bool>>(false)};
    thread.thread = DetachableThread(
        [panicked = thread.panicked](RendererBody body, Sender<RendererResult> startup,
                                     Sender<RendererResult> exit, StopFlag stop_flag,
                                     StatusCallback status) noexcept {
            try {
                renderer_thread_main(std::move(body), std::move(startup), std::move(exit),
                                     std::move(stop_flag), std::move(status));
            } catch (...) {
                panicked->store(true);
            }
        },
        std::move(body), std::move(startup.sender), std::move(exit.sender), stop_flag,
        std::move(status));

    auto first =
        receive_first_frame(startup.receiver, waits.first_frame, stop, waits.stop_check);
    if (first && *first) {
        return RendererHandle(std::move(exit.receiver), std::move(stop_flag), std::move(thread));
    }
    stop_flag->store(true);
    if (first) {
        thread.thread.join();
        return std::unexpected(std::move(first->error()));
    }
    const bool stopped = stop != nullptr && stop->requested();
    (void)exit.receiver.receive_for(stopped ? waits.stopped_start : waits.stop);
    thread.thread.detach();
    return std::unexpected(std::string(stopped ? kStartStopped : kNoFirstFrame));
}

RendererResult stop_renderer(RendererHandle& handle, std::chrono::milliseconds wait) {
    if (!handle.thread) {
        return {};
    }
    RendererThread thread = std::move(*handle.thread);
    handle.thread.reset();
    if (handle.stop_flag) {
        handle.stop_flag->store(true);
    }
    auto result = handle.exit_channel.receive_for(wait);
    if (!result && result.error() == ReceiveError::timeout) {
        thread.thread.detach();
        return std::unexpected(std::string(kStopTimedOut));
    }
    // Closed: the thread ended without sending its result, which only an escaping exception
    // does; it has ended (or is about to), so it is joined rather than left behind.
    thread.thread.join();
    if (!result || thread.panicked->load()) {
        return std::unexpected(std::string(kThreadPanicked));
    }
    return std::move(*result);
}

#if !defined(_WIN32)
std::expected<RendererHandle, std::string> start_renderer(DisplayRecord, DisplayRecord,
                                                          StatusCallback, StopSignal*) {
    return std::unexpected(std::string("the mirror renderer needs Windows"));
}
#endif

}  // namespace zarn
