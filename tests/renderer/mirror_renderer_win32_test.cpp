#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/frame_source_fake_win32.hpp"
#include "common/unique_handle_win32.hpp"
#include "renderer/d3d_test_support_win32.hpp"
#include "renderer/mirror_window_win32.hpp"
#include "renderer/renderer_test_support.hpp"
#include "renderer/scaling_reference.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using fakes::FrameScript;
using fakes::FrameStep;
using testing::StatusRecorder;
using testing::test_pattern;

constexpr const char* kNoFirstFrame =
    "renderer did not receive and draw a first frame within 10 seconds";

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

// What the draw worker presented: the arguments, the constant buffer bound to the pixel shader
// and the drawn back buffer, read before the frame is passed on to the swap chain.
struct Presented {
    UINT sync_interval = 0;
    UINT flags = 0;
    std::array<float, 4> constants{};
    testing::Image pixels;
};

struct PresentLog {
    std::mutex mutex;
    std::vector<Presented> frames;

    std::vector<Presented> all() {
        std::lock_guard lock(mutex);
        return frames;
    }
};

FramePresenter recording_present(const std::shared_ptr<PresentLog>& log) {
    return [log](IDXGISwapChain1& swap_chain, UINT sync_interval, UINT flags) {
        Presented seen{sync_interval, flags, {}, {}};
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11Texture2D> back_buffer;
        if (SUCCEEDED(swap_chain.GetDevice(IID_PPV_ARGS(&device))) &&
            SUCCEEDED(swap_chain.GetBuffer(0, IID_PPV_ARGS(&back_buffer)))) {
            ComPtr<ID3D11DeviceContext> context;
            device->GetImmediateContext(&context);
            seen.constants = testing::read_pixel_constants(*device.Get(), *context.Get());
            seen.pixels = testing::read_pixels(*device.Get(), *context.Get(), *back_buffer.Get());
        }
        {
            std::lock_guard lock(log->mutex);
            log->frames.push_back(std::move(seen));
        }
        return swap_chain.Present(sync_interval, flags);
    };
}

// Expects the presented picture to be the reference's scaling of `source`, within `tolerance`
// 8-bit steps per channel.
void expect_scaled(const testing::Image& source, const Presented& presented, int width,
                   int height, int tolerance) {
    ASSERT_EQ(presented.pixels.width, width);
    ASSERT_EQ(presented.pixels.height, height);
    const auto worst = testing::worst_difference(testing::quantized(source), presented.pixels);
    EXPECT_LE(worst.steps, tolerance)
        << "at " << worst.x << ", " << worst.y << " channel " << worst.channel;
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
    // The larger frames show the pattern, the smaller ones the fake's grey ramp.
    const testing::Image larger = test_pattern(80, 60);
    script->pixels = testing::bgra_bytes(larger);
    auto options = scripted(script);
    auto presents = std::make_shared<PresentLog>();
    options.draw.present = recording_present(presents);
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

    // Each frame waits for one vertical blank; the desktop's new size gave a new copy and new
    // source sizes for the shader.
    const auto frames = presents->all();
    ASSERT_EQ(frames.size(), 4u);
    for (const Presented& frame : frames) {
        EXPECT_EQ(frame.sync_interval, 1u);
        EXPECT_EQ(frame.flags, 0u);
    }
    EXPECT_EQ(frames[1].constants, (std::array<float, 4>{64, 48, 320, 240}));
    EXPECT_EQ(frames[3].constants, (std::array<float, 4>{80, 60, 320, 240}));
    expect_scaled(larger, frames[3], 320, 240, 1);
}

// A reduction between 1 and 2 on both axes (1.5 and 1.25) through the whole renderer: the area
// filter with the source's own width and height, as the reference has it.
TEST_F(MirrorRenderer, AReductionIsAreaFilteredAsTheReferenceHasIt) {
    const testing::Image source = test_pattern(480, 300);
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(480, 300)};
    script->pixels = testing::bgra_bytes(source);
    auto options = scripted(script);
    auto presents = std::make_shared<PresentLog>();
    options.draw.present = recording_present(presents);
    auto handle = start_mirror_renderer(small_, monitors_[0], nullptr, std::move(options), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_EQ(stop_renderer(*handle, kWaits.stop), RendererResult{});
    const auto frames = presents->all();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].constants, (std::array<float, 4>{480, 300, 320, 240}));
    // Wine's Direct3D filters in 8-bit fixed point (a level off the exact model), and the fringe
    // step can double that on the noise; the other path or wrong sizes are tens of levels off.
    expect_scaled(source, frames[0], 320, 240, 2);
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

DisplayRect whole_virtual_screen() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
            GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// A left click at client 40, 30 of the mirror window, where the pointer is, as a real one would
