#pragma once
// A stream for tests of writers that must never wait on it: it collects the lines written to it,
// and while it is closed every write waits until the test opens it, as a console with a text
// selection does. A closed stream may open itself after a time, so that a thread wrongly held by
// it comes free and its test fails instead of hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::testing {

class GatedLines {
public:
    using Clock = std::chrono::steady_clock;

    explicit GatedLines(bool open) : open_(open) {}

    void write(std::string_view line) {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        if (give_up_) {
            changed_.wait_until(lock, *give_up_, [&] { return open_; });
        } else {
            changed_.wait(lock, [&] { return open_; });
        }
        lines_.emplace_back(line);
    }
    // Closes the stream until set_open(true), or at the most for `give_up`.
    void close_for(std::chrono::milliseconds give_up) {
        const std::lock_guard lock(mutex_);
        open_ = false;
        give_up_ = Clock::now() + give_up;
    }
    void set_open(bool open) {
        const std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    // Waits until `count` writes have begun, at most `limit`.
    bool wait_until_entered(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return entered_ >= count; });
    }
    std::vector<std::string> lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_;
    std::optional<Clock::time_point> give_up_;
    int entered_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace zarn::testing
