/*
 * Runs the mapping worker thread, which owns the running session and reports its stages to the UI.
 * A message loop takes UI commands and session reports from one channel; the renderer's status
 * callback posts its reports into that channel through the worker's own sender. Worker holds at
 * most one session and tags each start with a new generation, so reports from an earlier session
 * are dropped. WorkerHandle::stop needs this order: raise the stop request, send the shutdown
 * command, wait for the end signal, then join; spawn_mapping_worker builds the channel, the
 * signals and the thread.
 */
#include "ui/mapping_worker.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/error_texts.hpp"

namespace zarn {

namespace {

// Frame rates above this are shown as 999.
constexpr std::uint32_t kLargestShownRate = 999;

// The status updates for each stage of a session; the booleans and the optional target desktop go
// to StatusUpdate by position.
StatusUpdate starting() {
    return {"Creating virtual display…", "", "Starting", false, true};
}
StatusUpdate started(std::optional<DisplayRect> target_desktop) {
    return {"Mapping is active", "", "Running", true, false, target_desktop};
}
StatusUpdate start_failed(std::string detail) {
    return {"Couldn’t start mapping", std::move(detail), "Stopped", false, false};
}
StatusUpdate renderer_failed(std::string detail) {
    return {"Mapping stopped unexpectedly", std::move(detail), "Stopped", false, false};
}
StatusUpdate stopping() {
    return {"Restoring windows and display topology…", "", "Stopping", true, true};
}
StatusUpdate stopped() {
    return {"Choose a display to start", "", "Stopped", false, false};
}
StatusUpdate stop_failed(std::string detail) {
    return {"Cleanup completed with errors", std::move(detail), "Stopped", false, false};
}
StatusUpdate discovery_failed(std::string detail) {
    return {"Display discovery failed", std::move(detail), "Stopped", false, false};
}

// Lives only on the worker thread; session_ is set exactly while a mapping runs, and active_ is
// true only after a successful start.
class Worker {
public:
    Worker(WorkerSender own_sender, WorkerServices& services, const UiPublisher& publish,
           StopSignal& stop)
        : own_sender_(std::move(own_sender)), services_(services), publish_(publish), stop_(stop) {}

    // False once the loop must end.
    bool handle(WorkerMessage message) {
        // Session reports come through own_sender_ from the status callback and never end the
        // loop.
        if (auto* report = std::get_if<SessionReport>(&message)) {
            handle_report(*report);
            return true;
        }
        auto& command = std::get<WorkerCommand>(message);
        if (std::holds_alternative<RefreshDisplays>(command)) {
            refresh_displays();
        } else if (auto* start = std::get_if<StartMapping>(&command)) {
            start_mapping(std::move(start->display_id));
        } else if (std::holds_alternative<StopMapping>(command)) {
            // Cleared before stopping, so reports still queued from the stopping session are
            // ignored by handle_report.
            active_ = false;
            stop_mapping_from_ui();
        } else {
            stop_mapping_from_ui();
            return false;
        }
        return true;
    }

    // A session still held at the end is released, which stops it without publishing.
    void finish() noexcept { session_.reset(); }

private:
    void publish(UiUpdate update) { publish_(std::move(update)); }

    void refresh_displays() {
        auto records = services_.enumerate_displays();
        if (!records) {
            publish(discovery_failed(std::move(records.error())));
            return;
        }
        DisplaysUpdate update;
        for (auto& record : *records) {
            if (auto row = build_display_row(std::move(record))) {
                update.rows.push_back(std::move(*row));
            }
        }
        publish(std::move(update));
    }

    // After the stop request (the controller quits) nothing starts any more.
    void start_mapping(std::string display_id) {
        // A second start while a session runs is ignored; the UI must stop the first one.
        if (session_ || stop_.requested()) {
            return;
        }
        publish(starting());
        // Raised before the start so the callback carries the new number: the first session
        // reports with 1, a restart with 2, and a late report tagged 1 is then dropped.
        ++generation_;
        auto session = services_.start_mapping(
            display_id, make_session_status_callback(own_sender_, generation_), stop_);
        if (!session) {
            // A start that the stop request ended has undone its work: it ends as a stop does,
            // whose clean-up failed when something could not be undone.
            if (!stop_.requested()) {
                // What the failed start's unwind could not undo follows its error.
                std::vector<std::string> texts{std::move(session.error().message)};
                for (std::string& not_undone : session.error().not_undone) {
                    texts.push_back(std::move(not_undone));
                }
                publish(start_failed(join_error_texts(texts)));
            } else if (const auto& not_undone = session.error().not_undone; !not_undone.empty()) {
                publish(stop_failed(join_error_texts(not_undone)));
            } else {
                publish(stopped());
            }
            active_ = false;
            return;
        }
        session_ = std::move(*session);
        publish(started(session_->target_desktop()));
        active_ = true;
    }

