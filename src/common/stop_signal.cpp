#include "common/stop_signal.hpp"

namespace zarn {

void StopRequest::request() {
    {
        const std::lock_guard lock(mutex_);
        flag_.store(true);
    }
    changed_.notify_all();
}

bool StopRequest::wait_for(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return flag_.load(); });
}

}  // namespace zarn
