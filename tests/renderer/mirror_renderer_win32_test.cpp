#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/frame_source_fake_win32.hpp"
#include "renderer/mirror_window_win32.hpp"
#include "renderer/renderer_test_support.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using fakes::FrameScript;
using fakes::FrameStep;
using testing::StatusRecorder;

// The monitors' rectangles, the primary first.
std::vector<DisplayRect> monitor_rects() {
    std::vector<DisplayRect> rects;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            if (GetMonitorInfoW(monitor, &info)) {
                const RECT& r = info.rcMonitor;
                auto* list = reinterpret_cast<std::vector<DisplayRect>*>(data);
                const DisplayRect rect{r.left, r.top, r.right, r.bottom};
                if (info.dwFlags & MONITORINFOF_PRIMARY) {
                    list->insert(list->begin(), rect);
                } else {
                    list->push_back(rect);
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

HWND find_mirror_window() {
    return FindWindowW(kMirrorWindowClass, kMirrorWindowTitle);
}

bool mirror_class_registered() {
    WNDCLASSW info{};
    return GetClassInfoW(GetModuleHandleW(nullptr), kMirrorWindowClass, &info) != 0;
}

// A clock one second further on at every read: every presented frame is reported.
MonotonicClock second_per_read_clock() {
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    return [now] { return *now += 1s; };
}

MirrorRendererOptions scripted(const std::shared_ptr<FrameScript>& script) {
    MirrorRendererOptions options{MirrorInput{}, {}};
    options.draw.frames = fakes::scripted_frames(script);
    options.draw.clock = second_per_read_clock();
    return options;
}

// Under Wine without a window manager, hiding a window waits 2 s for the X server's answer, so
// the renderer's stop takes a little over 2 s here.
constexpr RendererWaits kWaits{10'000ms, 10'000ms};

// Waits until the mirror window of a renderer that ended by itself is gone.
bool wait_for_window_gone() {
    for (int i = 0; i < 500 && find_mirror_window() != nullptr; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return find_mirror_window() == nullptr;
}

class MirrorRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        monitors_ = monitor_rects();
        ASSERT_FALSE(monitors_.empty());
        small_ = {monitors_[0].left, monitors_[0].top, monitors_[0].left + 320,
                  monitors_[0].top + 240};
    }
    std::vector<DisplayRect> monitors_;
    DisplayRect small_;  // a small mirror window on the first monitor
};

TEST_F(MirrorRenderer, DesktopDuplicationIsRefusedUnderWineAndEverythingIsTakenDown) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        StatusRecorder recorder;
        DisplayRecord target;
        target.rect = small_;
        DisplayRecord virtual_display;
        virtual_display.rect = monitors_[0];
        auto handle = start_renderer(target, virtual_display, recorder.callback());
        ASSERT_FALSE(handle);
        const std::string text = "DXGI/D3D11 call failed: HRESULT(0x80004001)";
        EXPECT_EQ(handle.error(), text);
        EXPECT_EQ(recorder.statuses(), std::vector<RendererStatus>{RendererFailed{text}});
        EXPECT_EQ(find_mirror_window(), nullptr);
        EXPECT_FALSE(mirror_class_registered());
    }
}

TEST_F(MirrorRenderer, ASourceRectangleWithoutAnOutputIsNamed) {
    auto script = std::make_shared<FrameScript>();
    auto handle =
        start_mirror_renderer(small_, {9000, -20, 12840, 2140}, nullptr, scripted(script), kWaits);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), "no DXGI output matches source rectangle (9000, -20)-(12840, 2140)");
    EXPECT_FALSE(script->factory_called.load());
}

