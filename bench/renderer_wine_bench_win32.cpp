// Under Wine (not in ctest): how fast the mirror's message pump wakes up for a posted message and
// for input through a low-level hook, against a pump that sleeps 1 ms, and what one draw-worker
// frame of 3840 x 2160 shown on 2560 x 1440 costs on the software rasteriser. Prints the median
// and 90th percentile of each.
#include <windows.h>

#include <d3d11.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "renderer/d3d_test_support_win32.hpp"
#include "renderer/draw_worker_win32.hpp"
#include "renderer/mirror_window_win32.hpp"
#include "renderer/scaling_shader.hpp"

namespace {

using Microsoft::WRL::ComPtr;

// Tick stamp set by the probe window or the hook when a wake-up arrives. Zero means not seen yet,
// and it is reset before each sample.
std::atomic<LONGLONG> g_seen{0};

LONGLONG ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Converts performance-counter ticks to milliseconds. For example, 10,000 ticks at a frequency of
// 10,000,000 per second give 1 ms.
double milliseconds(LONGLONG ticks_count) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks_count) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

LRESULT CALLBACK probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP) {
        g_seen = ticks();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// A negative code must be passed on without processing. Every call reaches CallNextHookEx, so
// input keeps flowing to other hooks.
LRESULT CALLBACK mouse_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0) {
        g_seen = ticks();
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

struct Figures {
    double median = 0;
    double p90 = 0;
};

// Takes the vector by value because it sorts it. With 300 samples, the median is index 150 and p90
// is index 270. An empty set gives zeros.
Figures figures(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 9 / 10]};
}

enum class Pause { msg_wait, sleep_1ms };

// One pump thread with a message-only window (and a mouse hook), woken `samples` times.
Figures wake_up(Pause pause, bool through_hook, int samples) {
    std::atomic<bool> stop{false};
    std::atomic<HWND> window{nullptr};
    // The window and the hook are both made on the pump thread. Posted messages go to the queue of
    // the thread that created the window, and a low-level mouse hook is called on the installing
    // thread, which must pump messages.
    std::thread pump([&] {
        HWND own = CreateWindowExW(0, L"ZarnBenchProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        HHOOK hook = through_hook
                         ? SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, GetModuleHandleW(nullptr), 0)
                         : nullptr;
        // Published only after the hook is installed, so sampling never starts before both are in
        // place.
        window = own;
        while (!stop.load()) {
            MSG message;
            // Drains everything queued before waiting, so a message that came in during dispatch
            // is not left waiting a whole pause.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (pause == Pause::msg_wait) {
                zarn::wait_for_mirror_messages(nullptr);
            } else {
                Sleep(1);
            }
        }
        if (hook != nullptr) {
            UnhookWindowsHookEx(hook);
        }
        DestroyWindow(own);
    });
    while (window.load() == nullptr) {
        Sleep(1);
    }
    Sleep(50);
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        // Sleeps 0, 1 or 2 ms in turn, so sends land at varying points of the pump's cycle rather
        // than always just after a wake-up.
        Sleep(static_cast<DWORD>(i % 3));
        g_seen = 0;
        const LONGLONG sent = ticks();
        if (through_hook) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            // Alternates the direction, so the cursor returns to where it started every two
            // samples.
            input.mi.dx = (i % 2 == 0) ? 1 : -1;
            input.mi.dwFlags = MOUSEEVENTF_MOVE;
            SendInput(1, &input, sizeof(input));
        } else {
            PostMessageW(window.load(), WM_APP, 0, 0);
        }
        LONGLONG seen = 0;
        // Gives the processor away while waiting: the pump thread must run to answer.
        for (int spin = 0; spin < 200'000 && (seen = g_seen.load()) == 0; ++spin) {
            SwitchToThread();
        }
        // A sample with no answer within the spin limit is dropped, so the figures cover only
        // wake-ups that were seen.
        if (seen != 0) {
            latencies.push_back(milliseconds(seen - sent));
        }
    }
    // The stop flag must be set before the WM_NULL post. Otherwise the pump could wake, still read
    // false, and go back to waiting with nothing left to wake it.
    stop = true;
    PostMessageW(window.load(), WM_NULL, 0, 0);
    pump.join();
    return figures(latencies);
}

// Thread times come in 100 ns units, so dividing by 10,000 gives milliseconds. For example,
// 150,000 units is 15 ms.
double thread_cpu_ms() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto to_100ns = [](FILETIME t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(to_100ns(kernel) + to_100ns(user)) / 10'000.0;
}

