#pragma once
// The windows of other applications moved from the target display onto the virtual display for
// the length of a mapping session: the start with its rollback, the window scanner thread
// (`zarn-window-scanner`), the return of the windows, their final restore after the topology is
// back, and the drop of a migration that was never returned.
//
// The session calls, in this order:
//   start_window_migration(services, target, virtual)   once the virtual display is active
//   return_windows(migration)                            after the renderer stopped
//   finish_window_restore(migration, target or none)     after the topology was re-applied
// Dropping a `WindowMigration` that is still active returns the windows first and writes
// "warning: incomplete window restore: …" through the services' warning writer when that fails.

#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/detachable_thread.hpp"
#include "common/stop_signal.hpp"
#include "display/display_record.hpp"
#include "window_migration/window_moves.hpp"
#include "window_migration/window_system.hpp"

namespace zarn {

inline constexpr std::size_t kScannerErrorLimit = 16;
inline constexpr const char* kWindowScannerThreadName = "zarn-window-scanner";

// Appends `text` when the list holds fewer than 16 texts and none equal to it.
void record_distinct_error(std::vector<std::string>& errors, std::string text);

// The list of moved windows behind the window migration state lock. A holder that ends by an
// exception while holding the lock marks it poisoned; later holders are told so.
class WindowList {
public:
    class Guard {
    public:
        explicit Guard(WindowList& list);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        // True when an earlier holder ended abnormally.
        [[nodiscard]] bool poisoned() const noexcept { return was_poisoned_; }
        std::vector<MigratedWindow>& windows() noexcept { return list_.windows_; }

    private:
        WindowList& list_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
        bool was_poisoned_;
    };

    WindowList() = default;
    explicit WindowList(std::vector<MigratedWindow> windows) : windows_(std::move(windows)) {}

    [[nodiscard]] Guard lock() { return Guard(*this); }
    // A copy of the records, taken under the lock.
    [[nodiscard]] std::vector<MigratedWindow> snapshot();

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    std::vector<MigratedWindow> windows_;
};

inline constexpr const char* kPoisonedLockText = "window migration state lock was poisoned";
inline constexpr const char* kScannerPanickedText = "window scanner thread panicked";

// What the scanner thread works on.
struct WindowScannerContext {
    std::shared_ptr<StopRequest> stop_flag;
    std::shared_ptr<WindowList> window_list;
    DisplayRect target_rect;
    DisplayRect virtual_rect;
};

enum class ScannerPass { go_on, end };

// One pass of the scanner (steps 4 to 9): locate both monitors, enumerate, move new and returned
// windows. Errors go to the distinct list; `end` when the list's lock was poisoned.
ScannerPass window_scanner_pass(const WindowMigrationServices& services,
                                const WindowScannerContext& context,
                                std::vector<std::string>& errors);

// The thread body: pause, pass, until the stop flag is set. Never throws: an exception ends it as
// a panicked scanner (and poisons the list when it escaped while the lock was held).
struct ScannerOutcome {
    std::vector<std::string> errors;
    bool panicked = false;
};
ScannerOutcome window_scanner_main(const WindowMigrationServices& services,
                                   const WindowScannerContext& context) noexcept;

// The running scanner thread; joining it yields its error texts.
class WindowScannerHandle {
public:
    WindowScannerHandle(DetachableThread thread, std::shared_ptr<ScannerOutcome> outcome)
        : thread_(std::move(thread)), outcome_(std::move(outcome)) {}
    WindowScannerHandle(WindowScannerHandle&&) noexcept = default;
    WindowScannerHandle& operator=(WindowScannerHandle&&) noexcept;
    WindowScannerHandle(const WindowScannerHandle&) = delete;
    WindowScannerHandle& operator=(const WindowScannerHandle&) = delete;
    // A thread still held is detached; it ends by itself once its stop flag is set.
    ~WindowScannerHandle();

    // Joins without a time-out; the thread's texts, or the panicked text alone.
    std::vector<std::string> join();

private:
    DetachableThread thread_;
    std::shared_ptr<ScannerOutcome> outcome_;
};

// Starts the scanner thread over the context; fails with the system's text.
[[nodiscard]] std::expected<WindowScannerHandle, std::string> start_window_scanner(
    const WindowMigrationServices& services, WindowScannerContext context);

class WindowMigration {
public:
    WindowMigrationServices services;
    std::shared_ptr<WindowList> window_list = std::make_shared<WindowList>();
    std::shared_ptr<StopRequest> stop_flag = std::make_shared<StopRequest>();
    std::optional<WindowScannerHandle> scanner;
    MonitorHandle target_monitor = MonitorHandle::none;
    DisplayRect target_rect;
    bool active = false;

    WindowMigration() = default;
    WindowMigration(WindowMigration&& other) noexcept;
    WindowMigration& operator=(WindowMigration&& other) noexcept;
    WindowMigration(const WindowMigration&) = delete;
    WindowMigration& operator=(const WindowMigration&) = delete;
    // The drop: returns the windows while still active, warning when that fails; a scanner still
    // held is told to stop and detached.
    ~WindowMigration();
};

// Moves every candidate of the target display onto the virtual display and starts the scanner;
// on failure the windows moved so far are returned and no migration is left behind. A stop
// request, looked at before each candidate and in every wait of the moves, fails it the same
// way; the return of the windows moved so far then waits as usual. When that return fails too,
// its error is part of the text and, given `return_error`, also stored there: those windows are
// still on the virtual display.
[[nodiscard]] std::expected<WindowMigration, std::string> start_window_migration(
    WindowMigrationServices services, const DisplayRecord& target_display,
    const DisplayRecord& virtual_display, StopSignal* stop = nullptr,
    std::optional<std::string>* return_error = nullptr);

// Sets the stop flag and joins a held scanner; its texts (possibly none).
std::vector<std::string> stop_window_scanner(WindowMigration& migration);

// Moves the moved windows back onto the target display, last recorded first; clears `active`.
std::expected<void, std::string> return_windows(WindowMigration& migration);

// Re-applies every recorded window's placement on the restored target display (none: not found).
// A window snapped when found and still neither minimised nor maximised keeps its snap: it is only
// moved back to its outer rectangle when it is not there.
std::expected<void, std::string> finish_window_restore(
    WindowMigration& migration, const std::optional<DisplayRecord>& restored_target);

}  // namespace zarn
