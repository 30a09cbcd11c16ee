#pragma once
// Pieces for running mapping sessions on the real system under Wine, on the three test monitors
// (test_monitors_win32.hpp): reading the session gate as the driver does, and a sleep that moves
// a monitor for real in the session's first topology pause, so that the re-apply that follows
// has something to undo.

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "display/display_enumeration.hpp"
#include "mapping/session_gate.hpp"
#include "support/test_monitors_win32.hpp"

namespace zarn::testing {

// The gate's six words as a second process reads them; nothing when no gate is open.
inline std::optional<std::array<std::uint32_t, 6>> read_session_gate() {
    const HANDLE mapping =
        ::OpenFileMappingW(FILE_MAP_READ, FALSE, reinterpret_cast<LPCWSTR>(kSessionGateName));
    if (mapping == nullptr) {
        return std::nullopt;
    }
    std::optional<std::array<std::uint32_t, 6>> words;
    if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kSessionGateSize)) {
        words.emplace();
        std::memcpy(words->data(), view, kSessionGateSize);
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(mapping);
    return words;
}

inline std::array<std::uint32_t, 6> gate_words(const VirtualMode& mode) {
    return {kSessionGateTag, kSessionGateLayoutVersion, mode.width,
            mode.height,     mode.refresh_numerator,    mode.refresh_denominator};
}

// The session's sleep: records every pause and waits a little for real (Wine's monitor list
// needs a moment after a change). In the first 750 ms pause it moves the third monitor, as a
// user rearranging the displays would (1024 x 768 at -1024, 300); `moved` says it took effect.
class LayoutChangingSleep {
public:
    std::vector<std::chrono::milliseconds> pauses;
    bool moved = false;

    void operator()(std::chrono::milliseconds pause) {
        pauses.push_back(pause);
        if (pause == std::chrono::milliseconds{750} && !moved_once_) {
            moved_once_ = true;
            const TestMonitor& third = kTestMonitors[2];
            if (stage_monitor_mode(third.device, 1024, 768, -1024, 300) == DISP_CHANGE_SUCCESSFUL &&
                apply_staged_monitor_modes() == DISP_CHANGE_SUCCESSFUL) {
                for (const MonitorState& monitor : current_monitors()) {
                    moved = moved || (monitor.device == third.device &&
                                      monitor.rect.left == -1024 && monitor.rect.top == 300);
                }
            }
            return;
        }
        ::Sleep(static_cast<DWORD>(std::min<std::int64_t>(pause.count(), 20)));
    }

    // The sleep to hand to a platform; this object must outlive it.
    SleepFunction function() {
        return [this](std::chrono::milliseconds pause) { (*this)(pause); };
    }

private:
    bool moved_once_ = false;
};

}  // namespace zarn::testing
