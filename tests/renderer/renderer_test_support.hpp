#pragma once
// Helpers of the renderer tests: a gate threads wait on, and a recorder of status reports.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "renderer/renderer_status.hpp"

namespace zarn::testing {

// Opened once; every wait then returns true.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return open_; });
    }
    bool is_open() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class StatusRecorder {
public:
    StatusCallback callback() {
        return make_status_callback([this](const RendererStatus& status) {
            std::lock_guard lock(mutex_);
            statuses_.push_back(status);
            changed_.notify_all();
        });
    }
    std::vector<RendererStatus> statuses() {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    bool wait_for_count(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return statuses_.size() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RendererStatus> statuses_;
};

}  // namespace zarn::testing
