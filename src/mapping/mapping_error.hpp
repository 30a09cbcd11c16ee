#pragma once
// The error of every step of a mapping session: the step that failed and one message.

#include <string>
#include <string_view>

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
};

// "config", "session-gate", "first-frame", ...
[[nodiscard]] std::string_view stage_word(MappingStage stage) noexcept;

struct MappingError {
    MappingStage stage = MappingStage::config;
    std::string message;

    // The stage word, ": " and the message.
    [[nodiscard]] std::string display() const;

    friend bool operator==(const MappingError&, const MappingError&) = default;
};

}  // namespace zarn
