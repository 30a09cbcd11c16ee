// The hooks see every mouse and key event of the system while a session runs: each decision
// must be short and allocate nothing. The platform below does nothing and allocates nothing, so
// the timings are those of the decisions themselves (map, normalise, build the event).
#include <benchmark/benchmark.h>

#include "allocation_counter.hpp"
#include "input/input_capture.hpp"

namespace {

class NullPlatform final : public zarn::InputPlatform {
public:
    // Every WM_INPUT read hands back this record. The benchmarks change only last_x, so that each
    // raw read carries a fresh one-count move.
    zarn::RawInputRead raw{48, zarn::kRimTypeMouse, 0, 1, 0, 0};
    // Counts send_mouse_input calls. DoNotOptimize keeps each injection observable, so the
    // injection path is not optimised away.
    std::uint64_t sends = 0;

    // These bounds span both rectangles given to start_capture below: 0 to 1920 and 1920 to 5760
    // across, 2160 down.
    zarn::VirtualScreen virtual_screen() noexcept override { return {0, 0, 5760, 2160}; }
    std::expected<std::uint64_t, std::int32_t> random_u64() noexcept override { return 0x1234; }
    bool get_clip_cursor(zarn::DisplayRect& clip) noexcept override {
        clip = {0, 0, 5760, 2160};
        return true;
    }
    bool clip_cursor(const zarn::DisplayRect*) noexcept override { return true; }
    bool set_cursor_pos(std::int32_t, std::int32_t) noexcept override { return true; }
    bool send_mouse_input(const zarn::MouseInjection& input) noexcept override {
        benchmark::DoNotOptimize(input);
        ++sends;
        return true;
    }
    bool post_release(zarn::WindowHandle, std::intptr_t) noexcept override { return true; }
    bool register_raw_mouse(zarn::WindowHandle) noexcept override { return true; }
    bool unregister_raw_mouse() noexcept override { return true; }
    // Returns its own address, so every hook install yields a non-null handle that no real hook
    // stands behind.
    zarn::HookHandle install_hook(zarn::HookKind) noexcept override { return this; }
    bool remove_hook(zarn::HookHandle) noexcept override { return true; }
    zarn::RawInputRead read_raw_input(std::intptr_t) noexcept override { return raw; }
    void default_raw_input(zarn::WindowHandle, std::uintptr_t, std::intptr_t) noexcept override {}
    bool is_key_down(std::uint32_t) noexcept override { return false; }
    zarn::SystemError last_error() override { return {}; }
    void write_line(std::string_view) noexcept override {}
};

// A capture held on this thread for one benchmark.
struct Capture {
    NullPlatform platform;
    // Starts capture, then feeds a left button down. The lParam packs y in the high word and x in
    // the low word: 540 << 16 | 960 is the point (960, 540), the centre of the 1920 × 1080
    // rectangle. Shift binds tighter than |, so no parentheses are needed.
    Capture() {
        (void)zarn::start_capture(platform, &platform, {0, 0, 1920, 1080}, {1920, 0, 5760, 2160});
        (void)zarn::handle_input_message(platform, zarn::kWmLButtonDown, 1, 540 << 16 | 960);
    }
    // Stopping in the destructor ends each benchmark's capture before the next one starts its own.
    ~Capture() { zarn::stop_capture(platform); }
};

template <class Event>
void run(benchmark::State& state, Event event) {
    // The capture is built before the count is read, so its setup allocations stay out of the
    // per-iteration figure.
    Capture capture;
    const std::size_t before = zarn::bench::allocation_count();
    for (auto _ : state) {
        event(capture.platform);
    }
    state.counters["allocations"] = static_cast<double>(zarn::bench::allocation_count() - before) /
                                    static_cast<double>(state.iterations());
}

void BM_SwallowedMove(benchmark::State& state) {
    run(state, [](zarn::InputPlatform& p) {
        auto d = zarn::decide_mouse_hook(p, 0, zarn::kWmMouseMove, {});
        benchmark::DoNotOptimize(d);
    });
}

// A raw record moved the cursor: the next hooked move injects it first.
void BM_MoveWithPendingResend(benchmark::State& state) {
    // Flipping the sign each iteration makes every raw record a one-count move left or right. The
    // summed motion then stays at 0 or 1 however many iterations run.
    run(state, [step = 1](zarn::InputPlatform& p) mutable {
        // This cast holds because run always passes capture.platform, which is a NullPlatform.
        static_cast<NullPlatform&>(p).raw.last_x = step;
        step = -step;
        (void)zarn::handle_input_message(p, zarn::kWmInput, 1, 0);
        auto d = zarn::decide_mouse_hook(p, 0, zarn::kWmMouseMove, {});
        benchmark::DoNotOptimize(d);
    });
}

void BM_Button(benchmark::State& state) {
    // Alternating down and up keeps the right button's presses paired across iterations.
    run(state, [down = true](zarn::InputPlatform& p) mutable {
        auto d =
            zarn::decide_mouse_hook(p, 0, down ? zarn::kWmRButtonDown : zarn::kWmRButtonUp, {});
        down = !down;
        benchmark::DoNotOptimize(d);
    });
}

void BM_OwnTaggedEvent(benchmark::State& state) {
    run(state, [](zarn::InputPlatform& p) {
        auto d =
            zarn::decide_mouse_hook(p, 0, zarn::kWmMouseMove, {0, zarn::kLlmhfInjected, 0x1235});
        benchmark::DoNotOptimize(d);
    });
}

void BM_PassedKey(benchmark::State& state) {
    run(state, [](zarn::InputPlatform& p) {
        auto d = zarn::decide_keyboard_hook(p, 0, zarn::kWmKeyDown, 0x41);
        benchmark::DoNotOptimize(d);
    });
}

void BM_RelativeRawRecord(benchmark::State& state) {
    run(state, [step = 1](zarn::InputPlatform& p) mutable {
        static_cast<NullPlatform&>(p).raw.last_x = step;
        step = -step;
        auto handled = zarn::handle_input_message(p, zarn::kWmInput, 1, 0);
        benchmark::DoNotOptimize(handled);
    });
}

BENCHMARK(BM_SwallowedMove);
BENCHMARK(BM_MoveWithPendingResend);
BENCHMARK(BM_Button);
BENCHMARK(BM_OwnTaggedEvent);
BENCHMARK(BM_PassedKey);
BENCHMARK(BM_RelativeRawRecord);

}  // namespace
