#pragma once
// A desktop of monitors and top-level windows behind the window-system interface, with a virtual
// clock. Moves, show commands and placements sent asynchronously land a chosen number of polls
// (sleeps) later, or never; any call can fail with any last error; a window can vanish, or its
// handle be reused by another window, after its k-th call; a window's thread can stop answering
// (then a call that waits for it blocks: the clock jumps by an hour and the call is counted); a
// chosen call can throw. Monitors have work areas, and placements of windows without
// WS_EX_TOOLWINDOW are in workspace coordinates, as on the system. A window can be arranged
// (snapped) as the system documents it: GetWindowRect gives the snapped rectangle while the
// placement keeps the one from before the snap (with SW_SHOWNORMAL); a placement or a restoring
// show command ends the snap, and a minimised snapped window is snapped again when restored.
// SetWindowPos moves a maximised, minimised or snapped window without changing its state or its
// normal rectangle; only a window in the normal state takes the new rectangle as its normal one.
// A minimised window: GetWindowRect gives its icon's place (-32000, -32000 unless SetWindowPos put
// it elsewhere), MonitorFromWindow the monitor of the rectangle it had before it was minimised (its
// snapped or maximised one where it was so), IsZoomed is false and the placement says
// SW_SHOWMINIMIZED, with WPF_RESTORETOMAXIMIZED when it was minimised from the maximised state;
// SW_RESTORE brings such a window back maximised, a second one un-maximises it. A placement that
// minimises takes WPF_RESTORETOMAXIMIZED as the state to restore to when set. Monitors have scale
// factors: a move onto a monitor of another scale resizes the window by the ratio at the requested
// top-left (the system's suggested rectangle, which per-monitor aware applications take), and a
// second move on that monitor lands exactly.
// Thread-safe: the scanner thread and the test thread use it at once.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "window_migration/window_moves.hpp"
#include "window_migration/window_system.hpp"

namespace zarn::fakes {

enum class WindowCall {
    enum_windows,
    is_window,
    is_window_visible,
    is_iconic,
    is_zoomed,
    is_window_arranged,
    desktop_window,
    shell_window,
    current_process_id,
    thread_process,
    class_name,
    cloaked,
    extended_style,
    monitor_from_window,
    monitor_from_rect,
    monitor_areas,
    window_rect,
    window_placement,
    set_window_placement,
    set_window_pos,
    show_window_async,
    count
};

inline constexpr std::int32_t kENotImpl = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;

struct FakeMonitor {
    MonitorHandle handle = MonitorHandle::none;
    DisplayRect rect;
    double scale = 1.0;
    DisplayRect work;  // the work area: the rectangle less the taskbar and application toolbars
};

// How long a call that waits for a window whose thread does not answer takes: for good, as far as
// any bound of the caller goes.
inline constexpr std::chrono::hours kBlockedCallDuration{1};

struct FakeWindow {
    WindowHandle handle = WindowHandle::none;
    std::uint32_t process_id = 500;
    std::uint32_t thread_id = 600;
    std::u16string class_name = u"AppWindow";
    std::uint64_t ex_style = 0;
    bool visible = true;
    DisplayRect normal;  // the restored rectangle
    bool minimized = false;
    bool maximized = false;
    // Snapped to this rectangle: while neither minimised nor maximised, the window stands there and
    // `normal` is the rectangle from before the snap.
    std::optional<DisplayRect> arranged;
    // Where SetWindowPos put the window while maximised or minimised: it stands there in that
    // state until its state changes.
    std::optional<DisplayRect> moved_in_state;
    std::int32_t cloak_hresult = 0;  // kENotImpl as under Wine
    std::uint32_t cloak_value = 0;
    // Asynchronous moves and show commands land this many polls later; negative: never.
    int async_delay_polls = 0;
    // Resizes by the scale ratio when a move takes it onto a monitor of another scale.
    bool follows_scale = true;
    // Each move lands this many pixels right of where it was asked to (never settles when set).
    std::int32_t move_drift = 0;
    // SetWindowPlacement succeeds without effect.
    bool ignores_placement = false;
    // Show commands and placements that would maximise it are ignored.
    bool never_maximizes = false;
    // Its thread does not answer: asynchronous requests are accepted and never land, and a call
    // that waits for the thread blocks. Set by itself after this many calls naming the window.
    bool hung = false;
    std::optional<int> hang_after_calls;
    // Calls on this window that fail, with the last error they leave; the first
    // `successes_before_failure` calls of that kind still succeed.
    std::map<WindowCall, std::uint32_t> failures;
    std::map<WindowCall, int> successes_before_failure;
    std::map<WindowCall, int> calls_by_kind;
    // After this many calls naming the window it vanishes, or `replacement` takes its handle.
    std::optional<int> vanish_after_calls;
    std::shared_ptr<FakeWindow> replacement;
    int calls = 0;
    // Calls that change the window: SetWindowPos, SetWindowPlacement, ShowWindowAsync.
    int actions = 0;
    // Show commands, asked for by ShowWindowAsync or a placement, that activate the window.
    int activations = 0;
};

class FakeWindowSystem final : public WindowSystemApi {
public:
    static constexpr std::uint32_t kOwnProcessId = 4242;
    static constexpr WindowHandle kDesktop = static_cast<WindowHandle>(1);

