#include "mapping/mapping_error.hpp"

namespace zarn {

std::string_view stage_word(MappingStage stage) noexcept {
    switch (stage) {
        case MappingStage::config:
            return "config";
        case MappingStage::geometry:
            return "geometry";
        case MappingStage::target:
            return "target";
        case MappingStage::mode:
            return "mode";
        case MappingStage::session_gate:
            return "session-gate";
        case MappingStage::device:
            return "device";
        case MappingStage::topology:
            return "topology";
        case MappingStage::windows:
            return "windows";
        case MappingStage::first_frame:
            return "first-frame";
        case MappingStage::renderer_stop:
            return "renderer-stop";
        case MappingStage::windows_restore:
            return "windows-restore";
        case MappingStage::remove:
            return "remove";
        case MappingStage::topology_restore:
            return "topology-restore";
        case MappingStage::stopped:
            return "stopped";
    }
    return "unknown";
}

std::string MappingError::display() const {
    std::string text(stage_word(stage));
    text += ": ";
    text += message;
    return text;
}

}  // namespace zarn
