#pragma once
// A running mapping session: started in a fixed order that undoes its own work when a step
// fails, stopped in a fixed order that runs every step and reports one error.

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "common/stop_signal.hpp"
#include "display/display_record.hpp"
#include "mapping/mapping_error.hpp"
#include "mapping/prepare.hpp"
#include "mapping/session_platform.hpp"
#include "renderer/renderer_status.hpp"

namespace zarn {

// How long the virtual display may take to become active with the requested size, counted from
// the device's creation, and to disappear after its device was closed.
inline constexpr std::chrono::milliseconds kActivationTimeout{15'000};
inline constexpr std::chrono::milliseconds kRemovalTimeout{15'000};
// The pause between two looks at the display list while waiting.
inline constexpr std::chrono::milliseconds kDisplayPollInterval{100};
// The pause before the saved topology is re-applied, and after a successful re-apply.
inline constexpr std::chrono::milliseconds kTopologyPause{750};

// Owns everything a started session acquired. Move-only; a moved-from session holds nothing.
// Dropping it stops the session (discarding the stop's error) and then releases whatever it
// still holds. The platform it was started on must outlive it.
class MappingSession {
public:
    MappingSession() noexcept = default;
    MappingSession(const MappingSession&) = delete;
    MappingSession& operator=(const MappingSession&) = delete;
    MappingSession(MappingSession&& other) noexcept;
    MappingSession& operator=(MappingSession&& other) noexcept;
    ~MappingSession();

    // The virtual display's id as the enumeration reported it once it was active.
    [[nodiscard]] const std::string& virtual_display_id() const noexcept {
        return virtual_display_id_;
    }
    // The target's id as the enumeration reported it at the start.
    [[nodiscard]] const std::string& target_id() const noexcept { return target_id_; }
    // The target's desktop rectangle once the virtual display was active: where the mirror
    // window covers it (adding the virtual display may have moved it).
    [[nodiscard]] const DisplayRect& target_desktop() const noexcept { return target_desktop_; }
    // The physical displays as they were before the session changed anything.
    [[nodiscard]] const std::vector<DisplayRecord>& saved_topology() const noexcept {
        return saved_topology_;
    }
    // Whether the session still holds a renderer, moved windows, the device or the gate.
    [[nodiscard]] bool holds_parts() const noexcept;

private:
    friend std::expected<MappingSession, MappingError> start_mapping(SessionPlatform& platform,
                                                                     PreparedMapping prepared,
                                                                     StatusCallback status,
                                                                     StopSignal& stop);
    friend std::expected<void, MappingError> stop_mapping(MappingSession& session);

    void release() noexcept;

    SessionPlatform* platform_ = nullptr;
    VirtualDevicePart virtual_device_;
    SessionGatePart session_gate_;
    RendererPart renderer_handle_;
    std::string virtual_display_id_;
    std::string target_id_;
    DisplayRect target_desktop_;
    std::vector<DisplayRecord> saved_topology_;
    WindowMigrationPart migration_state_;
};

// Target, saved topology, gate, device, the wait for the active virtual display (setting its
// mode once when its size differs), windows, renderer. On success the callback belongs to the
// renderer; on failure everything acquired is released again, the callback included, and after
// a pause the saved topology is re-applied.
//
// The stop request is looked at before each step, after the last one and inside the waits (the
// device's report, the activation poll, the windows' moves, the first frame). Once it is seen the
// start unwinds as a failure does and returns stage `stopped`, which is no failure: the caller
// ends as after a stop. The unwind's worst case is in docs/architecture.md (mapping session).
[[nodiscard]] std::expected<MappingSession, MappingError> start_mapping(SessionPlatform& platform,
                                                                        PreparedMapping prepared,
                                                                        StatusCallback status,
                                                                        StopSignal& stop);

// Renderer, windows, device and its removal, topology (between two pauses), final window
// restore, gate: every step runs; the error returned is the windows' restore, else the
// renderer's, else the topology's, else the removal's. A session that holds nothing returns
// success at once.
[[nodiscard]] std::expected<void, MappingError> stop_mapping(MappingSession& session);

}  // namespace zarn