// come; true once the capture clipped the pointer to the source. On a loaded machine Wine was
// once seen to leave the pointer unclipped after the click without any warning from the
// capture: the click is repeated then, up to three times, which a capture that never clips
// still fails.
bool click_until_clipped(HWND window, const DisplayRect& target, const DisplayRect& source) {
    SetCursorPos(target.left + 40, target.top + 30);
    bool clipped = false;
    for (int click = 0; click < 3 && !clipped; ++click) {
        if (!PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30))) {
            return false;
        }
        for (int i = 0; i < 100 && !clipped; ++i) {
            std::this_thread::sleep_for(10ms);
            clipped = clip_is(source);
        }
    }
    return clipped;
}

// The renderer's default input is the real capture: a click on the mirror window clips the
// pointer to the virtual display, and the stop gives the pointer back.
TEST_F(MirrorRenderer, TheRealInputCaptureRunsWhileTheRendererDoes) {
    if (monitors_.size() < 2) {
        GTEST_SKIP() << "needs two monitors";
    }
    const DisplayRect target = monitors_[1];
    const DisplayRect source = monitors_[0];
    const DisplayRect whole = whole_virtual_screen();
    ClipCursor(nullptr);
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48)};
    auto options = scripted(script);
    options.input = mirror_input_capture();
    auto handle = start_mirror_renderer(target, source, nullptr, std::move(options), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    HWND window = find_mirror_window();
    ASSERT_NE(window, nullptr);

    EXPECT_TRUE(click_until_clipped(window, target, source))
        << "the capture did not clip the pointer to the virtual display";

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


// Pumps this thread's messages for a while (the test's own windows are on this thread).
void pump_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(5ms);
    }
}

// A window class of the test, unregistered at scope exit.
struct TestWindowClass {
    explicit TestWindowClass(const wchar_t* name) : name(name) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = name;
        registered = RegisterClassW(&window_class) != 0;
    }
    ~TestWindowClass() { UnregisterClassW(name, GetModuleHandleW(nullptr)); }
    const wchar_t* name;
    bool registered = false;
};

// The window the user works in keeps the foreground when the mapping starts (its keys, a
// console's Enter among them, must not go to the mirror window), and a click on the mirror
// window still captures.
TEST_F(MirrorRenderer, TheForegroundWindowStaysInFrontAndAClickStillCaptures) {
    if (monitors_.size() < 2) {
        GTEST_SKIP() << "needs two monitors";
    }
    const DisplayRect target = monitors_[1];
    const DisplayRect source = monitors_[0];
    TestWindowClass window_class(L"ZarnRendererTestForeground");
    ASSERT_TRUE(window_class.registered);
    HWND own = CreateWindowExW(0, window_class.name, L"foreground", WS_POPUP, source.left + 600,
                               source.top + 400, 300, 200, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(own, nullptr);
    ShowWindow(own, SW_SHOW);
    SetForegroundWindow(own);
    pump_for(100ms);
    ASSERT_EQ(GetForegroundWindow(), own);

    ClipCursor(nullptr);
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48)};
    auto options = scripted(script);
    options.input = mirror_input_capture();
    auto handle = start_mirror_renderer(target, source, nullptr, std::move(options), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    HWND window = find_mirror_window();
    ASSERT_NE(window, nullptr);
    pump_for(200ms);
    EXPECT_EQ(GetForegroundWindow(), own);
    EXPECT_TRUE(IsWindowVisible(window));

    EXPECT_TRUE(click_until_clipped(window, target, source))
        << "the capture did not clip the pointer to the virtual display";
    EXPECT_EQ(stop_renderer(*handle, kWaits.stop), RendererResult{});
    EXPECT_TRUE(clip_is(whole_virtual_screen()));
    ClipCursor(nullptr);
    DestroyWindow(own);
}

// The real capture, whose start throws once it has set itself up.
MirrorInput capture_whose_start_throws(const std::shared_ptr<std::atomic<int>>& stops) {
    MirrorInput input = mirror_input_capture();
    input.start = [start = input.start](HWND window, const DisplayRect& target,
                                        const DisplayRect& source,
                                        HINSTANCE instance) -> std::expected<void, std::string> {
        if (auto started = start(window, target, source, instance); !started) {
            return started;
        }
        throw std::runtime_error("capture start failed");
    };
    input.stop = [stop = input.stop, stops] {
        ++*stops;
        stop();
    };
    return input;
}