    void stop_mapping_from_ui() {
        // Moved out first, so the worker holds no session from here on and a second stop returns
        // at once.
        auto session = std::move(session_);
        if (!session) {
            return;
        }
        publish(stopping());
        auto result = session->stop();
        publish(result ? stopped() : stop_failed(std::move(result.error())));
    }

    void handle_report(const SessionReport& report) {
        // Drops reports after a UI stop, from an older generation, or with no session held.
        if (!active_ || report.generation != generation_ || !session_) {
            return;
        }
        if (const auto* rate = std::get_if<FrameRate>(&report.status)) {
            // For example, 1200 frames per second is published as 999.
            publish(FpsUpdate{std::min(rate->frames_per_second, kLargestShownRate)});
            return;
        }
        const auto& failure = std::get<RendererFailed>(report.status);
        // The failed session is stopped and released before the failure is published.
        auto session = std::move(session_);
        auto result = session->stop();
        session.reset();
        std::string detail = failure.message;
        if (!result) {
            detail += "; cleanup also failed: " + result.error();
        }
        publish(renderer_failed(std::move(detail)));
        active_ = false;
    }

    WorkerSender own_sender_;
    WorkerServices& services_;
    const UiPublisher& publish_;
    StopSignal& stop_;
    std::unique_ptr<RunningSession> session_;
    bool active_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace

void mapping_worker(WorkerReceiver receiver, WorkerSender own_sender, WorkerServices& services,
                    const UiPublisher& publish, StopSignal& stop) noexcept {
    Worker worker(std::move(own_sender), services, publish, stop);
    try {
        // The loop ends when receive gives nothing or handle returns false.
        while (auto message = receiver.receive()) {
            if (!worker.handle(std::move(*message))) {
                break;
            }
        }
    } catch (...) {
        // An escaping exception ends the worker as an abnormal end would; the session it held
        // is still released (and so stopped) below.
    }
    // Reached after a normal end, a break or a caught exception, so a held session is always
    // released.
    worker.finish();
}

// The result of send is discarded, so a report the channel does not take is lost.
StatusCallback make_session_status_callback(WorkerSender sender, std::uint64_t generation) {
    return make_status_callback(
        [sender = std::move(sender), generation](const RendererStatus& status) {
            (void)sender.send(SessionReport{status, generation});
        });
}

WorkerHandle::WorkerHandle(WorkerSender sender, DetachableThread thread,
                           std::shared_ptr<ThreadEndSignal> ended,
                           std::shared_ptr<StopRequest> stop)
    : sender_(std::move(sender)),
      thread_(std::move(thread)),
      ended_(std::move(ended)),
      stop_(std::move(stop)) {}

// A handle destroyed without stop leaves the thread running detached instead of joining it.
WorkerHandle::~WorkerHandle() {
    if (thread_.joinable()) {
        thread_.detach();
    }
}

void WorkerHandle::stop(ControllerPlatform& platform) {
    // First: the worker may be inside a start and read the channel only once it returns.
    if (stop_) {
        stop_->request();
    }
    (void)sender_.send(WorkerCommand{ShutdownWorker{}});
    // Either pointer may be empty, as in a moved-from handle; then that step is skipped.
    if (ended_) {
        platform.wait_for_thread_end(*ended_);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::expected<WorkerHandle, std::string> spawn_mapping_worker(
    std::shared_ptr<WorkerServices> services, UiPublisher publish, ControllerPlatform& platform) {
    auto [sender, receiver] = Channel<WorkerMessage>::make();
    auto ended = platform.make_thread_end_signal();
    auto stop = std::make_shared<StopRequest>();
    // The worker's own sender on the same channel, handed to each session's status callback.
    WorkerSender own_sender = receiver.sender();
    try {
        DetachableThread thread([receiver = std::move(receiver), own_sender = std::move(own_sender),
                                 services = std::move(services), publish = std::move(publish),
                                 ended, stop]() mutable noexcept {
            mapping_worker(std::move(receiver), std::move(own_sender), *services, publish, *stop);
            // Drop what the worker held before telling the waiting thread.
            services.reset();
            publish = nullptr;
            ended->notify_ended();
        });
        return WorkerHandle(std::move(sender), std::move(thread), std::move(ended),
                            std::move(stop));
    } catch (const std::system_error& error) {
        // A thread that cannot be created reports its std::system_error as an error text instead
        // of a handle.
        return std::unexpected(std::string("failed to start mapping worker: ") + error.what());
    }
}

// Like the other send helpers, ignores whether the worker still takes messages.
void send_refresh_displays(const WorkerSender& sender) {
    (void)sender.send(WorkerCommand{RefreshDisplays{}});
}

void send_stop_mapping(const WorkerSender& sender) {
    (void)sender.send(WorkerCommand{StopMapping{}});
}

void send_start_mapping(const WorkerSender& sender, std::string display_id) {
    (void)sender.send(WorkerCommand{StartMapping{std::move(display_id)}});
}

}  // namespace zarn
