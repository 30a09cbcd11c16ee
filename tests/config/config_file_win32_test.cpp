// Behaviour of the configuration file that only the Win32 file system shows.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/unique_handle_win32.hpp"
#include "config/config_file.hpp"
#include "config/config_file_win32.hpp"
#include "config/config_json.hpp"
#include "temp_folder.hpp"

namespace zarn {
namespace {

namespace fs = std::filesystem;

class Win32ConfigFileTest : public testing::Test {
protected:
    testing_support::TempFolder temp;
    // The ZARN folder under the temporary folder is created by the first save in the tests that
    // need it.
    const fs::path file = temp.path() / "ZARN" / "config-v1.json";
};

TEST_F(Win32ConfigFileTest, MissingFolderOrDriveMeansNoFile) {
    // Neither path exists: one lies under missing folders, and the other sits directly in the
    // empty temporary folder.
    for (const fs::path& path :
         {temp.path() / "none" / "deeper" / "config-v1.json", temp.path() / "config-v1.json"}) {
        auto loaded = load_config(path);
        // A missing parent folder loads as the defaults, just like a missing file, instead of
        // giving an error.
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
        EXPECT_EQ(*loaded, LoadedConfig{});
    }
    // Removing a file inside a folder that does not exist also succeeds.
    EXPECT_TRUE(remove_config(temp.path() / "none" / "config-v1.json").has_value());
}

TEST_F(Win32ConfigFileTest, ReadOnlyFileCannotBeRemoved) {
    ASSERT_TRUE(save_config(file, AppConfig{}).has_value());
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    auto removed = remove_config(file);
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_FALSE(removed.has_value());
    EXPECT_TRUE(
        removed.error().message.starts_with("could not remove " + path_to_utf8(file) + ": "))
        << removed.error().message;
    // Win32 code 5 is the access-denied error, reported in its os-error form.
    EXPECT_TRUE(removed.error().message.ends_with(" (os error 5)")) << removed.error().message;
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(Win32ConfigFileTest, RelativePathsAreReplacedToo) {
    fs::create_directories(file.parent_path());
    const fs::path previous = fs::current_path();
    // The saves use a bare file name, which resolves against this current folder.
    fs::current_path(file.parent_path());
    AppConfig config;
    config.target_id = "first";
    const auto first = save_config("config-v1.json", config);
    config.target_id = "second";
    const auto second = save_config("config-v1.json", config);  // replaces the first
    // The current folder is restored before any assertion, so a failure cannot leave it changed
    // for later tests.
    fs::current_path(previous);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    ASSERT_TRUE(second.has_value()) << second.error().message;
    // The file holds the second config, so a relative target is replaced just like an absolute
    // one.
    EXPECT_EQ(testing_support::read_bytes(file), config_to_pretty_json(config) + "\n");
}

TEST_F(Win32ConfigFileTest, FailedReplaceKeepsTheOldFileAndRemovesTheTemporaryOne) {
    AppConfig old_config;
    old_config.target_id = "old";
    ASSERT_TRUE(save_config(file, old_config).has_value());
    const std::string old_bytes = testing_support::read_bytes(file);
    {
        // Held open without delete sharing, the file cannot be replaced.
        UniqueHandle holder(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid());
        // This save must fail while the handle stays open; the scope closes the handle before the
        // old bytes are read back.
        auto saved = save_config(file, AppConfig{});
        ASSERT_FALSE(saved.has_value());
        const std::string& message = saved.error().message;
        EXPECT_TRUE(
            message.starts_with("could not atomically replace " + path_to_utf8(file) + ": "))
            << message;
        // The error ends with an HRESULT built from a Win32 code, so it has the 0x8007 form.
        EXPECT_NE(message.find("(0x800700"), std::string::npos) << message;
    }
    EXPECT_EQ(testing_support::read_bytes(file), old_bytes);
    // No temporary file of ours is left (Wine's ReplaceFileW may leave one of its own).
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".config-v1.json."))
            << entry.path();
    }
}

// The kind decides what the save does next: replacement_not_moved keeps the temporary file,
// which then holds the only copy of the new configuration.
TEST(Win32FileErrorKind, MapsEachWin32CodeToItsKind) {
    using Kind = FileError::Kind;
    // Codes outside the listed ones, including 0 and 0xFFFFFFFF, map to other.
    const struct {
        std::uint32_t code;
        Kind kind;
    } cases[] = {
        {2, Kind::not_found},
        {3, Kind::not_found},
        {15, Kind::not_found},
        {53, Kind::not_found},
        {67, Kind::not_found},
        {80, Kind::already_exists},
        {183, Kind::already_exists},
        {1176, Kind::replacement_not_moved},
        {1177, Kind::replacement_not_moved},
        {5, Kind::other},
        {0, Kind::other},
        {32, Kind::other},
        {1175, Kind::other},
        {1178, Kind::other},
        {267, Kind::other},
        {0xFFFFFFFF, Kind::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_error_kind(c.code), c.kind) << c.code;
    }
}

}  // namespace
}  // namespace zarn