TEST_F(MirrorRenderer, PresentsReportsAndStops) {
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48), FrameStep::frame(64, 48), FrameStep::frame(80, 60),
                     FrameStep::frame(80, 60)};
    auto options = scripted(script);
    auto latency = std::make_shared<UINT>(0);
    options.draw.on_device = [latency](ID3D11Device& device) {
        ComPtr<IDXGIDevice1> dxgi;
        if (SUCCEEDED(device.QueryInterface(IID_PPV_ARGS(&dxgi)))) {
            (void)dxgi->GetMaximumFrameLatency(latency.get());
        }
    };
    StatusRecorder recorder;
    auto handle = start_mirror_renderer(small_, monitors_[0], recorder.callback(),
                                        std::move(options), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    script->window = find_mirror_window();
    ASSERT_NE(script->window, nullptr);
    EXPECT_TRUE(recorder.wait_for_count(4, 10s));
    EXPECT_EQ(recorder.statuses().front(), RendererStatus{FrameRate{1}});
    EXPECT_EQ(stop_renderer(*handle, kWaits.stop), RendererResult{});
    EXPECT_EQ(*latency, 1u);
    EXPECT_EQ(script->acquired.load(), 4);
    EXPECT_EQ(script->released.load(), 4);
    EXPECT_EQ(find_mirror_window(), nullptr);
    EXPECT_FALSE(mirror_class_registered());
    for (const auto& status : recorder.statuses()) {
        EXPECT_TRUE(std::holds_alternative<FrameRate>(status));
    }
}

TEST_F(MirrorRenderer, FrameFailuresEndTheRendererWithTheirTexts) {
    struct Case {
        std::vector<FrameStep> steps;
        const char* text;
        bool after_first_frame;
    };
    const Case cases[] = {
        {{FrameStep::frame(64, 48, DXGI_FORMAT_R16G16B16A16_FLOAT)},
         "unsupported Desktop Duplication texture format 10",
         false},
        {{FrameStep::no_resource()}, "Desktop Duplication returned no texture", false},
        {{FrameStep::failure(DXGI_ERROR_DEVICE_REMOVED)}, "D3D11 render device was lost", false},
        {{FrameStep::failure(E_FAIL)}, "DXGI/D3D11 call failed: HRESULT(0x80004005)", false},
        {{FrameStep::frame(64, 48), FrameStep::failure(DXGI_ERROR_ACCESS_LOST)},
         "desktop duplication access was lost",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto script = std::make_shared<FrameScript>();
        script->steps = c.steps;
        StatusRecorder recorder;
        auto handle = start_mirror_renderer(small_, monitors_[0], recorder.callback(),
                                            scripted(script), kWaits);
        if (c.after_first_frame) {
            ASSERT_TRUE(handle) << handle.error();
            ASSERT_TRUE(recorder.wait_for_count(2, 10s));
            EXPECT_TRUE(wait_for_window_gone());
            EXPECT_EQ(stop_renderer(*handle, kWaits.stop).error(), c.text);
        } else {
            ASSERT_FALSE(handle);
            EXPECT_EQ(handle.error(), c.text);
        }
        const auto statuses = recorder.statuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), RendererStatus{RendererFailed{c.text}});
        EXPECT_EQ(script->released.load(), script->acquired.load());
        EXPECT_EQ(find_mirror_window(), nullptr);
        EXPECT_FALSE(mirror_class_registered());
    }
}

TEST_F(MirrorRenderer, WmCloseEndsTheRendererWithSuccessAndNoStatus) {
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48)};
    StatusRecorder recorder;
    auto handle =
        start_mirror_renderer(small_, monitors_[0], recorder.callback(), scripted(script), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    ASSERT_TRUE(recorder.wait_for_count(1, 10s));  // the first frame's rate
    script->window = find_mirror_window();
    ASSERT_NE(script->window, nullptr);
    SendMessageW(script->window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wait_for_window_gone());
    EXPECT_EQ(stop_renderer(*handle, kWaits.stop), RendererResult{});
    EXPECT_EQ(recorder.statuses(), std::vector<RendererStatus>{FrameRate{1}});
    EXPECT_EQ(script->acquisitions_without_window.load(), 0);
}

// While the draw worker still sets up, a WM_CLOSE must leave it the window.
TEST_F(MirrorRenderer, WmCloseDuringSetUpKeepsTheWindowUntilTheWorkerEnded) {
    auto script = std::make_shared<FrameScript>();
    auto options = scripted(script);
    auto window_alive = std::make_shared<std::atomic<bool>>(false);
    options.draw.frames = [script, window_alive](IDXGIOutput1& output, ID3D11Device& device) {
        HWND window = find_mirror_window();
        SendMessageW(window, WM_CLOSE, 0, 0);
        std::this_thread::sleep_for(100ms);  // the pump handles what WM_CLOSE caused
        window_alive->store(IsWindow(window) != FALSE);
        return fakes::scripted_frames(script)(output, device);
    };
    StatusRecorder recorder;
    auto handle = start_mirror_renderer(small_, monitors_[0], recorder.callback(),
                                        std::move(options), kWaits);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), "renderer did not receive and draw a first frame within 10 seconds");
    EXPECT_TRUE(window_alive->load());
    EXPECT_TRUE(recorder.statuses().empty());
    EXPECT_TRUE(wait_for_window_gone());
}