// An exception out of the renderer thread leaves neither the window nor its class behind (nor
// the capture's hooks), so the next start works; a class that is still there is refused.
TEST_F(MirrorRenderer, AStartThatThrowsLeavesNothingBehind) {
    {
        TestWindowClass taken(kMirrorWindowClass);
        ASSERT_TRUE(taken.registered);
        auto handle =
            start_mirror_renderer(small_, monitors_[0], nullptr, scripted(std::make_shared<FrameScript>()), kWaits);
        ASSERT_FALSE(handle);
        EXPECT_EQ(handle.error(), "RegisterClassW failed");
    }
    ASSERT_FALSE(mirror_class_registered());

    auto stops = std::make_shared<std::atomic<int>>(0);
    auto options = scripted(std::make_shared<FrameScript>());
    options.input = capture_whose_start_throws(stops);
    auto handle = start_mirror_renderer(small_, monitors_[0], nullptr, std::move(options), kWaits);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), kNoFirstFrame);
    EXPECT_EQ(stops->load(), 1);
    EXPECT_EQ(find_mirror_window(), nullptr);
    EXPECT_FALSE(mirror_class_registered());

    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48)};
    options = scripted(script);
    options.input = mirror_input_capture();
    auto again = start_mirror_renderer(small_, monitors_[0], nullptr, std::move(options), kWaits);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(stop_renderer(*again, kWaits.stop), RendererResult{});
}

// An exception while the mouse is captured: the pointer is released from its clip, the window
// and its class go, and the stop reports the thread's abnormal end.
TEST_F(MirrorRenderer, AnExceptionWhileCapturingGivesThePointerBack) {
    if (monitors_.size() < 2) {
        GTEST_SKIP() << "needs two monitors";
    }
    const DisplayRect target = monitors_[1];
    const DisplayRect source = monitors_[0];
    ClipCursor(nullptr);
    auto fail = std::make_shared<std::atomic<bool>>(false);
    auto stops = std::make_shared<std::atomic<int>>(0);
    auto script = std::make_shared<FrameScript>();
    script->steps = {FrameStep::frame(64, 48)};
    auto options = scripted(script);
    options.input = mirror_input_capture();
    options.input.resend = [resend = options.input.resend, fail] {
        resend();
        if (fail->load()) {
            throw std::runtime_error("resend failed");
        }
    };
    options.input.stop = [stop = options.input.stop, stops] {
        ++*stops;
        stop();
    };
    auto handle = start_mirror_renderer(target, source, nullptr, std::move(options), kWaits);
    ASSERT_TRUE(handle) << handle.error();
    HWND window = find_mirror_window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(click_until_clipped(window, target, source));

    fail->store(true);
    EXPECT_TRUE(wait_for_window_gone());
    EXPECT_EQ(stop_renderer(*handle, kWaits.stop).error(), "renderer thread panicked");
    // Wine also drops the clip when the thread that set it ends; Windows keeps it.
    EXPECT_EQ(stops->load(), 1);
    EXPECT_TRUE(clip_is(whole_virtual_screen()));
    EXPECT_FALSE(mirror_class_registered());
    ClipCursor(nullptr);
}

// The pump's pause, with a bound long enough to tell its ways out apart: it lasts the bound when
// nothing comes, and ends early on a message sent or posted to the thread (also one already
// looked at) and on the wake event.
TEST(MirrorMessageWait, EndsOnMessagesAndTheWakeEventAndOtherwiseLastsItsBound) {
    TestWindowClass window_class(L"ZarnRendererTestMessages");
    ASSERT_TRUE(window_class.registered);
    HWND window = CreateWindowExW(0, window_class.name, L"messages", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    UniqueHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_TRUE(wake);
    auto drain = [] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    };
    // Milliseconds that one wait with the given bound lasts, `cause` run on another thread
    // 50 ms after the wait began.
    auto timed_wait = [&](DWORD bound, std::function<void()> cause) {
        drain();
        const auto begin = std::chrono::steady_clock::now();
        std::thread other([&] {
            if (cause) {
                std::this_thread::sleep_for(50ms);
                cause();
            }
        });
        wait_for_mirror_messages(wake.get(), bound);
        const auto waited = std::chrono::steady_clock::now() - begin;
        drain();  // answers a sent message
        other.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    };

    EXPECT_GE(timed_wait(400, nullptr), 350);
    EXPECT_LT(timed_wait(4000,
                         [&] {
                             (void)SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 3000,
                                                       nullptr);
                         }),
              2000)
        << "sent";
    EXPECT_LT(timed_wait(4000, [&] { PostMessageW(window, WM_USER, 0, 0); }), 2000) << "posted";
    EXPECT_LT(timed_wait(4000, [&] { SetEvent(wake.get()); }), 2000) << "wake event";

    drain();
    PostMessageW(window, WM_USER, 0, 0);
    MSG seen;
    ASSERT_TRUE(PeekMessageW(&seen, nullptr, 0, 0, PM_NOREMOVE));
    const auto begin = std::chrono::steady_clock::now();
    wait_for_mirror_messages(wake.get(), 4000);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2000ms) << "already looked at";
    drain();
    DestroyWindow(window);
}

}  // namespace
}  // namespace zarn
