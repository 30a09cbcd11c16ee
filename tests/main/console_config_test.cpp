// The config subcommands and map's configuration reading against real files, in a fresh
// folder that LOCALAPPDATA names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_json.hpp"
#include "config_folder.hpp"
#include "fakes/console_fakes.hpp"
#include "main/console.hpp"

namespace zarn {
namespace {

using fakes::ConsoleRun;

// An id in the system's device-path form. The tests retype it in other letter cases to show that
// matching ignores case while saving keeps the text as typed.
constexpr const char* kMainId =
    "\\\\?\\DISPLAY#GSM5B09#5&1a2b3c&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

// Only the id and the virtual flag are set; every other field keeps its default.
DisplayRecord record(std::string id, bool is_virtual) {
    DisplayRecord r;
    r.id = std::move(id);
    r.is_virtual = is_virtual;
    return r;
}

using testing_support::read_bytes;

// Parent folders are created first because the config folder does not exist in a fresh
// LOCALAPPDATA. The bytes are written unchanged so that malformed content can be planted.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class ConsoleConfigTest : public ::testing::Test {
protected:
    // Enumeration returns the displays member as it is at call time, so a test can add records
    // before running a command. Mapping only records the request and reports success, so no
    // display is ever touched.
    ConsoleConfigTest() {
        services.enumerate_displays = [this] {
            return std::expected<std::vector<DisplayRecord>, DisplayError>(displays);
        };
        services.run_mapping = [this](const MapRequest& request, OutputStream&,
                                      OutputStream&) -> std::expected<void, CommandError> {
            mapped.push_back(request);
            return {};
        };
    }

    ConsoleRun run(std::initializer_list<std::string_view> arguments) {
        return fakes::run_console(services, arguments);
    }

    [[nodiscard]] std::filesystem::path file() const { return folder.config_file(); }
    [[nodiscard]] std::string path_text() const { return path_to_utf8(file()); }

    // Besides reading the saved configuration, this fails the test if loading set the file aside
    // with a warning.
    AppConfig saved() const {
        auto loaded = load_config(file());
        EXPECT_TRUE(loaded.has_value());
        EXPECT_FALSE(loaded->warning.has_value());
        return loaded->config;
    }

