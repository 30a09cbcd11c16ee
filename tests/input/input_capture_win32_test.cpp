// The input capture against the system under Wine, on the primary monitor: the mirror window on
// its left half, a probe window on its right half standing for the virtual display. These cases
// move and clip the pointer and install hooks: they hold the x-desktop lock and remove the clip
// when they end.
#include "input/input_capture_win32.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "input/input_capture.hpp"
#include "support/gated_lines.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Tests the Win32 input capture by recording the mouse and keyboard messages that reach a mirror
// window and a probe window under Wine. Each window procedure appends recorded messages to its own
// global vector. The mirror's procedure first offers every message to handle_mirror_input and
// records only what that call leaves unhandled. Tests drive input with SendMessageW, SendInput,
// posted release messages and xdotool, then call pump_until, which also calls resend_mapped_cursor
// each round, until a condition on the vectors or on the mapper holds. Each fixture clears the
// vectors after its startup pump and installs a CollectedLines writer; TearDown stops the capture,
// drops the writer, removes the clip and destroys both windows.
struct Seen {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Shared by the window procedures and the tests and kept across tests, so SetUp and individual
// steps clear them before a check that should see only that step's messages.
std::vector<Seen> g_mirror;
std::vector<Seen> g_probe;

// WM_INPUT lies below WM_KEYFIRST, so raw input is never recorded; only the queued mouse and key
// messages are.
bool is_recorded(UINT message) {
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_KEYFIRST && message <= WM_KEYLAST);
}

// When handle_mirror_input returns a value, the message ends there: it is neither recorded nor
// passed to DefWindowProcW. The test for a click with no mapper relies on this, since it expects
// g_mirror to stay empty.
LRESULT CALLBACK mirror_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (const auto handled = handle_mirror_input(message, wparam, lparam)) {
        return *handled;
    }
    if (is_recorded(message)) {
        g_mirror.push_back({message, wparam, lparam});
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (is_recorded(message)) {
        g_probe.push_back({message, wparam, lparam});
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// The result is ignored, so registering a second time in a later SetUp fails harmlessly and the
// first class, with the same procedure, stays in use.
void register_class(const wchar_t* name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    (void)::RegisterClassW(&wc);
}

// Pumps as the renderer does (resend when the queue is empty, 1 ms waits) until done() holds.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds limit = 3000ms) {
    // Order per round: drain the queue, test done(), test the deadline, resend, then wait at most
    // 1 ms for new input. With done() returning true, one call dispatches exactly what is queued
    // and returns without resending.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        resend_mapped_cursor();
        (void)::MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// done() never holds, so this always runs the full time, dispatching and resending throughout.
void pump_for(std::chrono::milliseconds time) {
    (void)pump_until([] { return false; }, time);
}

bool saw(const std::vector<Seen>& seen, UINT message) {
    for (const Seen& s : seen) {
        if (s.message == message) {
            return true;
        }
    }
    return false;
}

// WM_CHAR also lies in the key range, so a character code equal to vk matches too.
bool saw_key(const std::vector<Seen>& seen, WPARAM vk) {
    for (const Seen& s : seen) {
        if (s.message >= WM_KEYFIRST && s.message <= WM_KEYLAST && s.wparam == vk) {
            return true;
        }
    }
    return false;
}

// Each word is read as a signed short, so a negative coordinate keeps its sign: a low word of
// 0xFFFF gives x = -1. For WM_MOUSEWHEEL these are screen coordinates, not client ones.
POINT client_of(const Seen& s) {
    return {static_cast<short>(LOWORD(s.lparam)), static_cast<short>(HIWORD(s.lparam))};
}

// The pointer points into the vector and becomes invalid once the vector grows or is cleared, so
// callers use it before pumping again; nullptr when the message was not seen.
const Seen* first(const std::vector<Seen>& seen, UINT message) {
    for (const Seen& s : seen) {
        if (s.message == message) {
            return &s;
        }
    }
    return nullptr;
}

// count goes in as the room for 8 entries; on failure the call returns (UINT)-1 and the result is
// empty, while with nothing registered it returns 0.
std::vector<RAWINPUTDEVICE> registered_raw_devices() {
    std::vector<RAWINPUTDEVICE> devices(8);
    UINT count = static_cast<UINT>(devices.size());
    const UINT got = ::GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE));
    devices.resize(got == static_cast<UINT>(-1) ? 0 : got);
    return devices;
}