// Copy and scaled draw of one desktop frame, waited for with an event query.
bool draw_frames(int frames, Figures& wall, Figures& cpu) {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                 D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 2, D3D11_SDK_VERSION,
                                 &device, nullptr, &context))) {
        return false;
    }
    auto draw = zarn::create_scaling_draw(*device.Get(), zarn::kScalingShaderSource);
    if (!draw) {
        std::fprintf(stderr, "%s\n", draw.error().to_text().c_str());
        return false;
    }
    // Every texture is BGRA at 4 bytes per pixel, so the row pitch is w * 4.
    auto texture = [&](UINT w, UINT h, UINT bind, const void* data) {
        return zarn::testing::make_texture(*device.Get(), w, h, DXGI_FORMAT_B8G8R8A8_UNORM, bind,
                                           data, w * 4);
    };
    // Holds 3840 × 2160 × 4 = 33,177,600 bytes. They are filled from their index so the source is
    // not one flat colour.
    std::vector<unsigned char> pixels(std::size_t{3840} * 2160 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
    }
    auto desktop = texture(3840, 2160, 0, pixels.data());
    auto copy = texture(3840, 2160, D3D11_BIND_SHADER_RESOURCE, nullptr);
    auto target = texture(2560, 1440, D3D11_BIND_RENDER_TARGET, nullptr);
    ComPtr<ID3D11ShaderResourceView> view;
    ComPtr<ID3D11RenderTargetView> target_view;
    device->CreateShaderResourceView(copy.Get(), nullptr, &view);
    device->CreateRenderTargetView(target.Get(), nullptr, &target_view);
    // An event query lets the CPU learn when the GPU has finished the work issued before End.
    D3D11_QUERY_DESC query_desc{D3D11_QUERY_EVENT, 0};
    ComPtr<ID3D11Query> done;
    device->CreateQuery(&query_desc, &done);
    zarn::write_scale_parameters(*context.Get(), *draw, 3840, 2160, 2560, 1440);

    std::vector<double> walls;
    std::vector<double> cpus;
    // Runs frames + 2 passes and skips the first two. With 30 requested, 32 frames are drawn and
    // 30 are timed.
    for (int i = 0; i < frames + 2; ++i) {
        const LONGLONG started = ticks();
        const double cpu_started = thread_cpu_ms();
        context->CopyResource(copy.Get(), desktop.Get());
        zarn::draw_scaled(*context.Get(), *draw, target_view.Get(), 2560, 1440, view.Get());
        context->End(done.Get());
        BOOL finished = FALSE;
        // GetData returns S_OK only once the query has signalled, so this spins until the copy and
        // draw are finished.
        while (context->GetData(done.Get(), &finished, sizeof(finished), 0) != S_OK) {
            YieldProcessor();
        }
        if (i >= 2) {  // the first frames warm up the rasteriser
            walls.push_back(milliseconds(ticks() - started));
            cpus.push_back(thread_cpu_ms() - cpu_started);
        }
    }
    wall = figures(walls);
    cpu = figures(cpus);
    return true;
}

}  // namespace

// The probe class must be registered before wake_up, whose CreateWindowExW looks it up by this
// name.
int main() {
    WNDCLASSW probe{};
    probe.lpfnWndProc = probe_proc;
    probe.hInstance = GetModuleHandleW(nullptr);
    probe.lpszClassName = L"ZarnBenchProbe";
    RegisterClassW(&probe);

    const int samples = 300;
    struct Row {
        const char* what;
        bool hook;
    };
    // Runs each wake-up kind under both pauses, so each printed line compares the two pumps on the
    // same message path.
    for (Row row : {Row{"post -> dispatch", false}, Row{"input -> low-level hook", true}}) {
        const Figures waiting = wake_up(Pause::msg_wait, row.hook, samples);
        const Figures sleeping = wake_up(Pause::sleep_1ms, row.hook, samples);
        std::printf(
            "pump wake-up, %s: MsgWaitForMultipleObjectsEx median %.3f ms p90 %.3f ms; "
            "Sleep(1) median %.3f ms p90 %.3f ms\n",
            row.what, waiting.median, waiting.p90, sleeping.median, sleeping.p90);
    }
    Figures wall;
    Figures cpu;
    if (draw_frames(30, wall, cpu)) {
        std::printf(
            "draw worker frame 3840x2160 -> 2560x1440 (copy, draw, wait): wall median "
            "%.1f ms p90 %.1f ms; thread CPU median %.1f ms p90 %.1f ms\n",
            wall.median, wall.p90, cpu.median, cpu.p90);
    } else {
        std::printf("draw worker frame: no Direct3D 11 device\n");
    }
    return 0;
}
