// Preparing a mapping and finding the target display, against a configuration folder in memory
// and the fake session platform.

#include <gtest/gtest.h>

#include "mapping/prepare.hpp"
#include "mapping_fixture.hpp"

namespace zarn {
namespace {

using testing::ConfigFolder;
using testing::display_record;
using testing::kOtherId;
using testing::kTargetId;

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

TEST(PrepareMapping, WithoutSavedSizingRequestsTheDefaultModeForAnyId) {
    for (const bool file_exists : {false, true}) {
        ConfigFolder folder;
        if (file_exists) {
            AppConfig config;
            config.target_id = kOtherId;
            folder.save(config);
        }
        testing::SessionPlatform platform;
        auto prepared = prepare_mapping("no such display", folder.files, platform);
        ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
        EXPECT_EQ(*prepared, (PreparedMapping{"no such display", {3840, 2160, 240, 1}}));
        EXPECT_TRUE(platform.log().empty());
        EXPECT_TRUE(folder.files.log.empty()) << "prepare writes nothing";
    }
}

TEST(PrepareMapping, SizedModesAndRefreshRates) {
    const auto plan = calculate_sizing_plan(*testing::sized_config(std::nullopt).sizing);
    ASSERT_TRUE(plan.has_value());
    const std::uint32_t width = plan->virtual_width;
    const std::uint32_t height = plan->virtual_height;

    struct Case {
        const char* name;
        std::optional<std::uint32_t> preferred;
        std::uint32_t target_numerator;
        std::uint32_t target_denominator;
        std::optional<VirtualMode> mode;  // nothing: fails with `stage` and `message`
        MappingStage stage;
        const char* message;
        bool enumerates;
    };
    const Case cases[] = {
        {"preferred 144 Hz", 144000, 60000, 1001, VirtualMode{width, height, 144, 1},
         MappingStage::mode, "", false},
        {"preferred 999 mHz", 999, 60000, 1001, VirtualMode{width, height, 999, 1000},
         MappingStage::mode, "", false},
        {"target 59.94 Hz", std::nullopt, 60000, 1001, VirtualMode{width, height, 2997, 50},
         MappingStage::mode, "", true},
        {"target 60 Hz", std::nullopt, 60, 1, VirtualMode{width, height, 60, 1}, MappingStage::mode,
         "", true},
        {"zero denominator", std::nullopt, 60000, 0, std::nullopt, MappingStage::mode,
         "target display reported an invalid refresh rate", true},
        {"zero numerator", std::nullopt, 0, 1, std::nullopt, MappingStage::mode,
         "target display reported an invalid refresh rate", true},
        {"below 1 mHz", std::nullopt, 1, 2000, std::nullopt, MappingStage::mode,
         "target refresh rate is outside the supported range", true},
        {"beyond 32 bits", std::nullopt, 4294967295u, 1, std::nullopt, MappingStage::mode,
         "target refresh rate is outside the supported range", true},
        {"plan above 1000 Hz", 1001000, 60, 1, std::nullopt, MappingStage::mode,
         "virtual refresh must not exceed 1000 Hz", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigFolder folder;
        folder.save(testing::sized_config(c.preferred));
        testing::SessionPlatform platform;
        platform.displays.front().refresh_numerator = c.target_numerator;
        platform.displays.front().refresh_denominator = c.target_denominator;
        auto prepared = prepare_mapping(kTargetId, folder.files, platform);
        if (c.mode) {
            ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
            EXPECT_EQ(prepared->mode, *c.mode);
            EXPECT_EQ(prepared->target_id, kTargetId);
        } else {
            ASSERT_FALSE(prepared.has_value());
            EXPECT_EQ(prepared.error(), (MappingError{c.stage, c.message}));
        }
        EXPECT_EQ(platform.log(), c.enumerates ? std::vector<std::string>{"enumerate"}
                                               : std::vector<std::string>{});
    }
}

TEST(PrepareMapping, ConfigurationAndTargetFailures) {
    {
        SCOPED_TRACE("set-aside configuration, even with the caller's own id");
        ConfigFolder folder;
        folder.write("{ not json");
        testing::SessionPlatform platform;
        auto prepared = prepare_mapping(kTargetId, folder.files, platform);
        ASSERT_FALSE(prepared.has_value());
        EXPECT_EQ(prepared.error().stage, MappingStage::config);
        EXPECT_TRUE(prepared.error().message.ends_with(
            "; reset or repair the configuration before mapping"))
            << prepared.error().message;
        EXPECT_TRUE(platform.log().empty());
    }
    {
        SCOPED_TRACE("no LOCALAPPDATA");
        ConfigFolder folder;
        folder.files.environment.clear();
        testing::SessionPlatform platform;
        auto prepared = prepare_mapping(kTargetId, folder.files, platform);
        ASSERT_FALSE(prepared.has_value());
        EXPECT_EQ(prepared.error(),
                  (MappingError{MappingStage::config, "LOCALAPPDATA is not available"}));
    }
    {
        SCOPED_TRACE("enumeration fails");
        ConfigFolder folder;
        folder.save(testing::sized_config(std::nullopt));
        testing::SessionPlatform platform;
        platform.enumerations.push_back(std::unexpected(DisplayError{"QueryDisplayConfig failed"}));
        auto prepared = prepare_mapping(kTargetId, folder.files, platform);
        ASSERT_FALSE(prepared.has_value());
        EXPECT_EQ(prepared.error(),
                  (MappingError{MappingStage::target, "QueryDisplayConfig failed"}));
    }
    {
        SCOPED_TRACE("the id in other letter case is kept as given and still names the target");
        ConfigFolder folder;
        folder.save(testing::sized_config(std::nullopt));
        testing::SessionPlatform platform;
        const std::string typed = upper_ascii(kTargetId);
        auto prepared = prepare_mapping(typed, folder.files, platform);
        ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
        EXPECT_EQ(prepared->target_id, typed);
        EXPECT_EQ(prepared->mode.refresh_numerator, 60u);
    }
}

TEST(FindDisplayById, MatchesOneUsablePhysicalDisplay) {
    const DisplayRecord target = testing::target_display();
    const DisplayRecord other = testing::other_display();
    const DisplayRecord virtual_record = testing::virtual_display_record();
    DisplayRecord target_again = target;
    target_again.id = upper_ascii(target.id);
    target_again.device = "\\\\.\\DISPLAY7";
    DisplayRecord clone = other;  // shares the target's GDI name, in other letter case
    clone.device = "\\\\.\\display1";

    struct Case {
        const char* name;
        std::vector<DisplayRecord> records;
        std::string id;
        const char* message;  // null: found
    };
    const Case cases[] = {
        {"found in other letter case",
         {other, target, virtual_record},
         upper_ascii(kTargetId),
         nullptr},
        {"none",
         {other, virtual_record},
         kTargetId,
         "active display id not found: \\\\?\\DISPLAY#TGT5B7F#4&1#{e6f07b5f}"},
        {"empty list", {}, "x", "active display id not found: x"},
        {"ambiguous",
         {target, other, target_again},
         "\\\\?\\display#tgt5b7f#4&1#{E6F07B5F}",
         "display id is ambiguous: \\\\?\\display#tgt5b7f#4&1#{E6F07B5F}"},
        {"virtual",
         {target, virtual_record},
         testing::kVirtualId,
         "the physical output cannot be the ZARN virtual display"},
        {"cloned GDI name",
         {target, clone},
         kTargetId,
         "cloned outputs sharing one GDI display name are not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = find_display_by_id(c.records, c.id);
        if (c.message == nullptr) {
            ASSERT_TRUE(found.has_value()) << found.error().display();
            EXPECT_EQ(*found, target);  // the record as enumerated
        } else {
            ASSERT_FALSE(found.has_value());
            EXPECT_EQ(found.error(), (MappingError{MappingStage::target, c.message}));
        }
    }
}

TEST(MappingErrorText, StageWordColonMessage) {
    EXPECT_EQ((MappingError{MappingStage::mode, "virtual refresh must be non-zero"}).display(),
              "mode: virtual refresh must be non-zero");
    const std::pair<MappingStage, const char*> words[] = {
        {MappingStage::config, "config"},
        {MappingStage::geometry, "geometry"},
        {MappingStage::target, "target"},
        {MappingStage::mode, "mode"},
        {MappingStage::session_gate, "session-gate"},
        {MappingStage::device, "device"},
        {MappingStage::topology, "topology"},
        {MappingStage::windows, "windows"},
        {MappingStage::first_frame, "first-frame"},
        {MappingStage::renderer_stop, "renderer-stop"},
        {MappingStage::windows_restore, "windows-restore"},
        {MappingStage::remove, "remove"},
        {MappingStage::topology_restore, "topology-restore"},
        {MappingStage::stopped, "stopped"},
    };
    for (const auto& [stage, word] : words) {
        EXPECT_EQ(stage_word(stage), word);
    }
}

}  // namespace
}  // namespace zarn