// False both when no mapper exists and when one exists but is not capturing.
bool capturing() {
    const auto m = current_input_mapper();
    return m && m->capturing;
}

// Runs an X program (xdotool) through Wine's Unix path; its handle cannot be waited on.
bool run_x_tool(const std::wstring& arguments) {
    // Z: is Wine's default drive for the Unix root. CreateProcessW may write into the command
    // line, hence the mutable buffer from data(). Both handles are closed at once, so the call
    // returns when xdotool starts, and callers pump until its effect appears.
    std::wstring command = L"Z:\\usr\\bin\\xdotool " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

// The warning lines as the writer thread writes them (the writer may outlive the test).
class CollectedLines {
public:
    // The lambda holds its own copy of the shared pointer, which keeps the gate alive for as long
    // as the writer thread keeps the lambda.
    InputLineWriter writer() {
        return [gate = gate_](std::string_view line) { gate->write(line); };
    }
    testing::GatedLines& gate() { return *gate_; }
    // The lines written so far.
    std::vector<std::string> snapshot() { return gate_->lines(); }
    // The lines once every line sent so far is written.
    std::vector<std::string> written() {
        // A timeout fails the test, but the lines written so far are still returned, so the
        // following comparison reports what arrived.
        EXPECT_TRUE(wait_for_input_lines(5000ms));
        return snapshot();
    }

private:
    std::shared_ptr<testing::GatedLines> gate_ = std::make_shared<testing::GatedLines>(true);
};

class InputCaptureWin32Test : public ::testing::Test {
protected:
    // Left, top, right, bottom: the left and right halves of a 1920 by 1080 primary. The window
    // sizes in SetUp are literals and must match these. With equal sizes the mapping used by the
    // two-monitor test gives 480 * 959 / 959 = 480, so mirror client 480 lands on probe client
    // 480.
    static constexpr DisplayRect kMirror{0, 0, 960, 1080};
    static constexpr DisplayRect kProbe{960, 0, 1920, 1080};

    // The mirror is a non-activating tool window, so the probe becomes the foreground window and
    // gets the keys. The pointer is parked at 100, 100 inside the mirror, and the vectors are
    // cleared after the startup pump so that creation and show messages are not counted.
    void SetUp() override {
        register_class(L"ZarnInputTestMirror", mirror_proc);
        register_class(L"ZarnInputTestProbe", probe_proc);
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        mirror_ = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                    L"ZarnInputTestMirror", L"mirror", WS_POPUP, kMirror.left,
                                    kMirror.top, 960, 1080, nullptr, nullptr, instance, nullptr);
        probe_ =
            ::CreateWindowExW(WS_EX_TOPMOST, L"ZarnInputTestProbe", L"probe", WS_POPUP, kProbe.left,
                              kProbe.top, 960, 1080, nullptr, nullptr, instance, nullptr);
        ASSERT_NE(mirror_, nullptr);
        ASSERT_NE(probe_, nullptr);
        ::ShowWindow(mirror_, SW_SHOWNOACTIVATE);
        ::ShowWindow(probe_, SW_SHOW);
        ::SetForegroundWindow(probe_);
        ::SetCursorPos(100, 100);
        pump_for(100ms);
        g_mirror.clear();
        g_probe.clear();
        set_input_line_writer(lines_.writer());
    }

    // ClipCursor(nullptr) also covers a test that failed while the clip was still set; the final
    // pump dispatches the destroy messages.
    void TearDown() override {
        stop_input_capture();
        set_input_line_writer({});
        ::ClipCursor(nullptr);
        ::DestroyWindow(mirror_);
        ::DestroyWindow(probe_);
        pump_for(20ms);
    }

    // A fatal assertion here leaves only this helper, so callers go on after a failed start.
    void start() {
        const auto started =
            start_input_capture(mirror_, kMirror, kProbe, ::GetModuleHandleW(nullptr));
        ASSERT_TRUE(started) << started.error();
    }

    // Starts the capture with a click at client 480, 540: the probe's client 480, 540.
    void click_to_capture() {
        // SendMessageW runs mirror_proc synchronously, so capturing() can be checked right away;
        // the probe's button-down arrives through the queue and is awaited.
        start();
        // The pointer is where a real click would have it.
        ::SetCursorPos(480, 540);
        pump_for(50ms);
        ::SendMessageW(mirror_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(480, 540));
        ASSERT_TRUE(capturing());
        ASSERT_TRUE(pump_until([] { return saw(g_probe, WM_LBUTTONDOWN); }));
    }

    HWND mirror_ = nullptr;
    HWND probe_ = nullptr;
    CollectedLines lines_;
};

