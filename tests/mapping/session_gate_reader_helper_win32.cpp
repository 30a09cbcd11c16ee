// Stands in for the indirect display driver and for a second ZARN process in the session-gate
// tests: opens the gate by name, checks its 24 bytes, then tries to open a session of its own.
// Usage: zarn_session_gate_reader <width> <height> <refresh numerator> <refresh denominator>
// Exit codes: 0 as expected, 3 bad arguments, 4 other content, 5 the gate cannot be opened or
// read, 6 its own gate was not refused as already running.

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mapping/session_gate.hpp"
#include "mapping/session_gate_win32.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        return 3;
    }
    std::uint32_t expected[6] = {zarn::kSessionGateTag, zarn::kSessionGateLayoutVersion};
    for (int i = 0; i < 4; ++i) {
        expected[2 + i] = static_cast<std::uint32_t>(std::wcstoul(argv[1 + i], nullptr, 10));
    }
    const HANDLE mapping =
        ::OpenFileMappingW(FILE_MAP_READ, FALSE, reinterpret_cast<LPCWSTR>(zarn::kSessionGateName));
    if (mapping == nullptr) {
        return 5;
    }
    const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, zarn::kSessionGateSize);
    if (view == nullptr) {
        return 5;
    }
    std::uint32_t content[6] = {};
    std::memcpy(content, view, sizeof content);  // the build is little-endian, as the layout
    ::UnmapViewOfFile(view);
    ::CloseHandle(mapping);
    if (std::memcmp(content, expected, sizeof content) != 0) {
        return 4;
    }
    const zarn::VirtualMode mode{expected[2], expected[3], expected[4], expected[5]};
    auto own = zarn::create_session_gate(mode);
    if (own.has_value() || own.error() != "another ZARN mapping session is already running") {
        return 6;
    }
    return 0;
}
