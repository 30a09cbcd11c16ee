#include "mapping/mapping_session.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn {
namespace {

std::unexpected<MappingError> fail(MappingStage stage, std::string message) {
    return std::unexpected(MappingError{stage, std::move(message)});
}

// Holds the physical topology saved at the start; dropped while armed (an exception left the
// start) it pauses and re-applies it, ignoring the result. The start's own unwind calls
// `restore` and reports a failed re-apply.
class TopologyGuard {
public:
    TopologyGuard(SessionPlatform& platform, std::vector<DisplayRecord> saved)
        : platform_(platform), saved_(std::move(saved)) {}
    TopologyGuard(const TopologyGuard&) = delete;
    TopologyGuard& operator=(const TopologyGuard&) = delete;
    ~TopologyGuard() {
        if (!armed_) {
            return;
        }
        try {
            (void)restore();
        } catch (...) {
            // Best effort: the error that ends the start is the one reported.
        }
    }

    // Disarms the guard, pauses and re-applies the saved topology; the re-apply's error.
    std::optional<std::string> restore() {
        armed_ = false;
        platform_.sleep(kTopologyPause);
        if (auto applied = platform_.apply_saved_topology(saved_); !applied) {
            return std::move(applied.error().message);
        }
        return std::nullopt;
    }

    // Disarms the guard and hands over the list.
    std::vector<DisplayRecord> disarm() {
        armed_ = false;
        return std::move(saved_);
    }

private:
    SessionPlatform& platform_;
    std::vector<DisplayRecord> saved_;
    bool armed_ = true;
};

struct ActiveDisplays {
    DisplayRecord virtual_display;
    DisplayRecord target;
};

// What a start that a stop request ended returns, with what its unwind could not undo; its
// callers end as after a stop.
std::unexpected<MappingError> stopped(std::vector<std::string> not_undone = {}) {
    return std::unexpected(MappingError{
        MappingStage::stopped, "the start was stopped before it finished", std::move(not_undone)});
}

constexpr std::string_view kWindowsNotReturned =
    "windows were not moved back from the virtual display: ";
constexpr std::string_view kLayoutNotReapplied = "the saved display layout was not re-applied: ";

// Polls until exactly one virtual display is active with the requested size; sets its mode once
// when it came up with another size. A stop request ends the wait before each pass.
std::expected<ActiveDisplays, MappingError> wait_for_virtual_display(
    SessionPlatform& platform, const PreparedMapping& prepared,
    SessionPlatform::Clock::time_point deadline, StopSignal& stop) {
    const VirtualMode& mode = prepared.mode;
    bool mode_set = false;
    for (;;) {
        if (stop.requested()) {
            return stopped();
        }
        auto records = platform.enumerate_displays();
        if (!records) {
            return fail(MappingStage::topology, std::move(records.error().message));
        }
        std::vector<DisplayRecord> virtuals = virtual_displays(*records);
        if (virtuals.size() > 1) {
            return fail(MappingStage::topology, "more than one active ZARN virtual display exists");
        }
        if (virtuals.size() == 1) {
            auto target = find_display_by_id(*records, prepared.target_id);
            if (!target) {
                return std::unexpected(std::move(target.error()));
            }
            const DisplayRect& rect = virtuals.front().rect;
            const std::int64_t width = std::int64_t{rect.right} - rect.left;
            const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
            if (width == mode.width && height == mode.height) {
                return ActiveDisplays{std::move(virtuals.front()), std::move(*target)};
            }
            if (!mode_set) {
                if (auto set = platform.set_display_mode(virtuals.front(), mode); !set) {
                    return fail(MappingStage::mode, std::move(set.error().message));
                }
                mode_set = true;
            }
            if (platform.now() >= deadline) {
                return fail(MappingStage::topology,
                            "virtual source became " + std::to_string(width) + "x" +
                                std::to_string(height) + " but " + std::to_string(mode.width) +
                                "x" + std::to_string(mode.height) + " was requested");
            }
        }
        if (platform.now() >= deadline) {
            return fail(MappingStage::topology,
                        "ZARN virtual display did not become active within 15 seconds");
        }
        platform.sleep(kDisplayPollInterval);
    }
}

// Polls until no active display has the virtual display's id any more; the error is the
// removal's.
std::optional<MappingError> wait_for_removal(SessionPlatform& platform,
                                             const std::string& virtual_display_id) {
    const auto deadline = platform.now() + kRemovalTimeout;
    for (;;) {
        auto records = platform.enumerate_displays();
        if (!records) {
            return MappingError{MappingStage::remove, std::move(records.error().message)};
        }
        if (filter_displays_by_id(*records, virtual_display_id).empty()) {
            return std::nullopt;
        }
        if (platform.now() >= deadline) {
            return MappingError{MappingStage::remove,
                                "virtual source stayed active after its device handle closed"};
        }
        platform.sleep(kDisplayPollInterval);
    }
}

}  // namespace