// One mouse registration (usage page 1, usage 2) with RIDEV_INPUTSINK targeting the mirror, plus
// both hooks, must exist after each start. Both must be gone after each stop, so the second round
// on the same thread starts clean. Nothing clips the pointer before start, hence
// clip_was_whole_screen.
TEST_F(InputCaptureWin32Test, InstallAndRemoveTwiceOnOneThread) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        start();
        const auto devices = registered_raw_devices();
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].usUsagePage, 1);
        EXPECT_EQ(devices[0].usUsage, 2);
        EXPECT_EQ(devices[0].dwFlags, static_cast<DWORD>(RIDEV_INPUTSINK));
        EXPECT_EQ(devices[0].hwndTarget, mirror_);
        const auto m = current_input_mapper();
        ASSERT_TRUE(m);
        EXPECT_NE(m->mouse_hook, nullptr);
        EXPECT_NE(m->keyboard_hook, nullptr);
        EXPECT_EQ(m->injection_tag & 1u, 1u);
        EXPECT_TRUE(m->clip_was_whole_screen);
        stop_input_capture();
        EXPECT_FALSE(current_input_mapper());
        EXPECT_TRUE(registered_raw_devices().empty());
    }
    EXPECT_TRUE(lines_.written().empty());
}

// The move and the down both reach the probe at the mapped client point, and the pointer is
// clipped to the probe's rectangle. After release the pointer is back at the mapper's cursor in
// mirror coordinates and the clip covers the whole virtual screen.
TEST_F(InputCaptureWin32Test, ClickCapturesAndReleaseComesBackToTheClick) {
    click_to_capture();
    const Seen* move = first(g_probe, WM_MOUSEMOVE);
    const Seen* down = first(g_probe, WM_LBUTTONDOWN);
    ASSERT_NE(move, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(client_of(*down).x, 480);
    EXPECT_EQ(client_of(*down).y, 540);
    EXPECT_EQ(client_of(*move).x, 480);
    RECT clip{};
    ASSERT_TRUE(::GetClipCursor(&clip));
    EXPECT_EQ(clip.left, kProbe.left);
    EXPECT_EQ(clip.top, kProbe.top);
    EXPECT_EQ(clip.right, kProbe.right);
    EXPECT_EQ(clip.bottom, kProbe.bottom);

    // Under Wine the pointer goes back towards the X pointer after an injected move and that
    // comes in as raw motion, so the captured cursor is only known once it has settled.
    pump_for(150ms);
    // The mapper is taken before the release, and its cursor fields are read after the release to
    // find where the pointer should return.
    const auto before = current_input_mapper();
    ASSERT_TRUE(before);
    ASSERT_TRUE(::PostMessageW(mirror_, kInputReleaseMessage, 0, 0));
    ASSERT_TRUE(pump_until([] { return saw(g_probe, WM_LBUTTONUP); }));
    EXPECT_FALSE(capturing());
    POINT cursor{};
    ASSERT_TRUE(::GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, kMirror.left + before->cursor_x);
    EXPECT_EQ(cursor.y, kMirror.top + before->cursor_y);
    ASSERT_TRUE(::GetClipCursor(&clip));
    EXPECT_EQ(clip.left, ::GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(clip.right - clip.left, ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_TRUE(lines_.written().empty());
}

// Another program's relative move.
INPUT foreign_move() {
    INPUT foreign{};
    foreign.type = INPUT_MOUSE;
    foreign.mi.dx = 1;
    foreign.mi.dwFlags = MOUSEEVENTF_MOVE;
    foreign.mi.dwExtraInfo = 0;
    return foreign;
}

// The first line to arrive ends the pump; written() then waits for every line sent, so an extra
// line would fail the comparison.
TEST_F(InputCaptureWin32Test, ForeignInjectionReleasesWithItsLine) {
    click_to_capture();
    INPUT foreign = foreign_move();
    ASSERT_EQ(::SendInput(1, &foreign, sizeof(INPUT)), 1u);
    ASSERT_TRUE(pump_until([this] { return !lines_.snapshot().empty(); }));
    EXPECT_FALSE(capturing());
    EXPECT_EQ(lines_.written(), std::vector<std::string>{
                          "warning: input capture released after foreign injected mouse input"});
}

// With no capture started, the click is still handled by the mirror's handler, which writes the
// warning instead of starting.
TEST_F(InputCaptureWin32Test, ClickStartWithoutStateWarns) {
    ::SendMessageW(mirror_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    EXPECT_EQ(lines_.written(), std::vector<std::string>{"warning: input capture failed: input "
                                                         "mapper is not initialized"});
    EXPECT_TRUE(g_mirror.empty());
}

// The gate is closed before the foreign injection, so the release line enters the gate and blocks
// the writer thread. The posted releases then queue kMaxQueuedInputLines more lines, and the last
// five are counted as dropped rather than queued. A later foreign move, passed straight to a
// window, must still arrive well within the 10 s close, which shows that the hook thread never
// waits on the writer.
TEST_F(InputCaptureWin32Test, BlockedStreamNeverHoldsTheHookThread) {
    click_to_capture();
    lines_.gate().close_for(10s);
    const auto begin = Clock::now();
    // Another program's injection releases; its line cannot be written.
    INPUT foreign = foreign_move();
    ASSERT_EQ(::SendInput(1, &foreign, sizeof(INPUT)), 1u);
    ASSERT_TRUE(pump_until([] { return !capturing(); }));
    ASSERT_TRUE(lines_.gate().wait_until_entered(1, 3000ms));
    // More lines than wait in the queue: the last ones are dropped.
    constexpr std::size_t kDropped = 5;
    for (std::size_t i = 0; i < kMaxQueuedInputLines + kDropped; ++i) {
        ASSERT_TRUE(::PostMessageW(mirror_, kInputReleaseMessage, 0, kReleaseForeignInjection));
    }
    (void)pump_until([] { return true; });  // handles every message posted so far
    // The hooks are still served at once: the next event passes to the window under the pointer.
    g_mirror.clear();
    g_probe.clear();
    ASSERT_EQ(::SendInput(1, &foreign, sizeof(INPUT)), 1u);
    ASSERT_TRUE(pump_until([] { return saw(g_mirror, WM_MOUSEMOVE) || saw(g_probe, WM_MOUSEMOVE); }));
    EXPECT_LT(Clock::now() - begin, 5s);
    EXPECT_TRUE(lines_.snapshot().empty());

    lines_.gate().set_open(true);
    const std::string released = "warning: input capture released after foreign injected mouse input";
    // One line blocked in the gate, kMaxQueuedInputLines queued behind it, then the count line:
    // with kDropped of 5 that count reads 5.
    std::vector<std::string> expected(1 + kMaxQueuedInputLines, released);
    expected.push_back("warning: 5 warning lines dropped");
    EXPECT_EQ(lines_.written(), expected);
    // Lines written after it come after the count.
    ASSERT_TRUE(::PostMessageW(mirror_, kInputReleaseMessage, 0, kReleaseForeignInjection));
    (void)pump_until([] { return true; });
    expected.push_back(released);
    EXPECT_EQ(lines_.written(), expected);
}

// Real X input through xdotool: keys reach Wine only while the X pointer is over a Wine window.
class InputCaptureXInputTest : public InputCaptureWin32Test {
protected:
    void key_sequence(const std::wstring& arguments) { ASSERT_TRUE(run_x_tool(arguments)); }
};

// Release leaves the mapper in place, so current_input_mapper() stays non-null until
// stop_input_capture; neither the F8 down nor its up may reach a window.
TEST_F(InputCaptureXInputTest, F8ReleasesAndReachesNoWindow) {
    click_to_capture();
    ASSERT_TRUE(run_x_tool(L"key F8"));
    ASSERT_TRUE(pump_until([] { return !capturing(); }));
    pump_for(200ms);
    EXPECT_FALSE(saw_key(g_probe, VK_F8));
    EXPECT_FALSE(saw_key(g_mirror, VK_F8));
    EXPECT_FALSE(current_input_mapper()->swallow_f8_up);
    EXPECT_TRUE(lines_.written().empty());
}

// xdotool holds F8 for one second, so auto-repeat downs arrive while it is held; all of them and
// the final up are swallowed. The 4 s limit covers that sleep, and once idle F8 goes to the
// foreground probe.
TEST_F(InputCaptureXInputTest, HeldF8RepeatsStaySwallowed) {
    click_to_capture();
    ASSERT_TRUE(run_x_tool(L"keydown F8 sleep 1 keyup F8"));
    ASSERT_TRUE(pump_until([] { return !capturing(); }));
    ASSERT_TRUE(pump_until([] { return !current_input_mapper()->swallow_f8_up; }, 4000ms));
    pump_for(100ms);
    EXPECT_FALSE(saw_key(g_probe, VK_F8));
    EXPECT_FALSE(saw_key(g_mirror, VK_F8));
    // F8 while idle reaches the window in front.
    ASSERT_TRUE(run_x_tool(L"key F8"));
    EXPECT_TRUE(pump_until([] { return saw_key(g_probe, VK_F8); }));
}

// Each case starts a fresh capture and stops it at the end. The key must reach the probe in every
// case, while only Print and super+shift+s end the capture.
TEST_F(InputCaptureXInputTest, SnapshotKeysReleaseAndPass) {
    struct Case {
        const wchar_t* keys;
        WPARAM vk;
        bool releases;
    };
    const Case cases[] = {
        {L"key Print", VK_SNAPSHOT, true},
        {L"key super+shift+s", 'S', true},
        {L"key shift+s", 'S', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys, c.keys + std::wcslen(c.keys)));
        g_probe.clear();
        click_to_capture();
        ASSERT_TRUE(run_x_tool(c.keys));
        ASSERT_TRUE(pump_until([&] { return saw_key(g_probe, c.vk); }));
        pump_for(100ms);
        EXPECT_EQ(capturing(), !c.releases);
        stop_input_capture();
    }
}

// Here xdotool produces the click, so the real down on the mirror starts the capture and its down
// and up both pass to the probe. Afterwards held_buttons must be 0. The mirror is at the origin
// with the probe's size, so mirror 300, 400 maps to probe client 300, 400.
TEST_F(InputCaptureXInputTest, QuickClickLeavesNoButtonHeld) {
    start();
    // X places the virtual screen's top left corner at its origin.
    const int x = 300 - ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    // For example, with the virtual screen starting at -1920, column 300 is X column 2220.
    const int y = 400 - ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    ASSERT_TRUE(
        run_x_tool(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" click 1"));
    ASSERT_TRUE(pump_until([] { return saw(g_probe, WM_LBUTTONUP); }));
    EXPECT_TRUE(capturing());
    EXPECT_EQ(current_input_mapper()->held_buttons, 0);
    const Seen* down = first(g_probe, WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(client_of(*down).x, 300);
    EXPECT_EQ(client_of(*down).y, 400);
}

// Two monitors of the Wine test server: the mirror window covers the primary monitor, the
// monitor right of it stands for the virtual display. Wine lands some columns 1 px left of the
// injected point: exact at the corners, within 1 px elsewhere.
std::vector<RECT> monitor_rects() {
    std::vector<RECT> rects;
    ::EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT rect, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<RECT>*>(data)->push_back(*rect);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

// The mirror covers the monitor at the origin, and the probe covers the monitor whose left edge
// equals the primary's right edge at top 0. Unlike the single-monitor fixture, the capture starts
// in SetUp. After a skip, TearDown still runs with null windows, hence its null checks.
class InputCaptureTwoMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RECT primary{};
        RECT second{};
        bool found_primary = false;
        bool found_second = false;
        for (const RECT& r : monitor_rects()) {
            if (r.left == 0 && r.top == 0) {
                primary = r;
                found_primary = true;
            }
        }
        for (const RECT& r : monitor_rects()) {
            if (found_primary && r.left == primary.right && r.top == 0) {
                second = r;
                found_second = true;
            }
        }
        if (!found_second) {
            GTEST_SKIP() << "needs a monitor right of the primary (the Xorg test server)";
        }
        mirror_rect_ = {primary.left, primary.top, primary.right, primary.bottom};
        virtual_rect_ = {second.left, second.top, second.right, second.bottom};
        register_class(L"ZarnInputTestMirror", mirror_proc);
        register_class(L"ZarnInputTestProbe", probe_proc);
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        mirror_ = ::CreateWindowExW(
            WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"ZarnInputTestMirror", L"mirror",
            WS_POPUP, primary.left, primary.top, primary.right - primary.left,
            primary.bottom - primary.top, nullptr, nullptr, instance, nullptr);
        probe_ = ::CreateWindowExW(WS_EX_TOPMOST, L"ZarnInputTestProbe", L"probe", WS_POPUP,
                                   second.left, second.top, second.right - second.left,
                                   second.bottom - second.top, nullptr, nullptr, instance, nullptr);
        ASSERT_NE(mirror_, nullptr);
        ASSERT_NE(probe_, nullptr);
        ::ShowWindow(mirror_, SW_SHOWNOACTIVATE);
        ::ShowWindow(probe_, SW_SHOW);
        ::SetForegroundWindow(probe_);
        pump_for(100ms);
        g_mirror.clear();
        g_probe.clear();
        set_input_line_writer(lines_.writer());
        const auto started = start_input_capture(mirror_, mirror_rect_, virtual_rect_, instance);
        ASSERT_TRUE(started) << started.error();
    }

    void TearDown() override {
        stop_input_capture();
        set_input_line_writer({});
        ::ClipCursor(nullptr);
        if (mirror_ != nullptr) {
            ::DestroyWindow(mirror_);
        }
        if (probe_ != nullptr) {
            ::DestroyWindow(probe_);
        }
        pump_for(20ms);
    }

    // Clicks the mirror window at client x, y (the pointer put there first, as a real click).
    void click(int x, int y) {
        ::SetCursorPos(mirror_rect_.left + x, mirror_rect_.top + y);
        pump_for(30ms);
        g_probe.clear();
        ::SendMessageW(mirror_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ASSERT_TRUE(capturing());
        ASSERT_TRUE(pump_until([] { return saw(g_probe, WM_LBUTTONDOWN); }));
    }

    void expect_clip(const DisplayRect& r) {
        RECT clip{};
        ASSERT_TRUE(::GetClipCursor(&clip));
        EXPECT_EQ(clip.left, r.left);
        EXPECT_EQ(clip.top, r.top);
        EXPECT_EQ(clip.right, r.right);
        EXPECT_EQ(clip.bottom, r.bottom);
    }

    DisplayRect mirror_rect_;
    DisplayRect virtual_rect_;
    HWND mirror_ = nullptr;
    HWND probe_ = nullptr;
    CollectedLines lines_;
};

// Corners must map exactly. The midpoint uses x * (vw - 1) / (w - 1) with a 64-bit product and a
// tolerance of 1: with a 1920 by 1080 mirror and a 1280 by 720 virtual display, 960 * 1279 / 1919
// gives 639 and 540 * 719 / 1079 gives 359. Each case releases, which must send the held left
// button's up to the probe, before the next click captures again.
TEST_F(InputCaptureTwoMonitorTest, ClickLandsAtTheMappedPointWithTheClipOnTheVirtualDisplay) {
    const int w = mirror_rect_.right - mirror_rect_.left;
    const int h = mirror_rect_.bottom - mirror_rect_.top;
    const int vw = virtual_rect_.right - virtual_rect_.left;
    const int vh = virtual_rect_.bottom - virtual_rect_.top;
    struct Case {
        int x, y;
        POINT expected;  // probe client point
        int tolerance;
    };
    const Case cases[] = {
        {0, 0, {0, 0}, 0},
        {w - 1, h - 1, {vw - 1, vh - 1}, 0},
        {w / 2,
         h / 2,
         {static_cast<LONG>(std::int64_t{w / 2} * (vw - 1) / (w - 1)),
          static_cast<LONG>(std::int64_t{h / 2} * (vh - 1) / (h - 1))},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        click(c.x, c.y);
        const POINT down = client_of(*first(g_probe, WM_LBUTTONDOWN));
        EXPECT_NEAR(down.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(down.y, c.expected.y, c.tolerance);
        expect_clip(virtual_rect_);
        ASSERT_TRUE(::PostMessageW(mirror_, kInputReleaseMessage, 0, 0));
        ASSERT_TRUE(pump_until([] { return saw(g_probe, WM_LBUTTONUP); }));
        EXPECT_FALSE(capturing());
    }
    EXPECT_TRUE(lines_.written().empty());
}

// X button 4 is wheel up, so the delta must be positive. The left up from X passes through the
// capture to the probe, not to the mirror, which leaves held_buttons at 0.
TEST_F(InputCaptureTwoMonitorTest, ButtonsAndWheelLandOnTheVirtualDisplay) {
    click(960, 540);
    pump_for(150ms);  // let Wine's pointer settle (it reports the return as raw motion)
    g_probe.clear();
    ASSERT_TRUE(run_x_tool(L"click 4 click 1"));
    ASSERT_TRUE(pump_until([] { return saw(g_probe, WM_MOUSEWHEEL) && saw(g_probe, WM_LBUTTONUP); },
                           5000ms));
    ASSERT_TRUE(capturing());
    // Under Wine the captured cursor drifts with the pointer's return to the X pointer, so the
    // events are checked to land on the virtual display, not at one point.
    const Seen* wheel = first(g_probe, WM_MOUSEWHEEL);
    EXPECT_GT(GET_WHEEL_DELTA_WPARAM(wheel->wparam), 0);
    const POINT wheel_at = client_of(*wheel);  // screen coordinates
    EXPECT_GE(wheel_at.x, virtual_rect_.left);
    EXPECT_LT(wheel_at.x, virtual_rect_.right);
    EXPECT_GE(wheel_at.y, virtual_rect_.top);
    EXPECT_LT(wheel_at.y, virtual_rect_.bottom);
    EXPECT_TRUE(saw(g_probe, WM_LBUTTONDOWN));
    EXPECT_FALSE(saw(g_mirror, WM_LBUTTONUP));
    EXPECT_EQ(current_input_mapper()->held_buttons, 0);
}

// click() sends only a down, so left stays held and the right button joins it. F8 must release
// both, with the right up reaching the probe, and restore the whole-screen clip and the
// mirror-space cursor. The final mouseup releases the right button that X still holds.
TEST_F(InputCaptureTwoMonitorTest, F8WithTheRightButtonHeldReleasesItAndRestoresClipAndCursor) {
    click(100, 200);
    g_probe.clear();
    ASSERT_TRUE(run_x_tool(L"mousedown 3"));
    ASSERT_TRUE(pump_until([] { return saw(g_probe, WM_RBUTTONDOWN); }, 5000ms));
    EXPECT_EQ(current_input_mapper()->held_buttons, kHeldLeft | kHeldRight);
    ASSERT_TRUE(run_x_tool(L"key F8"));
    ASSERT_TRUE(pump_until([] { return !capturing(); }, 5000ms));
    const auto released = current_input_mapper();
    ASSERT_TRUE(pump_until([] { return saw(g_probe, WM_RBUTTONUP); }));
    EXPECT_EQ(released->held_buttons, 0);
    RECT clip{};
    ASSERT_TRUE(::GetClipCursor(&clip));
    EXPECT_EQ(clip.left, ::GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(clip.right - clip.left, ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(clip.bottom - clip.top, ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
    POINT cursor{};
    ASSERT_TRUE(::GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, mirror_rect_.left + released->cursor_x);
    EXPECT_EQ(cursor.y, mirror_rect_.top + released->cursor_y);
    EXPECT_FALSE(saw_key(g_probe, VK_F8));
    ASSERT_TRUE(run_x_tool(L"mouseup 3"));
    pump_for(100ms);
}

}  // namespace
}  // namespace zarn