TEST_F(MirrorRenderer, TheWindowAnswersWhileAStopWaitsForABlockedWorker) {
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48), FrameStep::block()};
    auto handle = start_mirror_renderer(small_, monitors_[0], nullptr, scripted(script), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    ASSERT_TRUE(script->wait_until_blocked(10'000));
    HWND window = find_mirror_window();
    ASSERT_NE(window, nullptr);
    auto stopped =
        std::async(std::launch::async, [&] { return stop_renderer(*handle, kWaits.stop); });
    while (!handle->stop_flag->load()) {
        std::this_thread::sleep_for(1ms);
    }
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer), 0);
    script->release_block();
    EXPECT_EQ(stopped.get(), RendererResult{});
}

// Records the order of the input capture's calls.
struct InputLog {
    std::mutex mutex;
    std::vector<std::string> calls;
    int handled = 0;
    void add(const char* call) {
        std::lock_guard lock(mutex);
        if (calls.empty() || calls.back() != call) {
            calls.emplace_back(call);
        }
    }
};

MirrorInput logging_input(const std::shared_ptr<InputLog>& log, bool fail_start) {
    MirrorInput input;
    input.start = [log, fail_start](HWND window, const DisplayRect&, const DisplayRect&,
                                    HINSTANCE) -> std::expected<void, std::string> {
        log->add(IsWindowVisible(window) ? "start shown" : "start hidden");
        if (fail_start) {
            return std::unexpected(std::string("SetWindowsHookExW(mouse) failed: denied"));
        }
        return {};
    };
    input.handle = [log](UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
        std::lock_guard lock(log->mutex);
        ++log->handled;
        return std::nullopt;
    };
    input.resend = [log] { log->add("resend"); };
    input.stop = [log] {
        log->add(find_mirror_window() != nullptr ? "stop with window" : "stop without window");
    };
    return input;
}

TEST_F(MirrorRenderer, CallsTheInputCaptureInOrder) {
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48)};
    auto log = std::make_shared<InputLog>();
    auto options = scripted(script);
    options.input = logging_input(log, false);
    auto handle = start_mirror_renderer(small_, monitors_[0], nullptr, std::move(options), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_EQ(stop_renderer(*handle, kWaits.stop), RendererResult{});
    EXPECT_EQ(log->calls, (std::vector<std::string>{"start shown", "resend", "stop with window"}));
    EXPECT_GT(log->handled, 0);
}

TEST_F(MirrorRenderer, AnInputCaptureThatCannotStartEndsTheStart) {
    auto script = std::make_shared<FrameScript>();
    auto log = std::make_shared<InputLog>();
    auto options = scripted(script);
    options.input = logging_input(log, true);
    StatusRecorder recorder;
    auto handle = start_mirror_renderer(small_, monitors_[0], recorder.callback(),
                                        std::move(options), kWaits);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), "SetWindowsHookExW(mouse) failed: denied");
    EXPECT_EQ(recorder.statuses(), std::vector<RendererStatus>{
                                       RendererFailed{"SetWindowsHookExW(mouse) failed: denied"}});
    EXPECT_EQ(log->calls, std::vector<std::string>{"start shown"});
    EXPECT_EQ(find_mirror_window(), nullptr);
    EXPECT_FALSE(mirror_class_registered());
    EXPECT_FALSE(script->factory_called.load());
}

bool clip_is(const DisplayRect& r) {
    RECT clip{};
    return GetClipCursor(&clip) && clip.left == r.left && clip.top == r.top &&
           clip.right == r.right && clip.bottom == r.bottom;
}

