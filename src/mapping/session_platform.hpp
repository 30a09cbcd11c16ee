#pragma once
// Everything a mapping session needs of the system, behind one interface: the displays, the
// session gate, the virtual display's device, the window migration, the renderer and the clock.
// What the platform acquires comes back as move-only owners; dropping an owner releases what it
// holds the way that part is released at the end of a session (closing the gate or the device,
// returning the moved windows, stopping the renderer).

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/stop_signal.hpp"
#include "common/system_error.hpp"
#include "display/display_record.hpp"
#include "renderer/renderer_status.hpp"
#include "virtual_display/virtual_mode.hpp"

namespace zarn {

// The parts a session holds. Each platform derives its own and gets them back in the calls
// below; the session only keeps them and drops them.
class SessionGateOwner {
public:
    virtual ~SessionGateOwner() = default;
};
class VirtualDeviceOwner {
public:
    virtual ~VirtualDeviceOwner() = default;
};
class WindowMigrationOwner {
public:
    virtual ~WindowMigrationOwner() = default;
};
class RendererOwner {
public:
    virtual ~RendererOwner() = default;
};

using SessionGatePart = std::unique_ptr<SessionGateOwner>;
using VirtualDevicePart = std::unique_ptr<VirtualDeviceOwner>;
using WindowMigrationPart = std::unique_ptr<WindowMigrationOwner>;
using RendererPart = std::unique_ptr<RendererOwner>;

// Why the window migration did not start. It returns the windows it had moved before it fails,
// unless that fails too: `return_error` then holds why, and those windows are still on the
// virtual display.
struct WindowMigrationFailure {
    std::string message;  // the whole text, the return's failure included
    std::optional<std::string> return_error;
};

class SessionPlatform {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~SessionPlatform() = default;

    // The active displays, in the system's order.
    [[nodiscard]] virtual std::expected<std::vector<DisplayRecord>, DisplayError>
    enumerate_displays() = 0;
    // Gives one display the mode's size and whole-hertz rate.
    [[nodiscard]] virtual std::expected<void, DisplayError> set_display_mode(
        const DisplayRecord& display, const VirtualMode& mode) = 0;
    // Puts the saved physical displays back where and how they were.
    [[nodiscard]] virtual std::expected<void, DisplayError> apply_saved_topology(
        std::span<const DisplayRecord> saved) = 0;

    // Opens the machine-wide session gate and publishes the mode in it; the error is a text.
    [[nodiscard]] virtual std::expected<SessionGatePart, std::string> create_session_gate(
        const VirtualMode& mode) = 0;
    // Creates the virtual display's software device and waits for the system's report; a stop
    // request ends the wait early, as a missing report would (the device is closed again).
    [[nodiscard]] virtual std::expected<VirtualDevicePart, SystemError> create_virtual_display(
        StopSignal& stop) = 0;

    // Moves the target's windows onto the virtual display; undoes its own moves on failure. A
    // stop request ends its waits early, as a failure would (the moves so far are undone).
    [[nodiscard]] virtual std::expected<WindowMigrationPart, WindowMigrationFailure>
    start_window_migration(const DisplayRecord& target, const DisplayRecord& virtual_display,
                           StopSignal& stop) = 0;
    // Moves the migrated windows back to where they came from.
    [[nodiscard]] virtual std::expected<void, std::string> return_windows(
        WindowMigrationOwner& migration) = 0;
    // Re-applies each window's saved placement on the target as found after the topology
    // restore, or fails when it was not found.
    [[nodiscard]] virtual std::expected<void, std::string> finish_window_restore(
        WindowMigrationOwner& migration, const std::optional<DisplayRecord>& target) = 0;

    // Starts the renderer and waits for its first presented frame; the callback goes with it. A
    // stop request ends the wait early, as a missing first frame would.
    [[nodiscard]] virtual std::expected<RendererPart, std::string> start_renderer(
        const DisplayRecord& target, const DisplayRecord& virtual_display, StatusCallback status,
        StopSignal& stop) = 0;
    [[nodiscard]] virtual std::expected<void, std::string> stop_renderer(
        RendererOwner& renderer) = 0;

    [[nodiscard]] virtual Clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace zarn
