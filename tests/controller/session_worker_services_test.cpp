// The mapping worker's services over the real mapping session, on a fake session platform.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/config_file_system_fake.hpp"
#include "fakes/session_platform_fake.hpp"
#include "mapping/mapping_fixture.hpp"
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
    EXPECT_EQ(started.error().message.rfind("config: ", 0), 0u) << started.error().message;

    std::shared_ptr<WorkerServices> kept = services;  // a worker thread's copy
    services.reset();
    EXPECT_EQ(alive, 1);
    kept.reset();
    EXPECT_EQ(alive, 0);
}

// A started session gives where it found its target once the virtual display was active, which
// the virtual display's arrival may have moved.
TEST(SessionWorkerServices, StartedSessionGivesWhereItFoundTheTarget) {
    testing::ConfigFolder folder;  // no file: the driver's default mode
    testing::SessionPlatform platform;
    const DisplayRecord moved = testing::move_target_when_virtual_display_arrives(platform);
    auto services = new_session_worker_services(platform, folder.files);
    StopRequest no_stop;
    auto started = services->start_mapping(testing::kTargetId, nullptr, no_stop);
    ASSERT_TRUE(started.has_value()) << started.error().message;
    EXPECT_EQ((*started)->target_desktop(), std::optional(moved.rect));
    EXPECT_TRUE((*started)->stop().has_value());
}

// A start that the stop request ended gives what its unwind could not undo along.
TEST(SessionWorkerServices, StoppedStartGivesWhatItsUnwindCouldNotUndo) {
    testing::ConfigFolder folder;
    testing::SessionPlatform platform;
    platform.apply_error = DisplayError{"could not apply saved physical topology: status -1"};
    platform.device_creation_time = std::chrono::seconds(3);
    fakes::ClockStop stop(platform);
    stop.at = SessionPlatform::Clock::time_point{} + std::chrono::seconds(1);
    auto services = new_session_worker_services(platform, folder.files);
    auto started = services->start_mapping(testing::kTargetId, nullptr, stop);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().not_undone,
              std::vector<std::string>{"the saved display layout was not re-applied: could not "
                                       "apply saved physical topology: status -1"});
}

// A failed start gives what its unwind could not undo along with its error.
TEST(SessionWorkerServices, FailedStartGivesWhatItsUnwindCouldNotUndo) {
    testing::ConfigFolder folder;
    testing::SessionPlatform platform;
    platform.apply_error = DisplayError{"could not apply saved physical topology: status -1"};
    platform.gate_error = "another ZARN mapping session is already running";
    auto services = new_session_worker_services(platform, folder.files);
    StopRequest no_stop;
    auto started = services->start_mapping(testing::kTargetId, nullptr, no_stop);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().message,
              "session-gate: another ZARN mapping session is already running");
    EXPECT_EQ(started.error().not_undone,
              std::vector<std::string>{"the saved display layout was not re-applied: could not "
                                       "apply saved physical topology: status -1"});
}

}  // namespace
}  // namespace zarn
