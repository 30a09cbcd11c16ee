#pragma once
// The mapping worker of the Quick Access controller: the one thread that owns the mapping
// session. The window's handlers and the controller send it commands over an unbounded channel;
// a running session's status callback sends its reports to the same channel, tagged with the
// generation of the start that made it. What the window must show leaves as UiUpdate values
// through the publisher.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/channel.hpp"
#include "common/detachable_thread.hpp"
#include "common/stop_signal.hpp"
#include "display/display_record.hpp"
#include "renderer/renderer_status.hpp"
#include "ui/controller_platform.hpp"
#include "ui/display_rows.hpp"

namespace zarn {

// --- What the worker publishes --------------------------------------------------------------

struct StatusUpdate {
    std::string text;               // the status line
    std::string detail;             // the error detail; empty when there is none
    const char* state = "Stopped";  // "Starting", "Running", "Stopping" or "Stopped"
    bool running = false;
    bool busy = false;
    // With the started status: the target's desktop rectangle as the session resolved it.
    std::optional<DisplayRect> target_desktop = std::nullopt;

    friend bool operator==(const StatusUpdate& a, const StatusUpdate& b) {
        return a.text == b.text && a.detail == b.detail && std::string_view(a.state) == b.state &&
               a.running == b.running && a.busy == b.busy && a.target_desktop == b.target_desktop;
    }
};

struct DisplaysUpdate {
    std::vector<DisplayRow> rows;  // in enumeration order, the virtual display left out
    friend bool operator==(const DisplaysUpdate&, const DisplaysUpdate&) = default;
};

struct FpsUpdate {
    std::uint32_t frames_per_second = 0;
    friend bool operator==(const FpsUpdate&, const FpsUpdate&) = default;
};

using UiUpdate = std::variant<StatusUpdate, DisplaysUpdate, FpsUpdate>;

// Hands an update to the UI thread; never waits for it. Called on the worker thread.
using UiPublisher = std::function<void(UiUpdate)>;

// --- Commands and channel ---------------------------------------------------------------------

struct RefreshDisplays {
    friend bool operator==(const RefreshDisplays&, const RefreshDisplays&) = default;
};
struct StartMapping {
    std::string display_id;
    friend bool operator==(const StartMapping&, const StartMapping&) = default;
};
struct StopMapping {
    friend bool operator==(const StopMapping&, const StopMapping&) = default;
};
struct ShutdownWorker {
    friend bool operator==(const ShutdownWorker&, const ShutdownWorker&) = default;
};
using WorkerCommand = std::variant<RefreshDisplays, StartMapping, StopMapping, ShutdownWorker>;

// A report of a running session's renderer, with the generation of the start that made it.
struct SessionReport {
    RendererStatus status;
    std::uint64_t generation = 0;
};

using WorkerMessage = std::variant<WorkerCommand, SessionReport>;
using WorkerSender = Sender<WorkerMessage>;
using WorkerReceiver = Receiver<WorkerMessage>;

// --- What the worker needs ----------------------------------------------------------------

// A started mapping session. Dropping it stops it completely when it was not stopped.
class RunningSession {
public:
    virtual ~RunningSession() = default;
    // Stops the renderer, returns the windows, removes the device, restores the topology and
    // closes the session gate. Error: the failing stage, ": " and its message.
    virtual std::expected<void, std::string> stop() = 0;
    // The target's desktop rectangle as the start resolved it (where the mirror window covers
    // it); nothing when it is not known.
    [[nodiscard]] virtual std::optional<DisplayRect> target_desktop() const = 0;
};

// Why a start gave no session: the failing stage, ": " and its message, and in `not_undone` what
// its unwind could not undo, one text each (empty when it undid everything). A start that the
// stop request ended is no failure: only its `not_undone` is shown.
struct StartError {
    std::string message;
    std::vector<std::string> not_undone;
};

class WorkerServices {
public:
    virtual ~WorkerServices() = default;
    // Error: the enumeration's message.
    [[nodiscard]] virtual std::expected<std::vector<DisplayRecord>, std::string>
    enumerate_displays() = 0;
    // Prepares and starts a session on the display; the callback receives the renderer's
    // reports. The stop request (the controller's quit) ends the start early, undoing what it
    // did; the worker then shows the error's `not_undone` as a stop's failed clean-up, and
    // nothing of its message.
    [[nodiscard]] virtual std::expected<std::unique_ptr<RunningSession>, StartError> start_mapping(
        const std::string& display_id, StatusCallback on_status, StopSignal& stop) = 0;
};

// --- The worker ----------------------------------------------------------------------------

// The worker's loop: handles one message at a time until ShutdownWorker (or until every sender
// is gone), then releases a session it still holds. `own_sender` is the worker's sending end,
// used for the status callbacks it makes. `stop` is requested before ShutdownWorker is sent: it
// ends a start in progress (published as stopped, or as a stop whose clean-up failed) and keeps
// later starts from beginning.
void mapping_worker(WorkerReceiver receiver, WorkerSender own_sender, WorkerServices& services,
                    const UiPublisher& publish, StopSignal& stop) noexcept;

// The status callback of one start attempt: sends each report with the generation; a failed
// send (the worker has ended) drops it.
[[nodiscard]] StatusCallback make_session_status_callback(WorkerSender sender,
                                                          std::uint64_t generation);

// The running worker: its sending end and its thread.
class WorkerHandle {
public:
    WorkerHandle(WorkerSender sender, DetachableThread thread,
                 std::shared_ptr<ThreadEndSignal> ended, std::shared_ptr<StopRequest> stop);
    WorkerHandle(const WorkerHandle&) = delete;
    WorkerHandle& operator=(const WorkerHandle&) = delete;
    WorkerHandle(WorkerHandle&&) noexcept = default;
    WorkerHandle& operator=(WorkerHandle&&) noexcept = delete;
    // Without a stop: the sending end is dropped and the thread left to run detached.
    ~WorkerHandle();

    [[nodiscard]] const WorkerSender& sender() const { return sender_; }

    // Requests the worker's stop (a start in progress ends there and undoes its work), sends
    // ShutdownWorker and waits for the thread to end (the worker stops a running session
    // completely first). While waiting, messages other threads send to this thread's windows
    // are answered through the platform.
    void stop(ControllerPlatform& platform);

private:
    WorkerSender sender_;
    DetachableThread thread_;
    std::shared_ptr<ThreadEndSignal> ended_;
    std::shared_ptr<StopRequest> stop_;
};

// Starts the worker thread, which shares the services and keeps the publisher for its whole
// life (also when it is left detached). Error: "failed to start mapping worker: " and the
// cause.
[[nodiscard]] std::expected<WorkerHandle, std::string> spawn_mapping_worker(
    std::shared_ptr<WorkerServices> services, UiPublisher publish, ControllerPlatform& platform);

// The three senders of the window's handlers. A failed send is ignored.
void send_refresh_displays(const WorkerSender& sender);
void send_stop_mapping(const WorkerSender& sender);
void send_start_mapping(const WorkerSender& sender, std::string display_id);

}  // namespace zarn
