// The mapping worker: commands and reports in channel order, what it publishes, and the
// generation filter. The loop runs on the test thread over a channel filled beforehand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/worker_services_fake.hpp"
#include "ui/mapping_worker.hpp"

namespace zarn {
namespace {

const StatusUpdate kStarting{"Creating virtual display…", "", "Starting", false, true};
const StatusUpdate kStarted{"Mapping is active", "", "Running", true, false};
const StatusUpdate kStopping{"Restoring windows and display topology…", "", "Stopping", true, true};
const StatusUpdate kStopped{"Choose a display to start", "", "Stopped", false, false};

StatusUpdate start_failed(std::string detail) {
    return {"Couldn’t start mapping", std::move(detail), "Stopped", false, false};
}

WorkerMessage start(std::string id) {
    return WorkerCommand{StartMapping{std::move(id)}};
}
WorkerMessage stop() {
    return WorkerCommand{StopMapping{}};
}
WorkerMessage refresh() {
    return WorkerCommand{RefreshDisplays{}};
}
WorkerMessage shutdown() {
    return WorkerCommand{ShutdownWorker{}};
}
WorkerMessage fps(std::uint32_t rate, std::uint64_t generation) {
    return SessionReport{FrameRate{rate}, generation};
}
WorkerMessage failure(std::string text, std::uint64_t generation) {
    return SessionReport{RendererFailed{std::move(text)}, generation};
}

class MappingWorkerTest : public ::testing::Test {
protected:
    // Runs the worker over the messages; gives what it published.
    std::vector<UiUpdate> run(std::vector<WorkerMessage> messages) {
        auto [sender, receiver] = Channel<WorkerMessage>::make();
        for (auto& message : messages) {
            EXPECT_TRUE(sender.send(std::move(message)).has_value());
        }
        std::vector<UiUpdate> published;
        const UiPublisher publish = [&](UiUpdate update) {
            published.push_back(std::move(update));
        };
        WorkerSender own = receiver.sender();
        mapping_worker(std::move(receiver), std::move(own), services, publish, stop_request);
        return published;
    }

    fakes::WorkerServicesFake services;
    StopRequest stop_request;
};

TEST_F(MappingWorkerTest, StartTwiceIsIgnoredWhileMappingAndRetriedAfterAFailure) {
    services.starts = {{"device: no driver", ""}, {"", ""}};
    const auto published = run({start("A"), start("B"), start("C"), shutdown()});
    EXPECT_EQ(published, (std::vector<UiUpdate>{kStarting, start_failed("device: no driver"),
                                                kStarting, kStarted, kStopping, kStopped}));
    EXPECT_EQ(services.log,
              (std::vector<std::string>{"start A", "start B", "stop B", "release B"}));
}

TEST_F(MappingWorkerTest, FrameRatesOfTheCurrentSessionOnlyAndCapped) {
    services.starts = {{"", ""}, {"", ""}};
    const auto published =
        run({start("A"), fps(5000, 1), fps(0, 1), stop(), fps(60, 1), failure("late", 1),
             start("B"), fps(30, 1), failure("old session", 1), fps(59, 2), shutdown()});
    EXPECT_EQ(published, (std::vector<UiUpdate>{kStarting, kStarted, FpsUpdate{999}, FpsUpdate{0},
                                                kStopping, kStopped, kStarting, kStarted,
                                                FpsUpdate{59}, kStopping, kStopped}));
}

TEST_F(MappingWorkerTest, RendererFailureStopsTheSessionWithoutAStoppingStatus) {
    services.starts = {{"", ""}, {"", "windows: 2 windows could not be returned"}};
    const auto published = run({start("A"), failure("The mirror window was closed", 1), fps(60, 1),
                                start("B"), failure("Device lost", 2), shutdown()});
    EXPECT_EQ(published,
              (std::vector<UiUpdate>{
                  kStarting, kStarted,
                  StatusUpdate{"Mapping stopped unexpectedly", "The mirror window was closed",
                               "Stopped", false, false},
                  kStarting, kStarted,
                  StatusUpdate{"Mapping stopped unexpectedly",
                               "Device lost; cleanup also failed: windows: 2 windows could not "
                               "be returned",
                               "Stopped", false, false}}));
    EXPECT_EQ(services.log, (std::vector<std::string>{"start A", "stop A", "release A", "start B",
                                                      "stop B", "release B"}));
}

TEST_F(MappingWorkerTest, StopWhileIdlePublishesNothingAndAFailedStopSaysSo) {
    services.starts = {{"", "topology: refused"}};
    const auto published = run({stop(), start("A"), stop(), stop(), shutdown()});
    EXPECT_EQ(published,
              (std::vector<UiUpdate>{kStarting, kStarted, kStopping,
                                     StatusUpdate{"Cleanup completed with errors",
                                                  "topology: refused", "Stopped", false, false}}));
}

TEST_F(MappingWorkerTest, RefreshListsPhysicalDisplaysInOrderOrReportsDiscoveryFailure) {
    DisplayRecord primary;
    primary.id = "\\\\?\\DISPLAY#A";
    primary.name = "Left";
    primary.is_primary = true;
    primary.rect = {0, 0, 1920, 1080};
    DisplayRecord virtual_display = primary;
    virtual_display.id = "\\\\?\\DISPLAY#V";
    virtual_display.is_virtual = true;
    DisplayRecord second = primary;
    second.id = "\\\\?\\DISPLAY#B";
    second.is_primary = false;
    services.displays = std::vector<DisplayRecord>{primary, virtual_display, second};
    services.starts = {{"", ""}};

    // A refresh queued behind a start is handled after it.
    auto published = run({start("A"), refresh(), shutdown()});
    ASSERT_EQ(published.size(), 5u);
    ASSERT_TRUE(std::holds_alternative<DisplaysUpdate>(published[2]));
    const auto& rows = std::get<DisplaysUpdate>(published[2]).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, primary.id);
    EXPECT_EQ(rows[1].id, second.id);