MappingSession::MappingSession(MappingSession&& other) noexcept
    : platform_(std::exchange(other.platform_, nullptr)),
      virtual_device_(std::move(other.virtual_device_)),
      session_gate_(std::move(other.session_gate_)),
      renderer_handle_(std::move(other.renderer_handle_)),
      virtual_display_id_(std::exchange(other.virtual_display_id_, {})),
      target_id_(std::exchange(other.target_id_, {})),
      target_desktop_(std::exchange(other.target_desktop_, {})),
      saved_topology_(std::exchange(other.saved_topology_, {})),
      migration_state_(std::move(other.migration_state_)) {}

MappingSession& MappingSession::operator=(MappingSession&& other) noexcept {
    if (this != &other) {
        release();
        platform_ = std::exchange(other.platform_, nullptr);
        virtual_device_ = std::move(other.virtual_device_);
        session_gate_ = std::move(other.session_gate_);
        renderer_handle_ = std::move(other.renderer_handle_);
        virtual_display_id_ = std::exchange(other.virtual_display_id_, {});
        target_id_ = std::exchange(other.target_id_, {});
        target_desktop_ = std::exchange(other.target_desktop_, {});
        saved_topology_ = std::exchange(other.saved_topology_, {});
        migration_state_ = std::move(other.migration_state_);
    }
    return *this;
}

MappingSession::~MappingSession() {
    release();
}

bool MappingSession::holds_parts() const noexcept {
    return renderer_handle_ || migration_state_ || virtual_device_ || session_gate_;
}

void MappingSession::release() noexcept {
    try {
        (void)stop_mapping(*this);
    } catch (...) {
        // A drop reports nothing; what the stop left behind is released below.
    }
    renderer_handle_.reset();
    migration_state_.reset();
    virtual_device_.reset();
    session_gate_.reset();
    virtual_display_id_.clear();
    target_id_.clear();
    target_desktop_ = {};
    saved_topology_.clear();
    platform_ = nullptr;
}

