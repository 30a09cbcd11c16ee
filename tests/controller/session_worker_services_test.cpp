// The mapping worker's services over the real mapping session, on a fake session platform.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/config_file_system_fake.hpp"
#include "fakes/session_platform_fake.hpp"
#include "ui/session_worker_services.hpp"

namespace zarn {
namespace {

class CountedPlatform final : public fakes::FakeSessionPlatform {
public:
    explicit CountedPlatform(int& alive) : alive_(alive) { ++alive_; }
    ~CountedPlatform() override { --alive_; }
    CountedPlatform(const CountedPlatform&) = delete;
    CountedPlatform& operator=(const CountedPlatform&) = delete;

private:
    int& alive_;
};

TEST(SessionWorkerServices, OwnedPlatformServesAndGoesWithTheLastHolder) {
    int alive = 0;
    fakes::FakeConfigFileSystem files;
    auto platform = std::make_unique<CountedPlatform>(alive);
    DisplayRecord display;
    display.id = "\\\\?\\DISPLAY#A";
    platform->displays = {display};
    std::shared_ptr<WorkerServices> services =
        new_session_worker_services(std::move(platform), files);
    auto listed = services->enumerate_displays();
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().id, "\\\\?\\DISPLAY#A");
    // Without a configuration file the start fails in its preparation, as "stage: message".
    StopRequest no_stop;
    auto started = services->start_mapping("\\\\?\\DISPLAY#A", nullptr, no_stop);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().rfind("config: ", 0), 0u) << started.error();

    std::shared_ptr<WorkerServices> kept = services;  // a worker thread's copy
    services.reset();
    EXPECT_EQ(alive, 1);
    kept.reset();
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace zarn