    services.displays = std::unexpected(std::string("QueryDisplayConfig failed"));
    published = run({refresh(), shutdown()});
    EXPECT_EQ(published, (std::vector<UiUpdate>{StatusUpdate{"Display discovery failed",
                                                             "QueryDisplayConfig failed", "Stopped",
                                                             false, false}}));
}

TEST_F(MappingWorkerTest, AStopDuringTheStartEndsItAsAStopAndNothingStartsAfter) {
    services.starts = {{"", "", true}, {"", ""}};
    services.on_waiting_start = [this] { stop_request.request(); };
    const auto published = run({start("A"), start("B"), shutdown()});
    EXPECT_EQ(published, (std::vector<UiUpdate>{kStarting, kStopped}));
    EXPECT_EQ(services.log, (std::vector<std::string>{"start A", "start stopped A"}));
}

// What the stopped start's unwind could not undo is shown as a stop whose clean-up failed, not
// as the idle status.
TEST_F(MappingWorkerTest, AStopDuringTheStartThatLeftThingsBehindSaysWhat) {
    services.starts = {
        {"",
         "",
         true,
         {"windows were not moved back from the virtual display: SetWindowPos failed",
          "the saved display layout was not re-applied: status -1"}}};
    services.on_waiting_start = [this] { stop_request.request(); };
    const auto published = run({start("A"), shutdown()});
    EXPECT_EQ(published,
              (std::vector<UiUpdate>{
                  kStarting,
                  StatusUpdate{"Cleanup completed with errors",
                               "windows were not moved back from the virtual display: SetWindowPos "
                               "failed; the saved display layout was not re-applied: "
                               "status -1",
                               "Stopped", false, false}}));
}

// A failed start whose unwind left things behind names them after its error.
TEST_F(MappingWorkerTest, AFailedStartThatLeftThingsBehindSaysWhatAfterItsError) {
    services.starts = {
        {"first-frame: no frame within 10 seconds",
         "",
         false,
         {"windows were not moved back from the virtual display: SetWindowPos failed",
          "the saved display layout was not re-applied: status -1"}}};
    const auto published = run({start("A"), shutdown()});
    EXPECT_EQ(published,
              (std::vector<UiUpdate>{
                  kStarting,
                  start_failed("first-frame: no frame within 10 seconds; windows were not moved "
                               "back from the virtual display: SetWindowPos failed; the saved "
                               "display layout was not re-applied: status -1")}));
}

// The started status carries where the session found its target, which the window compares
// with where it lies itself.
TEST_F(MappingWorkerTest, StartedStatusCarriesTheTargetAsTheSessionFoundIt) {
    DisplayRecord target;
    target.id = "A";
    target.rect = {-2560, 0, 0, 1440};
    services.displays = std::vector<DisplayRecord>{target};
    services.starts = {{"", ""}};
    StatusUpdate started = kStarted;
    started.target_desktop = target.rect;
    EXPECT_EQ(run({start("A"), shutdown()}),
              (std::vector<UiUpdate>{kStarting, started, kStopping, kStopped}));
}

TEST_F(MappingWorkerTest, EndOfEverySenderReleasesARunningSessionWithoutPublishing) {
    services.starts = {{"", ""}};
    auto [sender, receiver] = Channel<WorkerMessage>::make();
    (void)sender.send(start("A"));
    { auto gone = std::move(sender); }
    std::vector<UiUpdate> published;
    const UiPublisher publish = [&](UiUpdate update) { published.push_back(std::move(update)); };
    // The worker gets no sending end of its own here, so the channel ends once the queue is
    // drained.
    mapping_worker(std::move(receiver), Channel<WorkerMessage>::make().sender, services, publish,
                   stop_request);
    EXPECT_EQ(published, (std::vector<UiUpdate>{kStarting, kStarted}));
    EXPECT_EQ(services.log, (std::vector<std::string>{"start A", "release A"}));
}

TEST(SessionStatusCallback, SendsReportsWithItsGenerationUntilTheWorkerIsGone) {
    auto [sender, receiver] = Channel<WorkerMessage>::make();
    auto callback = make_session_status_callback(sender, 7);
    report_status(callback, FrameRate{42});
    auto message = receiver.receive();
    ASSERT_TRUE(message.has_value());
    const auto& report = std::get<SessionReport>(*message);
    EXPECT_EQ(report.generation, 7u);
    EXPECT_EQ(std::get<FrameRate>(report.status).frames_per_second, 42u);
    { auto gone = std::move(receiver); }
    // The worker has ended: the report is dropped without harm.
    report_status(callback, RendererFailed{"late"});
}

}  // namespace
}  // namespace zarn