std::expected<MappingSession, MappingError> start_mapping(SessionPlatform& platform,
                                                          PreparedMapping prepared,
                                                          StatusCallback status, StopSignal& stop) {
    // Held here so that every failure releases it before returning.
    StatusCallback callback = std::move(status);

    if (stop.requested()) {
        return stopped();
    }
    auto records = platform.enumerate_displays();
    if (!records) {
        return fail(MappingStage::target, std::move(records.error().message));
    }
    if (auto target = find_display_by_id(*records, prepared.target_id); !target) {
        return std::unexpected(std::move(target.error()));
    }
    // Nothing is changed yet: a stop here needs no topology re-apply.
    if (stop.requested()) {
        return stopped();
    }
    // Declared in acquisition order: a failure, or a stop seen between two steps or inside a
    // step's wait, unwinds them in reverse, the saved topology coming back last, and reports the
    // failing step's error (or the stop) with what the unwind could not undo. A step that returns
    // while the stop is requested counts as stopped, whatever it returned.
    TopologyGuard guard(platform, physical_displays(*records));
    SessionGatePart session_gate;
    VirtualDevicePart virtual_device;
    WindowMigrationPart migration_state;
    std::optional<std::string> windows_not_returned;  // why moved windows did not all come back
    RendererPart renderer_part;
    const auto unwind = [&](MappingError error) {
        renderer_part.reset();
        if (migration_state) {
            if (auto returned = platform.return_windows(*migration_state); !returned) {
                windows_not_returned = std::move(returned.error());
            }
            migration_state.reset();
        }
        if (windows_not_returned) {
            error.not_undone.push_back(std::string(kWindowsNotReturned) + *windows_not_returned);
        }
        virtual_device.reset();
        session_gate.reset();
        if (auto reapplied = guard.restore()) {
            error.not_undone.push_back(std::string(kLayoutNotReapplied) + *reapplied);
        }
        return std::unexpected(std::move(error));
    };
    const auto unwind_stopped = [&] { return unwind(stopped().error()); };
    const auto unwind_failed = [&](MappingStage stage, std::string message) {
        return unwind(MappingError{stage, std::move(message)});
    };

    auto gate = platform.create_session_gate(prepared.mode);
    if (!gate) {
        return unwind_failed(MappingStage::session_gate, std::move(gate.error()));
    }
    session_gate = std::move(*gate);
    if (stop.requested()) {
        return unwind_stopped();
    }

    auto device = platform.create_virtual_display(stop);
    if (device) {
        virtual_device = std::move(*device);
    }
    if (stop.requested()) {
        return unwind_stopped();
    }
    if (!device) {
        return unwind_failed(MappingStage::device, device.error().display());
    }
    const auto deadline = platform.now() + kActivationTimeout;

    auto active = wait_for_virtual_display(platform, prepared, deadline, stop);
    if (stop.requested()) {
        return unwind_stopped();
    }
    if (!active) {
        return unwind(std::move(active.error()));
    }

    auto migration = platform.start_window_migration(active->target, active->virtual_display, stop);
    if (!migration) {
        if (stop.requested()) {
            windows_not_returned = std::move(migration.error().return_error);
            return unwind_stopped();
        }
        // The message says what its rollback could not return ("; rollback was incomplete: ").
        return unwind_failed(MappingStage::windows, std::move(migration.error().message));
    }
    migration_state = std::move(*migration);
    if (stop.requested()) {
        return unwind_stopped();
    }

    auto renderer =
        platform.start_renderer(active->target, active->virtual_display, std::move(callback), stop);
    if (renderer) {
        renderer_part = std::move(*renderer);
    }
    // A stop that came during the renderer's start undoes the whole start, even when the first
    // frame came: that is quicker than a session's stop (no wait for the removal).
    if (stop.requested()) {
        return unwind_stopped();
    }
    if (!renderer) {
        return unwind_failed(MappingStage::first_frame, std::move(renderer.error()));
    }

    MappingSession session;
    session.platform_ = &platform;
    session.virtual_device_ = std::move(virtual_device);
    session.session_gate_ = std::move(session_gate);
    session.renderer_handle_ = std::move(renderer_part);
    session.virtual_display_id_ = std::move(active->virtual_display.id);
    session.target_id_ = std::move(active->target.id);
    session.target_desktop_ = active->target.rect;
    session.saved_topology_ = guard.disarm();
    session.migration_state_ = std::move(migration_state);
    return session;
}

std::expected<void, MappingError> stop_mapping(MappingSession& session) {
    if (session.platform_ == nullptr || !session.holds_parts()) {
        return {};
    }
    SessionPlatform& platform = *session.platform_;
    std::optional<std::string> renderer_error;   // R
    std::optional<std::string> return_error;     // B
    std::optional<std::string> restore_error;    // F
    std::optional<MappingError> topology_error;  // T
    std::optional<MappingError> removal_error;   // M

    if (RendererPart renderer = std::move(session.renderer_handle_)) {
        if (auto stopped = platform.stop_renderer(*renderer); !stopped) {
            renderer_error = std::move(stopped.error());
        }
    }
    WindowMigrationPart migration = std::move(session.migration_state_);
    if (migration) {
        if (auto returned = platform.return_windows(*migration); !returned) {
            return_error = std::move(returned.error());
        }
    }
    session.virtual_device_.reset();  // closing the device removes it
    removal_error = wait_for_removal(platform, session.virtual_display_id_);

    platform.sleep(kTopologyPause);
    if (auto applied = platform.apply_saved_topology(session.saved_topology_); !applied) {
        topology_error =
            MappingError{MappingStage::topology_restore, std::move(applied.error().message)};
    } else {
        platform.sleep(kTopologyPause);
    }

    std::optional<DisplayRecord> target;
    if (auto records = platform.enumerate_displays()) {
        if (auto found = find_display_by_id(*records, session.target_id_)) {
            target = std::move(*found);
        }
    }
    if (migration) {
        if (auto finished = platform.finish_window_restore(*migration, target); !finished) {
            restore_error = std::move(finished.error());
        }
        migration.reset();
    }
    session.session_gate_.reset();

    if (restore_error || return_error) {
        return fail(MappingStage::windows_restore,
                    std::move(restore_error ? *restore_error : *return_error));
    }
    if (renderer_error) {
        return fail(MappingStage::renderer_stop, std::move(*renderer_error));
    }
    if (topology_error) {
        return std::unexpected(std::move(*topology_error));
    }
    if (removal_error) {
        return std::unexpected(std::move(*removal_error));
    }
    return {};
}

}  // namespace zarn