    // --- the scene ---------------------------------------------------------------------------
    MonitorHandle add_monitor(DisplayRect rect, double scale = 1.0) {
        const std::lock_guard lock(mutex_);
        const auto handle = static_cast<MonitorHandle>(0x1000 + (++monitor_counter_));
        monitors_.push_back(FakeMonitor{handle, rect, scale, rect});
        return handle;
    }
    void set_work_area(MonitorHandle handle, DisplayRect work) {
        const std::lock_guard lock(mutex_);
        for (FakeMonitor& m : monitors_) {
            if (m.handle == handle) {
                m.work = work;
            }
        }
    }
    void remove_monitor(MonitorHandle handle) {
        const std::lock_guard lock(mutex_);
        std::erase_if(monitors_, [&](const FakeMonitor& m) { return m.handle == handle; });
    }
    WindowHandle add_window(FakeWindow window) {
        const std::lock_guard lock(mutex_);
        if (window.handle == WindowHandle::none) {
            window.handle = static_cast<WindowHandle>(0x10000 + 4 * (++window_counter_));
        }
        windows_.push_back(std::move(window));
        return windows_.back().handle;
    }
    void remove_window(WindowHandle handle) {
        const std::lock_guard lock(mutex_);
        std::erase_if(windows_, [&](const FakeWindow& w) { return w.handle == handle; });
    }
    // Changes a window in place; false when it does not exist.
    bool edit(WindowHandle handle, const std::function<void(FakeWindow&)>& change) {
        const std::lock_guard lock(mutex_);
        FakeWindow* w = find(handle);
        if (w == nullptr) {
            return false;
        }
        change(*w);
        return true;
    }
    // What the user's maximise does: the window fills the monitor it stands on, which for a
    // snapped window moved off its normal rectangle's monitor is not that one.
    void maximize_where_it_stands(WindowHandle handle) {
        const std::lock_guard lock(mutex_);
        FakeWindow* w = find(handle);
        if (w == nullptr) {
            return;
        }
        const FakeMonitor* m = monitor_for(outer(*w));
        w->minimized = false;
        w->maximized = true;
        w->moved_in_state.reset();
        if (m != nullptr && m != monitor_for(w->normal)) {
            w->moved_in_state = DisplayRect{m->rect.left - 4, m->rect.top - 4, m->rect.right + 4,
                                            m->rect.bottom + 4};
        }
    }
    [[nodiscard]] std::optional<FakeWindow> window(WindowHandle handle) {
        const std::lock_guard lock(mutex_);
        const FakeWindow* w = find(handle);
        return w == nullptr ? std::nullopt : std::optional<FakeWindow>(*w);
    }
    // The window's rectangle as GetWindowRect reports it.
    [[nodiscard]] DisplayRect outer_rect_of(WindowHandle handle) {
        const std::lock_guard lock(mutex_);
        const FakeWindow* w = find(handle);
        return w == nullptr ? DisplayRect{} : outer(*w);
    }
    [[nodiscard]] MonitorHandle monitor_of(WindowHandle handle) {
        const std::lock_guard lock(mutex_);
        const FakeWindow* w = find(handle);
        return w == nullptr ? MonitorHandle::none : window_monitor(*w);
    }

