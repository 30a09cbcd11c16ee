// Lines written by a thread of their own: the sender never waits on a blocked stream, lines come
// out whole and in order, and lines dropped on a full queue leave their count where they were.

#include "common/line_writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/gated_lines.hpp"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Sinks onto one gated stream, each line with the sink's prefix.
class GatedStream : public testing::GatedLines {
public:
    using GatedLines::GatedLines;
    std::shared_ptr<const LineSink> sink(std::string prefix = {}) {
        return std::make_shared<const LineSink>(
            [this, prefix](std::string_view line) { write(prefix + std::string(line)); });
    }
};

std::string dropped_text(std::uint64_t count) {
    return "dropped " + std::to_string(count);
}

TEST(LineWriter, WritesInOrderToEachSinkAndDropsAfterFinish) {
    GatedStream stream(true);
    LineWriterThread writer(4, dropped_text);
    const LineSender sender = writer.sender();
    const auto out = stream.sink("out:");
    const auto err = stream.sink("err:");
    EXPECT_TRUE(sender.send(out, "1"));
    EXPECT_TRUE(sender.send(err, "2"));
    EXPECT_TRUE(sender.send(out, "3"));
    writer.finish();
    EXPECT_THAT(stream.lines(), ElementsAre("out:1", "err:2", "out:3"));

    // A sender that outlived the writer's thread drops everything.
    EXPECT_FALSE(sender.send(out, "4", WhenQueueFull::keep));
    EXPECT_TRUE(writer.wait_until_written(0ms));
    EXPECT_EQ(stream.lines().size(), 3u);
}

TEST(LineWriter, BlockedStreamNeverHoldsTheSenderAndDroppedLinesAreCounted) {
    GatedStream stream(false);
    LineWriterThread writer(3, dropped_text);
    const LineSender sender = writer.sender();
    const auto sink = stream.sink();
    ASSERT_TRUE(sender.send(sink, "a"));
    ASSERT_TRUE(stream.wait_until_entered(1));  // the writer now sits in a blocked write

    // Three wait behind it; the next five are dropped, a kept line is queued all the same.
    EXPECT_TRUE(sender.send(sink, "b"));
    EXPECT_TRUE(sender.send(sink, "c"));
    EXPECT_TRUE(sender.send(sink, "d"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(sender.send(sink, "lost"));
    }
    EXPECT_TRUE(sender.send(sink, "kept", WhenQueueFull::keep));
    EXPECT_FALSE(sender.send(sink, "lost"));  // a second run
    EXPECT_FALSE(writer.wait_until_written(20ms));

    stream.set_open(true);
    ASSERT_TRUE(writer.wait_until_written(10s));
    EXPECT_TRUE(sender.send(sink, "e"));
    writer.finish();
    EXPECT_THAT(stream.lines(),
                ElementsAre("a", "b", "c", "d", "dropped 5", "kept", "dropped 1", "e"));
}

TEST(LineWriter, WithoutNoticeDropsLeaveNoTraceAndAFailingSinkLosesOnlyItsLine) {
    GatedStream stream(false);
    LineWriterThread writer(1);
    const LineSender sender = writer.sender();
    const auto sink = stream.sink();
    const auto failing =
        std::make_shared<const LineSink>([](std::string_view) { throw std::runtime_error("x"); });
    ASSERT_TRUE(sender.send(sink, "a"));
    ASSERT_TRUE(stream.wait_until_entered(1));
    EXPECT_TRUE(sender.send(failing, "b"));
    EXPECT_FALSE(sender.send(sink, "c"));
    EXPECT_TRUE(sender.send(sink, "d", WhenQueueFull::keep));
    EXPECT_TRUE(sender.send(nullptr, "no sink", WhenQueueFull::keep));
    stream.set_open(true);
    writer.finish();
    EXPECT_THAT(stream.lines(), ElementsAre("a", "d"));
}

}  // namespace
}  // namespace zarn
