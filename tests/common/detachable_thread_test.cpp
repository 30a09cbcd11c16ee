#include "common/detachable_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace zarn {
namespace {

using namespace std::chrono_literals;

TEST(DetachableThread, JoinWaitsForTheBodyWhichGetsItsArguments) {
    std::string seen;
    DetachableThread thread(
        [&seen](std::unique_ptr<std::string> moved, const std::string& copied) {
            std::this_thread::sleep_for(20ms);
            seen = *moved + copied;
        },
        std::make_unique<std::string>("moved "), std::string("copied"));
    EXPECT_TRUE(thread.joinable());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(seen, "moved copied");

    DetachableThread moved_to;
    EXPECT_FALSE(moved_to.joinable());
    moved_to = DetachableThread([] {});
    EXPECT_TRUE(moved_to.joinable());
    moved_to.join();
}

// Detached while its body still runs, and after the body has returned: either way the thread
// ends by itself. What it watches is the body's own capture, which the thread lets go of only
// once it has passed its last wait and really ends, not anything the body releases itself.
TEST(DetachableThread, ADetachedThreadEndsByItself) {
    for (const bool body_returned_first : {false, true}) {
        SCOPED_TRACE(body_returned_first ? "body returned first" : "body still running");
        std::promise<void> go;
        std::promise<void> returned;
        std::future<void> body_returned = returned.get_future();
        auto held = std::make_shared<int>(1);
        std::weak_ptr<int> watch = held;
        DetachableThread thread(
            [kept = std::move(held)](std::shared_future<void> go_on, std::promise<void> done) {
                go_on.wait();
                done.set_value();
            },
            go.get_future().share(), std::move(returned));
        if (body_returned_first) {
            go.set_value();
            body_returned.wait();
            thread.detach();
        } else {
            thread.detach();
            go.set_value();
            body_returned.wait();
        }
        EXPECT_FALSE(thread.joinable());
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!watch.expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(watch.expired());
    }
}

}  // namespace
}  // namespace zarn