    // Runs at the start of every enumeration, outside the fake's lock, on the calling thread.
    void on_enumeration(std::function<void()> hook) {
        const std::lock_guard lock(mutex_);
        enum_hook_ = std::move(hook);
    }
    void set_shell_window(WindowHandle handle) {
        const std::lock_guard lock(mutex_);
        shell_ = handle;
    }
    // IsWindowArranged is missing, as before Windows 10 1903.
    void remove_arranged_call() {
        const std::lock_guard lock(mutex_);
        arranged_call_missing_ = true;
    }
    // EnumWindows reports failure with this last error after enumerating.
    void fail_enumeration(std::uint32_t last_error) {
        const std::lock_guard lock(mutex_);
        enum_failure_ = last_error;
    }
    // The n-th call (counted from 1) of this kind throws.
    void throw_on(WindowCall call, int nth) {
        const std::lock_guard lock(mutex_);
        throw_on_ = {call, nth};
    }
    // The next call of this kind throws, counted under the fake's lock, so that a scanner running
    // meanwhile cannot slip a call in between reading the count and choosing the call. Returns
    // the number of the call that will throw.
    int throw_on_next(WindowCall call) {
        const std::lock_guard lock(mutex_);
        throw_on_ = {call, calls_[static_cast<std::size_t>(call)] + 1};
        return throw_on_->second;
    }
    // Each sleep lasts this much longer than asked (Sleep(20) can last 31 ms).
    void set_sleep_overrun(std::chrono::milliseconds extra) {
        const std::lock_guard lock(mutex_);
        sleep_overrun_ = extra;
    }

    // --- the clock ---------------------------------------------------------------------------
    [[nodiscard]] WindowMigrationServices::Clock::time_point now() {
        const std::lock_guard lock(mutex_);
        return WindowMigrationServices::Clock::time_point(elapsed_);
    }
    void sleep(std::chrono::milliseconds duration) {
        const std::lock_guard lock(mutex_);
        elapsed_ += duration + sleep_overrun_;
        ++polls_;
        apply_due();
    }
    [[nodiscard]] std::chrono::milliseconds elapsed() {
        const std::lock_guard lock(mutex_);
        return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_);
    }
    [[nodiscard]] int polls() {
        const std::lock_guard lock(mutex_);
        return polls_;
    }
    // Calls that blocked on a window whose thread does not answer.
    [[nodiscard]] int blocked_calls() {
        const std::lock_guard lock(mutex_);
        return blocked_calls_;
    }

    // --- counters ----------------------------------------------------------------------------
    [[nodiscard]] int calls(WindowCall call) {
        const std::lock_guard lock(mutex_);
        return calls_[static_cast<std::size_t>(call)];
    }
    [[nodiscard]] int total_calls() {
        const std::lock_guard lock(mutex_);
        int total = 0;
        for (int c : calls_) {
            total += c;
        }
        return total;
    }
    void reset_counters() {
        const std::lock_guard lock(mutex_);
        calls_.fill(0);
    }

    // Services over this fake: its clock and sleep, the given pause, warnings kept in `warnings`.
    static WindowMigrationServices services(
        const std::shared_ptr<FakeWindowSystem>& fake,
        std::chrono::milliseconds pause = std::chrono::hours(1)) {
        WindowMigrationServices s;
        s.system = fake;
        FakeWindowSystem* raw = fake.get();
        s.now = [raw] { return raw->now(); };
        s.sleep = [raw](std::chrono::milliseconds d) { raw->sleep(d); };
        s.scanner_pause = pause;
        s.warning = [raw](std::string_view line) {
            const std::lock_guard lock(raw->mutex_);
            raw->warnings_.emplace_back(line);
        };
        return s;
    }
    [[nodiscard]] std::vector<std::string> warnings() {
        const std::lock_guard lock(mutex_);
        return warnings_;
    }