    // Restores LOCALAPPDATA when the fixture is destroyed, so every test starts against an empty
    // folder.
    testing::LocalAppDataFolder folder;
    ConsoleServices services;
    // One physical display and one virtual display. A retyped form of the virtual id is refused in
    // SetTargetRefusals.
    std::vector<DisplayRecord> displays{record(kMainId, false),
                                        record("\\\\?\\DISPLAY#ZRN0001#1&virtual", true)};
    std::vector<MapRequest> mapped;
};

TEST_F(ConsoleConfigTest, PathPrintsTheFileWithoutCreatingIt) {
    const ConsoleRun result = run({"config", "path"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, path_text() + "\n");
    EXPECT_EQ(result.err, "");
    // Printing the path must not create even the ZARN folder.
    EXPECT_FALSE(std::filesystem::exists(file().parent_path()));
}

TEST_F(ConsoleConfigTest, ShowWithoutFilePrintsTheDefaults) {
    const ConsoleRun result = run({"config", "show"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out,
              "{\n"
              "  \"version\": 1,\n"
              "  \"target_id\": null,\n"
              "  \"reference_source\": null,\n"
              "  \"sizing\": null\n"
              "}\n");
    EXPECT_EQ(result.err, "");
    // Showing the defaults writes nothing to disk.
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ConsoleConfigTest, SetTargetSavesTheIdAsTypedAndShowPrintsIt) {
    std::string typed = kMainId;
    // Uppercases each lowercase ASCII letter. The saved id must still equal this typed form, not
    // the enumerated spelling.
    for (char& c : typed) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    ConsoleRun result = fakes::run_console(services, {"config", "set-target", typed});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "saved=" + path_text() + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(saved().target_id, typed);

    AppConfig expected;
    expected.target_id = typed;
    result = run({"config", "show"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, config_to_pretty_json(expected) + "\n");
    // show prints exactly the bytes stored in the file, including the trailing newline.
    EXPECT_EQ(read_bytes(file()), config_to_pretty_json(expected) + "\n");
}

TEST_F(ConsoleConfigTest, SetTargetKeepsTheRestOfTheConfiguration) {
    // Only reference_source is present; set-target must load it and write it back with the new
    // target.
    write_bytes(file(), "{\"version\": 1, \"reference_source\": {\"display\": \"ref\"}}");
    ASSERT_EQ(run({"config", "set-target", kMainId}).exit_code, 0);
    const AppConfig config = saved();
    EXPECT_EQ(config.target_id, kMainId);
    EXPECT_EQ(config.reference_source, ReferenceSource::display("ref"));
}

TEST_F(ConsoleConfigTest, SetTargetRefusals) {
    struct Case {
        std::string id;
        std::string err;
    };
    // These two ids differ only in case, so a case-insensitive lookup of a third spelling matches
    // both.
    displays.push_back(record("\\\\?\\DISPLAY#TWIN#1", false));
    displays.push_back(record("\\\\?\\display#twin#1", false));
    // The quoted ids appear in debug form with each backslash doubled. The virtual display is
    // refused even when typed in another case.
    const std::vector<Case> cases{
        {"\\\\?\\DISPLAY#NONE#9",
         "Error: \"active physical display id not found: \\\\\\\\?\\\\DISPLAY#NONE#9\"\n"},
        {"", "Error: \"active physical display id not found: \"\n"},
        {"\\\\?\\Display#Twin#1",
         "Error: \"display id is ambiguous: \\\\\\\\?\\\\Display#Twin#1\"\n"},
        {"\\\\?\\display#zrn0001#1&VIRTUAL",
         "Error: \"the saved target cannot be the ZARN virtual display\"\n"},
    };
    for (const Case& c : cases) {
        const ConsoleRun result = fakes::run_console(services, {"config", "set-target", c.id});
        EXPECT_EQ(result.exit_code, 1) << c.id;
        EXPECT_EQ(result.out, "") << c.id;
        EXPECT_EQ(result.err, c.err) << c.id;
    }
    // No refusal may create the file.
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ConsoleConfigTest, SetTargetEnumerationFailureSavesNothing) {
    services.enumerate_displays = []() -> std::expected<std::vector<DisplayRecord>, DisplayError> {
        return std::unexpected(
            DisplayError{"GetDisplayConfigBufferSizes failed with Win32 error 5"});
    };
    const ConsoleRun result = run({"config", "set-target", kMainId});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err,
              "Error: DisplayError(\"GetDisplayConfigBufferSizes failed with Win32 error 5\")\n");
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// Configurations that loading sets aside: invalid JSON, an unsupported version.
class SetAsideConfig : public ConsoleConfigTest,
                       public ::testing::WithParamInterface<std::string> {};

// Each parameter is first shown to load as a value carrying a warning rather than an error. The
// test then checks that edits are refused while reads continue with defaults.
TEST_P(SetAsideConfig, ChangesAreRefusedAndTheFileStaysUnchanged) {
    const std::string bytes = GetParam();
    write_bytes(file(), bytes);
    auto loaded = load_config(file());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_TRUE(loaded->warning.has_value());
    // This suffix is appended to the load warning to form the refusal message for both set-target
    // and clear-target.
    const std::string refusal = "; run `zarn config reset` before replacing a bad config";

    for (const auto& arguments :
         {std::initializer_list<std::string_view>{"config", "set-target", kMainId},
          {"config", "clear-target"}}) {
        const ConsoleRun result = run(arguments);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        // The warning is the error's message, not a warning line.
        EXPECT_EQ(result.err,
                  "Error: " + debug_form(MessageError{*loaded->warning + refusal}) + "\n");
        EXPECT_EQ(read_bytes(file()), bytes);
    }

    ConsoleRun result = run({"config", "show"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, config_to_pretty_json(AppConfig{}) + "\n");
    EXPECT_EQ(result.err, "warning: " + *loaded->warning + "\n");
    EXPECT_EQ(read_bytes(file()), bytes);

    // map without --target: the warning, then the defaults hold no target.
    result = run({"map", "--hold-ms", "0"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "warning: " + *loaded->warning +
                              "\nError: \"no --target was provided and no target_id is saved in "
                              "config\"\n");
    EXPECT_TRUE(mapped.empty());
    EXPECT_EQ(read_bytes(file()), bytes);

    // reset removes it; then changes go through.
    result = run({"config", "reset"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "reset=" + path_text() + "\n");
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(run({"config", "set-target", kMainId}).exit_code, 0);
}

// An unknown field, an unsupported version, text that is not JSON and an empty file are all set
// aside, as the test's opening assertions confirm.
INSTANTIATE_TEST_SUITE_P(Files, SetAsideConfig,
                         ::testing::Values(std::string("{\"version\": 1, \"extra\": 0}"),
                                           std::string("{\"version\": 2}\n"),
                                           std::string("not json at all"), std::string("")));

TEST_F(ConsoleConfigTest, ClearTargetRemovesTheTargetAndAlwaysSaves) {
    // clear-target writes a file even when none existed, and the result equals the default
    // configuration.
    ConsoleRun result = run({"config", "clear-target"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "saved=" + path_text() + "\n");
    EXPECT_EQ(saved(), AppConfig{});

    ASSERT_EQ(run({"config", "set-target", kMainId}).exit_code, 0);
    result = run({"config", "clear-target"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(saved().target_id, std::nullopt);
}

TEST_F(ConsoleConfigTest, ResetWithoutFileSucceeds) {
    const ConsoleRun result = run({"config", "reset"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "reset=" + path_text() + "\n");
}

TEST_F(ConsoleConfigTest, MapWithoutTargetUsesTheSavedOne) {
    ConsoleRun result = run({"map"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err,
              "Error: \"no --target was provided and no target_id is saved in config\"\n");
    ASSERT_EQ(run({"config", "set-target", kMainId}).exit_code, 0);
    // The saved id is used as the target, and --hold-ms is passed through unchanged.
    result = run({"map", "--hold-ms", "250"});
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(mapped[0].target_id, kMainId);
    EXPECT_EQ(mapped[0].hold_ms, 250u);
}

TEST_F(ConsoleConfigTest, MapWithTargetReadsNoConfiguration) {
    // A file that is not valid JSON goes unnoticed because --target makes reading the
    // configuration unnecessary: there is no warning and the map request is made.
    write_bytes(file(), "{");
    const ConsoleRun result = run({"map", "--target", "x"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(mapped.size(), 1u);
}

// Both an unset and an empty LOCALAPPDATA fail before any subcommand is parsed. This covers a bare
// or unknown config subcommand and also path, which otherwise only prints.
TEST_F(ConsoleConfigTest, MissingLocalAppDataIsAConfigErrorBeforeTheSubcommand) {
    for (const bool empty : {false, true}) {
        if (empty) {
            folder.set_empty();
        } else {
            folder.unset();
        }
        for (const auto& arguments : {std::initializer_list<std::string_view>{"config"},
                                      {"config", "bogus"},
                                      {"config", "path"},
                                      {"map"}}) {
            const ConsoleRun result = run(arguments);
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "Error: ConfigError(\"LOCALAPPDATA is not available\")\n");
        }
    }
}

}  // namespace
}  // namespace zarn
