// The status lines of `map`: queued by the callback, written whole by the writer thread, never
// waiting on a blocked stream.

#include <gtest/gtest.h>

#include "fakes/console_fakes.hpp"
#include "main/status_lines.hpp"
#include "support/gated_lines.hpp"

namespace zarn {
namespace {

// A stream whose writes wait until the test opens it, as a console with a text selection does.
class BlockedOutput final : public OutputStream {
public:
    std::expected<void, IoError> write_line(std::string_view text) override {
        gate_.write(text);
        return {};
    }
    void wait_until_entered() { ASSERT_TRUE(gate_.wait_until_entered(1)); }
    void open() { gate_.set_open(true); }
    std::vector<std::string> lines() { return gate_.lines(); }

private:
    testing::GatedLines gate_{false};
};

TEST(StatusLines, LineForms) {
    EXPECT_EQ(status_line(FrameRate{0}), "fps=0");
    EXPECT_EQ(status_line(FrameRate{4294967295u}), "fps=4294967295");
    EXPECT_EQ(status_line(RendererFailed{"renderer thread panicked"}),
              "renderer_error=renderer thread panicked");
}

TEST(StatusLines, CallbackNeverWaitsOnABlockedStreamAndKeepsTheFailure) {
    BlockedOutput out;
    fakes::CapturedOutput err;
    StatusLineWriter writer(out, err);
    const StatusCallback callback = writer.callback();
    (*callback)(FrameRate{1});
    out.wait_until_entered();  // the writer now sits in a blocked write
    for (std::uint32_t i = 2; i <= 1000; ++i) {
        (*callback)(FrameRate{i});  // returns although nothing can be written
    }
    (*callback)(RendererFailed{"capture lost"});
    out.open();
    writer.finish();

    const auto lines = out.lines();
    ASSERT_EQ(lines.size(), 1 + kMaxQueuedStatusLines);
    EXPECT_EQ(lines.front(), "fps=1");
    EXPECT_EQ(lines.back(), "fps=" + std::to_string(1 + kMaxQueuedStatusLines)) << "in order";
    EXPECT_EQ(err.text(), "renderer_error=capture lost\n");

    // After finish a report is dropped, also from a callback that outlived the writer.
    (*callback)(FrameRate{7});
    EXPECT_EQ(out.lines().size(), 1 + kMaxQueuedStatusLines);
}

}  // namespace
}  // namespace zarn
