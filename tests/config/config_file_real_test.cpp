// The configuration file on the real file system of the build's platform, in a fresh absolute
// temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_json.hpp"
#include "temp_folder.hpp"

namespace zarn {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::string& bytes) {
    // Binary mode keeps the bytes exact, so no line-end translation alters content such as the
    // byte order mark.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Tests compare this list only when at most one entry is expected, or compare its size, because
// directory order is not fixed.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Only the reference width varies, so different widths give configs that compare unequal and can
// be told apart after a save.
AppConfig sized_config(std::uint32_t width) {
    AppConfig config;
    config.target_id = "\\\\?\\DISPLAY#GSM5B7F#5&1a2b&0&UID4353#{e6f07b5f}";
    config.reference_source = ReferenceSource::display("\\\\?\\DISPLAY#REF");
    SizingRequest sizing;
    sizing.reference = {{width, 2160}, DiagonalMm{685.8}, std::nullopt, Rotation::deg0};
    sizing.target = {{2560, 1440}, DimensionsMm{597, 336}, AspectRatio{16, 9}, Rotation::deg0};
    sizing.preferred_refresh_millihz = 240000;
    config.sizing = sizing;
    return config;
}

class RealConfigFileTest : public testing::Test {
protected:
    testing_support::TempFolder temp;
    // The ZARN folder is only a path here; nothing creates it until a save does.
    const fs::path folder = temp.path() / "ZARN";
    const fs::path file = folder / "config-v1.json";
};

TEST_F(RealConfigFileTest, SaveLoadReplaceAndRemove) {
    ASSERT_TRUE(temp.path().is_absolute());
    auto missing = load_config(file);
    ASSERT_TRUE(missing.has_value()) << missing.error().message;
    EXPECT_EQ(*missing, LoadedConfig{});
    // Loading a missing file gives the defaults without creating the folder.
    EXPECT_FALSE(fs::exists(folder));

    auto saved = save_config(file, sized_config(3840));
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    // A save writes the pretty JSON followed by one newline and leaves no temporary file beside
    // it.
    EXPECT_EQ(testing_support::read_bytes(file), config_to_pretty_json(sized_config(3840)) + "\n");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"config-v1.json"});
    auto loaded = load_config(file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, (LoadedConfig{sized_config(3840), std::nullopt}));

    saved = save_config(file, sized_config(1920));
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"config-v1.json"});
    // The second save replaced the first, so the file now loads with width 1920.
    EXPECT_EQ(load_config(file)->config, sized_config(1920));

    ASSERT_TRUE(remove_config(file).has_value());
    EXPECT_FALSE(fs::exists(file));
    // Removing a file that is already gone still succeeds, and the folder stays.
    EXPECT_TRUE(remove_config(file).has_value());
    EXPECT_TRUE(fs::exists(folder));
}

TEST_F(RealConfigFileTest, UnusableFileIsLeftAsItWas) {
    fs::create_directories(folder);
    // The UTF-8 byte order mark before the JSON makes the file unusable.
    const std::string content = "\xEF\xBB\xBF{\"version\": 1}";
    write_bytes(file, content);
    auto loaded = load_config(file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->config, AppConfig{});
    EXPECT_EQ(loaded->warning, path_to_utf8(file) +
                                   " is invalid and was left unchanged: unexpected byte order "
                                   "mark at line 1 column 1");
    // The rejected file keeps its exact bytes.
    EXPECT_EQ(testing_support::read_bytes(file), content);
}

TEST_F(RealConfigFileTest, SystemErrorsAreReportedWithTheirCode) {
    // A folder cannot be read as a file: Windows refuses to open it, POSIX to read it.
    auto loaded = load_config(temp.path());
    ASSERT_FALSE(loaded.has_value());
    const std::string& message = loaded.error().message;
    EXPECT_TRUE(message.starts_with("could not open " + path_to_utf8(temp.path()) + ": ") ||
                message.starts_with("could not read " + path_to_utf8(temp.path()) + ": "))
        << message;
    // The message carries the system text with its "(os error N)" suffix at the end.
    EXPECT_TRUE(message.ends_with(")")) << message;
    EXPECT_NE(message.find(" (os error "), std::string::npos) << message;

    // A file where the folder should be.
    write_bytes(temp.path() / "blocker", "x");
    // The parent folder cannot be created because a plain file named blocker is in the way, and
    // the error names that path.
    auto saved = save_config(temp.path() / "blocker" / "config-v1.json", AppConfig{});
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().message.starts_with("could not create " +
                                                  path_to_utf8(temp.path() / "blocker") + ": "))
        << saved.error().message;
    EXPECT_NE(saved.error().message.find(" (os error "), std::string::npos);
}

TEST_F(RealConfigFileTest, ConfigPathReadsLocalAppData) {
    testing_support::ScopedEnvironment local_app_data("LOCALAPPDATA", temp.path().native());
    auto path = config_path();
    ASSERT_TRUE(path.has_value()) << path.error().message;
    EXPECT_EQ(*path, temp.path() / "ZARN" / "config-v1.json");

    // An empty value is reported the same way as an unset variable.
    local_app_data.set({});
    EXPECT_EQ(config_path().error().message, "LOCALAPPDATA is not available");
    local_app_data.unset();
    EXPECT_EQ(config_path().error().message, "LOCALAPPDATA is not available");
}

TEST_F(RealConfigFileTest, SavesOnSeveralThreadsDoNotCollide) {
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
        // Each thread saves its own file ten times, so temporary names must differ across threads
        // writing into one folder at once.
        threads.emplace_back([this, t] {
            const fs::path own = folder / ("config-" + std::to_string(t) + ".json");
            for (int i = 0; i < 10; ++i) {
                auto saved = save_config(own, sized_config(1000 + t));
                EXPECT_TRUE(saved.has_value()) << saved.error().message;
            }
        });
    }
    for (auto& thread : threads) {
        // All threads must finish before the files are checked.
        thread.join();
    }
    for (std::uint32_t t = 0; t < 4; ++t) {
        auto loaded = load_config(folder / ("config-" + std::to_string(t) + ".json"));
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->config, sized_config(1000 + t));
    }
    // Four files and nothing else means every temporary file was moved into place or removed.
    EXPECT_EQ(names_in(folder).size(), 4u);
}

#ifndef _WIN32
// rename() replaces atomically, so racing saves of one file each leave a whole file. (Wine's
// ReplaceFileW is not atomic: racing saves there fail with the replaced file missing.)
TEST_F(RealConfigFileTest, RacingSavesOfOneFileLeaveOneWholeFile) {
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                auto saved = save_config(file, sized_config(1000 + t));
                EXPECT_TRUE(saved.has_value()) << saved.error().message;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto loaded = load_config(file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->warning.has_value());
    ASSERT_TRUE(loaded->config.sizing.has_value());
    // The width shows that the surviving file came whole from one of the four threads' configs,
    // 1000 to 1003.
    EXPECT_GE(loaded->config.sizing->reference.native_pixels.width, 1000u);
    EXPECT_LT(loaded->config.sizing->reference.native_pixels.width, 1004u);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"config-v1.json"});
}
#endif

}  // namespace
}  // namespace zarn