    // --- the interface -----------------------------------------------------------------------
    CallResult enum_windows(const std::function<bool(WindowHandle)>& callback) override {
        std::vector<WindowHandle> order;
        std::optional<std::uint32_t> failure;
        std::function<void()> hook;
        {
            const std::lock_guard lock(mutex_);
            count(WindowCall::enum_windows);
            for (const FakeWindow& w : windows_) {
                order.push_back(w.handle);
            }
            failure = enum_failure_;
            hook = enum_hook_;
        }
        if (hook) {
            hook();
        }
        for (WindowHandle handle : order) {
            if (!callback(handle)) {
                return CallResult{false, 0};
            }
        }
        if (failure) {
            return CallResult{false, *failure};
        }
        return CallResult{true, 0};
    }
    bool is_window(WindowHandle handle) override {
        return on_window(handle, WindowCall::is_window, false, [](FakeWindow&) { return true; });
    }
    bool is_window_visible(WindowHandle handle) override {
        return on_window(handle, WindowCall::is_window_visible, false,
                         [](FakeWindow& w) { return w.visible; });
    }
    bool is_iconic(WindowHandle handle) override {
        return on_window(handle, WindowCall::is_iconic, false,
                         [](FakeWindow& w) { return w.minimized; });
    }
    bool is_zoomed(WindowHandle handle) override {
        return on_window(handle, WindowCall::is_zoomed, false,
                         [](FakeWindow& w) { return w.maximized && !w.minimized; });
    }
    std::optional<bool> is_window_arranged(WindowHandle handle) override {
        {
            const std::lock_guard lock(mutex_);
            if (arranged_call_missing_) {
                return std::nullopt;
            }
        }
        return on_window(handle, WindowCall::is_window_arranged, false,
                         [](FakeWindow& w) { return is_snapped(w); });
    }
    WindowHandle desktop_window() override {
        const std::lock_guard lock(mutex_);
        count(WindowCall::desktop_window);
        return kDesktop;
    }
    WindowHandle shell_window() override {
        const std::lock_guard lock(mutex_);
        count(WindowCall::shell_window);
        return shell_;
    }
    std::uint32_t current_process_id() override {
        const std::lock_guard lock(mutex_);
        count(WindowCall::current_process_id);
        return kOwnProcessId;
    }
    WindowThreadProcess window_thread_process_id(WindowHandle handle) override {
        return on_window(
            handle, WindowCall::thread_process, WindowThreadProcess{},
            [](FakeWindow& w) { return WindowThreadProcess{w.thread_id, w.process_id}; });
    }
    ValueResult<std::u16string> class_name(WindowHandle handle) override {
        return on_window(handle, WindowCall::class_name,
                         ValueResult<std::u16string>{false, {}, kErrorInvalidParameter},
                         [&](FakeWindow& w) {
                             if (auto f = failure(w, WindowCall::class_name)) {
                                 return ValueResult<std::u16string>{false, {}, *f};
                             }
                             return ValueResult<std::u16string>{true, w.class_name, 0};
                         });
    }
    CloakedState cloaked(WindowHandle handle) override {
        return on_window(
            handle, WindowCall::cloaked, CloakedState{static_cast<std::int32_t>(0x80070578u), 0},
            [](FakeWindow& w) { return CloakedState{w.cloak_hresult, w.cloak_value}; });
    }
    ValueResult<std::uint64_t> extended_style(WindowHandle handle) override {
        return on_window(
            handle, WindowCall::extended_style,
            ValueResult<std::uint64_t>{false, 0, kErrorInvalidWindowHandle},
            [](FakeWindow& w) { return ValueResult<std::uint64_t>{true, w.ex_style, 0}; });
    }
    MonitorHandle monitor_from_window(WindowHandle handle) override {
        return on_window(handle, WindowCall::monitor_from_window, MonitorHandle::none,
                         [this](FakeWindow& w) { return window_monitor(w); });
    }
    MonitorHandle monitor_from_rect(const DisplayRect& rect) override {
        const std::lock_guard lock(mutex_);
        count(WindowCall::monitor_from_rect);
        const FakeMonitor* m = monitor_for(rect);
        return m == nullptr ? MonitorHandle::none : m->handle;
    }
    ValueResult<MonitorAreas> monitor_areas(MonitorHandle handle) override {
        const std::lock_guard lock(mutex_);
        count(WindowCall::monitor_areas);
        for (const FakeMonitor& m : monitors_) {
            if (m.handle == handle) {
                return {true, MonitorAreas{m.rect, m.work}, 0};
            }
        }
        return {false, {}, kErrorInvalidParameter};
    }
    ValueResult<DisplayRect> window_rect(WindowHandle handle) override {
        return on_window(handle, WindowCall::window_rect, dead<DisplayRect>(),
                         [this](FakeWindow& w) {
                             if (auto f = failure(w, WindowCall::window_rect)) {
                                 return ValueResult<DisplayRect>{false, {}, *f};
                             }
                             return ValueResult<DisplayRect>{true, outer(w), 0};
                         });
    }
    ValueResult<WindowPlacement> window_placement(WindowHandle handle) override {
        return on_window(handle, WindowCall::window_placement, dead<WindowPlacement>(),
                         [this](FakeWindow& w) {
                             if (auto f = failure(w, WindowCall::window_placement)) {
                                 return ValueResult<WindowPlacement>{false, {}, *f};
                             }
                             WindowPlacement p;
                             p.show_cmd = w.minimized   ? kSwShowMinimized
                                          : w.maximized ? kSwShowMaximized
                                                        : kSwShowNormal;
                             if (w.minimized && w.maximized) {
                                 p.flags |= kWpfRestoreToMaximized;
                             }
                             p.min_position = WindowPoint{-1, -1};
                             p.max_position = WindowPoint{-1, -1};
                             const WindowPoint inset = workspace_inset(w, w.normal);
                             p.normal_position = shifted(w.normal, -inset.x, -inset.y);
                             return ValueResult<WindowPlacement>{true, p, 0};
                         });
    }
    CallResult set_window_placement(WindowHandle handle,
                                    const WindowPlacement& placement) override {
        return on_window(handle, WindowCall::set_window_placement, dead_call(), [&](FakeWindow& w) {
            if (auto f = failure(w, WindowCall::set_window_placement)) {
                return CallResult{false, *f};
            }
            if (placement.length != kWindowPlacementLength) {
                return CallResult{false, kErrorInvalidParameter};
            }
            if (!w.ignores_placement) {
                const WindowPoint inset = workspace_inset(w, placement.normal_position);
                const DisplayRect normal = shifted(placement.normal_position, inset.x, inset.y);
                const std::uint32_t show = placement.show_cmd;
                count_activation(w, show);
                const bool to_maximized = (placement.flags & kWpfRestoreToMaximized) != 0;
                schedule(w, (placement.flags & kWpfAsyncWindowPlacement) != 0,
                         [normal, show, to_maximized](FakeWindow& placed) {
                             placed.normal = normal;
                             placed.arranged.reset();
                             placed.moved_in_state.reset();
                             apply_show(placed, show);
                             if (placed.minimized && to_maximized) {
                                 placed.maximized = true;
                             }
                         });
            }
            return CallResult{true, 0};
        });
    }
    CallResult set_window_pos(WindowHandle handle, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height,
                              std::uint32_t flags) override {
        return on_window(handle, WindowCall::set_window_pos, dead_call(), [&](FakeWindow& w) {
            if (auto f = failure(w, WindowCall::set_window_pos)) {
                return CallResult{false, *f};
            }
            const DisplayRect target{x, y, x + width, y + height};
            const bool async = (flags & kSwpAsyncWindowPos) != 0;
            schedule(w, async, [this, target](FakeWindow& moved) { move(moved, target); });
            return CallResult{true, 0};
        });
    }
    CallResult show_window_async(WindowHandle handle, std::uint32_t command) override {
        return on_window(handle, WindowCall::show_window_async, dead_call(), [&](FakeWindow& w) {
            if (auto f = failure(w, WindowCall::show_window_async)) {
                return CallResult{false, *f};
            }
            count_activation(w, command);
            schedule(w, true, [command](FakeWindow& shown) { apply_show(shown, command); });
            return CallResult{true, 0};
        });
    }
    SystemError system_error(std::uint32_t code) override {
        return SystemError{hresult_from_win32(code), "fake error " + std::to_string(code)};
    }

private:
    struct Pending {
        WindowHandle handle;
        int due_poll;
        std::function<void(FakeWindow&)> apply;
    };

