#pragma once
// The error of every step of a mapping session: the step that failed and one message.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn {

enum class MappingStage {
    config,            // reading the configuration while preparing
    geometry,          // computing the sizing plan while preparing
    target,            // finding the target display
    mode,              // an unusable refresh rate or mode, or setting the virtual display's mode
    session_gate,      // creating the session gate
    device,            // creating the virtual display device
    topology,          // waiting for the virtual display to become active with the requested size
    windows,           // moving the target display's windows to the virtual display
    first_frame,       // starting the renderer and waiting for its first frame
    renderer_stop,     // stopping the renderer
    windows_restore,   // returning the moved windows and restoring their placement
    remove,            // waiting for the virtual display to disappear after its device closed
    topology_restore,  // re-applying the saved physical display topology
    stopped,           // not a failure: a stop request ended the start, which undid its work
                       // (what it could not undo is in `not_undone`)
};

// "config", "session-gate", "first-frame", ...
[[nodiscard]] std::string_view stage_word(MappingStage stage) noexcept;

struct MappingError {
    MappingError() = default;
    MappingError(MappingStage stage, std::string message, std::vector<std::string> not_undone = {})
        : stage(stage), message(std::move(message)), not_undone(std::move(not_undone)) {}

    MappingStage stage = MappingStage::config;
    std::string message;
    // After a start that failed or was stopped (stage `stopped`): what its unwind could not
    // undo, one complete text each ("the saved display layout was not re-applied: …"); empty
    // when it undid everything. Not part of the display form.
    std::vector<std::string> not_undone;

    // The stage word, ": " and the message.
    [[nodiscard]] std::string display() const;

    friend bool operator==(const MappingError&, const MappingError&) = default;
};

}  // namespace zarn