// The renderer's default input is the real capture: a click on the mirror window clips the
// pointer to the virtual display, and the stop gives the pointer back.
TEST_F(MirrorRenderer, TheRealInputCaptureRunsWhileTheRendererDoes) {
    if (monitors_.size() < 2) {
        GTEST_SKIP() << "needs two monitors";
    }
    const DisplayRect target = monitors_[1];
    const DisplayRect source = monitors_[0];
    const DisplayRect whole{
        GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    ClipCursor(nullptr);
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48)};
    auto options = scripted(script);
    options.input = mirror_input_capture();
    auto handle = start_mirror_renderer(target, source, nullptr, std::move(options), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    HWND window = find_mirror_window();
    ASSERT_NE(window, nullptr);

    // A left click where the pointer is, as a real one would come. On a loaded machine Wine was
    // once seen to leave the pointer unclipped after the click without any warning from the
    // capture: the click is repeated then, up to three times, which a capture that never clips
    // still fails.
    SetCursorPos(target.left + 40, target.top + 30);
    bool clipped = false;
    for (int click = 0; click < 3 && !clipped; ++click) {
        ASSERT_TRUE(PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30)));
        for (int i = 0; i < 100 && !clipped; ++i) {
            std::this_thread::sleep_for(10ms);
            clipped = clip_is(source);
        }
    }
    EXPECT_TRUE(clipped) << "the capture did not clip the pointer to the virtual display";

    EXPECT_EQ(stop_renderer(*handle, kWaits.stop), RendererResult{});
    EXPECT_TRUE(clip_is(whole));
    ClipCursor(nullptr);
}

// The window covers the second monitor and shows the first one's image there, scaled.
TEST_F(MirrorRenderer, CoversTheTargetMonitorAndShowsTheSourceScaled) {
    if (monitors_.size() < 2) {
        GTEST_SKIP() << "needs two monitors";
    }
    const DisplayRect target = monitors_[1];
    const DisplayRect source = monitors_[0];
    // Four solid quadrants: red, green / blue, white (B, G, R, A bytes).
    const UINT width = 64;
    const UINT height = 48;
    const std::uint8_t quadrants[4][4] = {
        {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    auto script = std::make_shared<FrameScript>();
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            const auto& q = quadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            script->pixels.insert(script->pixels.end(), q, q + 4);
        }
    }
    script->steps = {FrameStep::frame(width, height), FrameStep::frame(width, height)};
    auto options = scripted(script);
    auto output_rect = std::make_shared<RECT>();
    options.draw.frames = [script, output_rect](IDXGIOutput1& output, ID3D11Device& device) {
        DXGI_OUTPUT_DESC desc{};
        (void)output.GetDesc(&desc);
        *output_rect = desc.DesktopCoordinates;
        return fakes::scripted_frames(script)(output, device);
    };
    StatusRecorder recorder;
    auto handle =
        start_mirror_renderer(target, source, recorder.callback(), std::move(options), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_EQ(output_rect->left, source.left);
    EXPECT_EQ(output_rect->top, source.top);
    EXPECT_EQ(output_rect->right, source.right);
    EXPECT_EQ(output_rect->bottom, source.bottom);

    HWND window = find_mirror_window();
    ASSERT_NE(window, nullptr);
    RECT placed{};
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.left, target.left);
    EXPECT_EQ(placed.top, target.top);
    EXPECT_EQ(placed.right, target.right);
    EXPECT_EQ(placed.bottom, target.bottom);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE), WS_POPUP | WS_VISIBLE);
    const DWORD wanted_ex = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    EXPECT_EQ(ex_style & wanted_ex, wanted_ex);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    EXPECT_STREQ(class_name, kMirrorWindowClass);

    ASSERT_TRUE(recorder.wait_for_count(2, 10s));  // both frames presented
    std::this_thread::sleep_for(200ms);
    HDC screen = GetDC(nullptr);
    const LONG w = target.right - target.left;
    const LONG h = target.bottom - target.top;
    const COLORREF expected[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                  RGB(255, 255, 255)};
    for (int q = 0; q < 4; ++q) {
        const LONG x = target.left + (q % 2 == 0 ? w / 4 : 3 * w / 4);
        const LONG y = target.top + (q < 2 ? h / 4 : 3 * h / 4);
        EXPECT_EQ(GetPixel(screen, x, y), expected[q]) << "quadrant " << q;
    }
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(stop_renderer(*handle, kWaits.stop), RendererResult{});
}

}  // namespace
}  // namespace zarn