    FakeWindow* find(WindowHandle handle) {
        const auto it =
            std::ranges::find_if(windows_, [&](const FakeWindow& w) { return w.handle == handle; });
        return it == windows_.end() ? nullptr : &*it;
    }

    void count(WindowCall call) {
        const int n = ++calls_[static_cast<std::size_t>(call)];
        if (throw_on_ && throw_on_->first == call && throw_on_->second == n) {
            throw std::runtime_error("window system fake: chosen call throws");
        }
    }

    // Runs `body` on the live window (counting the call, then applying vanish or reuse), or
    // returns `dead_value` for a handle that names no window.
    template <class T, class Body>
    T on_window(WindowHandle handle, WindowCall call, T dead_value, Body&& body) {
        const std::lock_guard lock(mutex_);
        count(call);
        FakeWindow* w = find(handle);
        if (w == nullptr) {
            return dead_value;
        }
        T result = body(*w);
        ++w->calls;
        ++w->calls_by_kind[call];
        if (call == WindowCall::set_window_pos || call == WindowCall::set_window_placement ||
            call == WindowCall::show_window_async) {
            ++w->actions;
        }
        if (w->hang_after_calls && w->calls >= *w->hang_after_calls) {
            w->hung = true;
        }
        if (w->vanish_after_calls && w->calls >= *w->vanish_after_calls) {
            std::shared_ptr<FakeWindow> replacement = w->replacement;
            std::erase_if(windows_, [&](const FakeWindow& x) { return x.handle == handle; });
            if (replacement) {
                FakeWindow reused = *replacement;
                reused.handle = handle;
                windows_.push_back(std::move(reused));
            }
        }
        return result;
    }

    static std::optional<std::uint32_t> failure(const FakeWindow& w, WindowCall call) {
        const auto it = w.failures.find(call);
        if (it == w.failures.end()) {
            return std::nullopt;
        }
        const auto made = w.calls_by_kind.find(call);
        const auto spared = w.successes_before_failure.find(call);
        if (spared != w.successes_before_failure.end() &&
            (made == w.calls_by_kind.end() ? 0 : made->second) < spared->second) {
            return std::nullopt;
        }
        return it->second;
    }
    static DisplayRect shifted(const DisplayRect& r, std::int32_t dx, std::int32_t dy) {
        return DisplayRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    // Workspace coordinates on the monitor that `rect` lies on (the first monitor when none)
    // plus this give screen coordinates; zero for tool windows.
    WindowPoint workspace_inset(const FakeWindow& w, const DisplayRect& rect) const {
        if ((w.ex_style & kWsExToolWindow) != 0 || monitors_.empty()) {
            return WindowPoint{0, 0};
        }
        const FakeMonitor* m = monitor_for(rect);
        if (m == nullptr) {
            m = &monitors_.front();
        }
        return WindowPoint{m->work.left - m->rect.left, m->work.top - m->rect.top};
    }
    template <class T>
    static ValueResult<T> dead() {
        return ValueResult<T>{false, {}, kErrorInvalidWindowHandle};
    }
    static CallResult dead_call() { return CallResult{false, kErrorInvalidWindowHandle}; }

    static std::int64_t overlap(const DisplayRect& a, const DisplayRect& b) {
        const std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
        const std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
        return (w > 0 && h > 0) ? w * h : 0;
    }
    // The monitor with the largest intersection (the first on a tie); none without one.
    const FakeMonitor* monitor_for(const DisplayRect& rect) const {
        const FakeMonitor* best = nullptr;
        std::int64_t best_area = 0;
        for (const FakeMonitor& m : monitors_) {
            const std::int64_t area = overlap(rect, m.rect);
            if (area > best_area) {
                best = &m;
                best_area = area;
            }
        }
        return best;
    }
    MonitorHandle window_monitor(const FakeWindow& w) const {
        const FakeMonitor* m = monitor_for(w.minimized ? before_minimized(w) : outer(w));
        return m == nullptr ? MonitorHandle::none : m->handle;
    }
    // The rectangle a minimised window had before it was minimised, where a restore puts it: a
    // change of state puts a window where that state puts it, so this follows from the state.
    DisplayRect before_minimized(const FakeWindow& w) const {
        FakeWindow shown = w;
        shown.minimized = false;
        shown.moved_in_state.reset();
        return outer(shown);
    }
    DisplayRect outer(const FakeWindow& w) const {
        if ((w.minimized || w.maximized) && w.moved_in_state) {
            return *w.moved_in_state;
        }
        if (w.minimized) {
            return DisplayRect{-32000, -32000, -32000 + 160, -32000 + 28};
        }
        if (w.maximized) {
            if (const FakeMonitor* m = monitor_for(w.normal)) {
                // A maximised overlapped window overhangs its monitor by 4 px.
                return DisplayRect{m->rect.left - 4, m->rect.top - 4, m->rect.right + 4,
                                   m->rect.bottom + 4};
            }
        }
        if (is_snapped(w)) {
            return *w.arranged;
        }
        return w.normal;
    }
    // Arranged, maximised and minimised exclude each other.
    static bool is_snapped(const FakeWindow& w) {
        return w.arranged.has_value() && !w.minimized && !w.maximized;
    }
    void move(FakeWindow& w, DisplayRect target) {
        const FakeMonitor* from = monitor_for(outer(w));
        const FakeMonitor* to = monitor_for(target);
        target.left += w.move_drift;
        target.right += w.move_drift;
        // A minimised window's icon moves; the window stays where a restore puts it, at its scale.
        if (w.follows_scale && !w.minimized && from != nullptr && to != nullptr &&
            from->scale != to->scale) {
            const double ratio = to->scale / from->scale;
            target.right = target.left + static_cast<std::int32_t>(
                                             std::lround((target.right - target.left) * ratio));
            target.bottom = target.top + static_cast<std::int32_t>(
                                             std::lround((target.bottom - target.top) * ratio));
        }
        // The window keeps its state: a maximised or minimised one stands at the new rectangle
        // until its state changes, a snapped one stays snapped there, and only a window in the
        // normal state takes the rectangle as its normal one.
        if (w.minimized || w.maximized) {
            w.moved_in_state = target;
        } else if (w.arranged) {
            w.arranged = target;
        } else {
            w.normal = target;
        }
    }
    // Every show command activates the window but SW_HIDE, SW_SHOWNOACTIVATE, SW_MINIMIZE,
    // SW_SHOWMINNOACTIVE and SW_SHOWNA.
    static void count_activation(FakeWindow& w, std::uint32_t command) {
        if (command != 0 && command != 4 && command != kSwMinimize &&
            command != kSwShowMinNoActive && command != 8) {
            ++w.activations;
        }
    }
    static void apply_show(FakeWindow& w, std::uint32_t command) {
        if (command == kSwShowMaximized && w.never_maximizes) {
            return;
        }
        if (command == kSwRestore || command == kSwShowNormal || command == kSwShowMaximized ||
            command == kSwShowMinimized || command == kSwMinimize ||
            command == kSwShowMinNoActive) {
            // A change of state puts the window where that state puts it.
            w.moved_in_state.reset();
        }
        switch (command) {
            case kSwRestore:
                // From minimised back to the state before (snapped included); otherwise a
                // maximised or snapped window returns to its normal rectangle.
                if (w.minimized) {
                    w.minimized = false;
                } else {
                    w.maximized = false;
                    w.arranged.reset();
                }
                break;
            case kSwShowNormal:
                w.minimized = false;
                w.maximized = false;
                w.arranged.reset();
                break;
            case kSwShowMaximized:
                w.minimized = false;
                w.maximized = true;
                w.arranged.reset();
                break;
            case kSwShowMinimized:
            case kSwMinimize:
            case kSwShowMinNoActive:
                w.minimized = true;
                break;
            default:
                break;
        }
    }
    void schedule(FakeWindow& w, bool async, std::function<void(FakeWindow&)> apply) {
        if (w.hung) {
            if (!async) {
                // The caller waits for a thread that does not answer.
                ++blocked_calls_;
                elapsed_ += kBlockedCallDuration;
            }
            return;
        }
        if (!async || w.async_delay_polls == 0) {
            apply(w);
        } else if (w.async_delay_polls > 0) {
            pending_.push_back(Pending{w.handle, polls_ + w.async_delay_polls, std::move(apply)});
        }
    }
    void apply_due() {
        std::vector<Pending> later;
        for (Pending& p : pending_) {
            FakeWindow* w = find(p.handle);
            if (w != nullptr && w->hung) {
                continue;  // never handled
            }
            if (p.due_poll > polls_) {
                later.push_back(std::move(p));
            } else if (w != nullptr) {
                p.apply(*w);
            }
        }
        pending_ = std::move(later);
    }

    std::mutex mutex_;
    std::vector<FakeMonitor> monitors_;
    std::vector<FakeWindow> windows_;
    std::vector<Pending> pending_;
    int window_counter_ = 0;
    int monitor_counter_ = 0;
    int blocked_calls_ = 0;
    WindowHandle shell_ = WindowHandle::none;
    bool arranged_call_missing_ = false;
    std::optional<std::uint32_t> enum_failure_;
    std::function<void()> enum_hook_;
    std::optional<std::pair<WindowCall, int>> throw_on_;
    std::chrono::nanoseconds elapsed_{0};
    std::chrono::milliseconds sleep_overrun_{0};
    int polls_ = 0;
    std::array<int, static_cast<std::size_t>(WindowCall::count)> calls_{};
    std::vector<std::string> warnings_;
};

}  // namespace zarn::fakes
