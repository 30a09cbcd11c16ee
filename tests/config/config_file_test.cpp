// Loading, saving and removing the configuration file against an in-memory file system.

#include "config/config_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/config_json.hpp"
#include "fakes/config_file_system_fake.hpp"

namespace zarn {
namespace {

namespace fs = std::filesystem;
using fakes::FakeConfigFileSystem;
using Kind = FileError::Kind;

// True where the native separator is a backslash, so the Windows forms of paths are expected.
constexpr bool kWindowsPaths = fs::path::preferred_separator == '\\';

fs::path root() {
    // Gives a rooted path on each platform, so the same tests run on Windows and POSIX builds.
    return kWindowsPaths ? fs::path(L"C:\\data") : fs::path("/data");
}

AppConfig sized_config() {
    AppConfig config;
    config.target_id = "\\\\?\\DISPLAY#A";
    config.reference_source = ReferenceSource::manual();
    SizingRequest sizing;
    sizing.reference = {{3840, 2160}, DiagonalMm{685.8}, std::nullopt, Rotation::deg0};
    sizing.target = {{2560, 1440}, DimensionsMm{597, 336}, std::nullopt, Rotation::deg0};
    config.sizing = sizing;
    return config;
}

std::string file_bytes(const AppConfig& config) {
    // These are the exact bytes a save writes: the pretty JSON and a final newline.
    return config_to_pretty_json(config) + "\n";
}

// The counter value in a temporary name ".config-v1.json.<pid>.<counter>.tmp".
std::uint64_t counter_of(const fs::path& temporary) {
    const std::string name = temporary.filename().string();
    const std::size_t end = name.rfind(".tmp");
    // For ".config-v1.json.4812.7.tmp", end points at ".tmp", the search back from end - 1 finds
    // the dot before 7, and the substring between them is "7".
    const std::size_t start = name.rfind('.', end - 1) + 1;
    return std::stoull(name.substr(start, end - start));
}

class ConfigFileTest : public testing::Test {
protected:
    // The fake starts with only the root folder, so saves must create ZARN and anything deeper.
    ConfigFileTest() { fake.folders.insert(root()); }

    // The temporary files the saves created, in order.
    std::vector<fs::path> created_temporaries() const {
        std::vector<fs::path> names;
        for (const std::string& entry : fake.log) {
            // A log line of "create " and a path marks a temporary file being opened; substr(7)
            // drops that seven-character prefix.
            if (entry.starts_with("create ") && !entry.starts_with("create_directory")) {
                names.emplace_back(entry.substr(7));
            }
        }
        return names;
    }

    // Only the configuration file is left in its folder.
    void expect_no_temporary_left() const {
        for (const auto& [file, bytes] : fake.files) {
            // Every temporary name starts with a dot and the target's file name, so any such entry
            // is a leftover.
            EXPECT_FALSE(file.filename().string().starts_with(".config-v1.json.")) << file;
        }
    }

    FakeConfigFileSystem fake;
    const fs::path folder = root() / "ZARN";
    const fs::path file = folder / "config-v1.json";
    // Paths appear in messages in their UTF-8 form.
    const std::string shown = path_to_utf8(file);
};

// ----- config_path

TEST_F(ConfigFileTest, PathIsUnderLocalAppData) {
    fake.environment["LOCALAPPDATA"] = root().native();
    EXPECT_EQ(config_path(fake), root() / "ZARN" / "config-v1.json");

    // A trailing separator must not produce a doubled separator in the result, and native()
    // compares the strings exactly.
    fake.environment["LOCALAPPDATA"] = (root() / "").native();  // trailing separator
    auto path = config_path(fake);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->native(), (root() / "ZARN" / "config-v1.json").native());
    if constexpr (kWindowsPaths) {
        EXPECT_EQ(path_to_utf8(*path), "C:\\data\\ZARN\\config-v1.json");
    } else {
        EXPECT_EQ(path_to_utf8(*path), "/data/ZARN/config-v1.json");
    }
}

TEST_F(ConfigFileTest, PathNeedsLocalAppData) {
    auto missing = config_path(fake);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "LOCALAPPDATA is not available");
    fake.environment["LOCALAPPDATA"] = {};
    auto empty = config_path(fake);
    ASSERT_FALSE(empty.has_value());
    // An empty variable gives the same error as a missing one.
    EXPECT_EQ(empty.error(), missing.error());
}

// ----- load_config

TEST_F(ConfigFileTest, MissingFileLoadsTheDefaultsAndWritesNothing) {
    auto loaded = load_config(fake, file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, LoadedConfig{});
    // The empty log and the absent folder show that loading a missing file writes nothing and
    // creates nothing.
    EXPECT_TRUE(fake.log.empty());
    EXPECT_FALSE(fake.folders.contains(folder));
}

TEST_F(ConfigFileTest, OpenAndReadFailuresAreErrors) {
    fake.files[file] = "{\"version\": 1}";
    // The fake returns this failure from its open, and load_config puts the action and the path in
    // front of the OS text.
    fake.open_failure = FakeConfigFileSystem::error(Kind::other, "Access denied. (os error 5)");
    auto open = load_config(fake, file);
    ASSERT_FALSE(open.has_value());
    EXPECT_EQ(open.error().message, "could not open " + shown + ": Access denied. (os error 5)");

    // Clearing the open failure lets the open succeed, so the read failure is reached.
    fake.open_failure.reset();
    fake.read_failure = FakeConfigFileSystem::error(Kind::other, "I/O error (os error 1117)");
    auto read = load_config(fake, file);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "could not read " + shown + ": I/O error (os error 1117)");
}

TEST_F(ConfigFileTest, UsableFileLoads) {
    fake.files[file] = file_bytes(sized_config());
    auto loaded = load_config(fake, file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->config, sized_config());
    EXPECT_FALSE(loaded->warning.has_value());

    AppConfig padded;
    padded.target_id = "  id  ";
    fake.files[file] = file_bytes(padded);
    // Surrounding spaces are kept: a target id is only checked for being blank, not trimmed.
    EXPECT_EQ(load_config(fake, file)->config.target_id, "  id  ");
}

TEST_F(ConfigFileTest, UnusableContentGivesTheDefaultsAndAWarning) {
    const std::string invalid = shown + " is invalid and was left unchanged: ";
    const std::pair<std::string, std::string> cases[] = {
        {"", invalid + "unexpected end of input at line 1 column 0"},
        {" \r\n\t", invalid + "unexpected end of input at line 2 column 1"},
        {"\xEF\xBB\xBF{\"version\": 1}", invalid + "unexpected byte order mark at line 1 column 1"},
        {"{}", invalid + "missing field `version` at line 1 column 2"},
        {"{\"version\": 2}", shown + " uses unsupported config version 2 and was left unchanged"},
        {"{\"version\": 1, \"target_id\": \"   \"}",
         shown + " contains an empty target id and was left unchanged"},
        {"{\"version\": 1, \"target_id\": \"\xC2\xA0\"}",
         shown + " contains an empty target id and was left unchanged"},
        {"{\"version\": 1, \"target_id\": \"\\t\\u3000\\u0085\\n\"}",
         shown + " contains an empty target id and was left unchanged"},
        {"{\"version\": 1, \"target_id\": \"\"}",
         shown + " contains an empty target id and was left unchanged"},
        {"{\"version\": 1, \"reference_source\": {\"display\": \"\"}}",
         shown + " contains an empty reference display id and was left unchanged"},
        {"{\"version\": 1, \"reference_source\": {\"display\": \" \\u2003\"}}",
         shown + " contains an empty reference display id and was left unchanged"},
    };
    // Blankness counts Unicode spaces such as U+00A0, U+3000, U+2003 and U+0085, not only ASCII
    // ones.
    for (const auto& [content, warning] : cases) {
        fake.files[file] = content;
        auto loaded = load_config(fake, file);
        ASSERT_TRUE(loaded.has_value()) << content;
        EXPECT_EQ(loaded->config, AppConfig{}) << content;
        EXPECT_EQ(loaded->warning, warning) << content;
        // The unusable file is never rewritten, and the empty log after the loop confirms that no
        // call wrote anything.
        EXPECT_EQ(fake.files[file], content);
    }
    EXPECT_TRUE(fake.log.empty());
}

TEST_F(ConfigFileTest, RejectedSizingGivesTheSizingWarning) {
    AppConfig config = sized_config();
    // An alignment of 3 is not a power of two, so validation of the sizing fails.
    config.sizing->alignment = 3;
    fake.files[file] = file_bytes(config);
    auto loaded = load_config(fake, file);
    ASSERT_TRUE(loaded.has_value());
    // A rejected sizing discards the whole record, not just the sizing, and the warning carries
    // the validator's text.
    EXPECT_EQ(loaded->config, AppConfig{});
    EXPECT_EQ(loaded->warning, shown +
                                   " contains invalid sizing parameters and was left unchanged: "
                                   "alignment must be a power of two between 1 and 256");
}

TEST_F(ConfigFileTest, LegacyStrategyLoadsWithoutRewritingTheFile) {
    std::string content = file_bytes(sized_config());
    const std::string current = "\"strategy\": \"match_physical_size\"";
    // Swaps the current string form of the strategy for the older object form with a max_scale
    // field.
    content.replace(content.find(current), current.size(),
                    "\"strategy\": {\"integer_scale\": {\"max_scale\": 4}}");
    fake.files[file] = content;
    auto loaded = load_config(fake, file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->warning.has_value());
    EXPECT_EQ(loaded->config.sizing->strategy, SizingStrategy::integer_scale);
    // The legacy form is read as integer_scale without a warning, and the file stays in its old
    // form.
    EXPECT_EQ(fake.files[file], content);
    EXPECT_TRUE(fake.log.empty());
}

// ----- save_config

TEST_F(ConfigFileTest, InvalidRecordsAreRefusedBeforeTouchingTheDisk) {
    AppConfig version2;
    version2.version = 2;
    AppConfig blank_target;
    blank_target.target_id = " \xE3\x80\x80";
    AppConfig blank_reference;
    blank_reference.reference_source = ReferenceSource::display("");
    AppConfig bad_sizing = sized_config();
    // A height of 5 mm is below the 10 mm minimum.
    bad_sizing.sizing->target.physical = DimensionsMm{597, 5};
    const std::pair<AppConfig, std::string> cases[] = {
        {version2, "refusing to save unsupported config version 2"},
        {blank_target, "target id cannot be empty"},
        {blank_reference, "reference display id cannot be empty"},
        {bad_sizing,
         "invalid sizing parameters: physical height must be finite and between 10 and 10000 mm"},
    };
    for (const auto& [config, message] : cases) {
        auto saved = save_config(fake, file, config);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().message, message);
    }
    // Validation runs before any file system call, so nothing is logged or written in any case.
    EXPECT_TRUE(fake.log.empty());
    EXPECT_TRUE(fake.files.empty());
}

TEST_F(ConfigFileTest, PathWithoutParentIsRefused) {
    for (const fs::path& path : {fs::path(), root().root_path()}) {
        auto saved = save_config(fake, path, AppConfig{});
        ASSERT_FALSE(saved.has_value()) << path;
        EXPECT_EQ(saved.error().message, "config path has no parent directory");
    }
    EXPECT_TRUE(fake.log.empty());
}

TEST_F(ConfigFileTest, FirstSaveCreatesTheFoldersAndMovesTheFileIntoPlace) {
    const fs::path deep = root() / "a" / "b" / "config-v1.json";
    // Both intermediate folders, a and b, are created before the file is written.
    ASSERT_TRUE(save_config(fake, deep, sized_config()).has_value());
    EXPECT_TRUE(fake.folders.contains(root() / "a"));
    EXPECT_TRUE(fake.folders.contains(root() / "a" / "b"));
    EXPECT_EQ(fake.files[deep], file_bytes(sized_config()));
    EXPECT_EQ(fake.files[deep].back(), '\n');
    EXPECT_EQ(fake.files[deep].substr(fake.files[deep].size() - 2), "}\n");

    const auto temporaries = created_temporaries();
    ASSERT_EQ(temporaries.size(), 1u);
    const fs::path temporary = temporaries[0];
    // The temporary file sits in the target's own folder, named from the target with 4812 in the
    // pid position and then a counter.
    EXPECT_EQ(temporary.parent_path(), deep.parent_path());
    EXPECT_EQ(temporary.filename().string(),
              ".config-v1.json.4812." + std::to_string(counter_of(temporary)) + ".tmp");
    // With no file yet at the target, the last step is a move of the temporary file rather than a
    // replace.
    EXPECT_EQ(fake.log.back(), "move " + temporary.string() + " -> " + deep.string());
    expect_no_temporary_left();
}

TEST_F(ConfigFileTest, LaterSavesReplaceTheFile) {
    fake.files[file] = "old";
    fake.folders.insert(folder);
    ASSERT_TRUE(save_config(fake, file, sized_config()).has_value());
    EXPECT_EQ(fake.files[file], file_bytes(sized_config()));
    ASSERT_FALSE(fake.log.empty());
    // With an existing file, the last step is a replace, logged as the target, "<-", then the
    // temporary file.
    EXPECT_TRUE(fake.log.back().starts_with("replace " + file.string() + " <- "));
    expect_no_temporary_left();
    auto loaded = load_config(fake, file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->config, sized_config());
}

TEST_F(ConfigFileTest, RelativeFileNameSavesBesideItself) {
    ASSERT_TRUE(save_config(fake, "config-v1.json", AppConfig{}).has_value());
    EXPECT_EQ(fake.files[fs::path("config-v1.json")], file_bytes(AppConfig{}));
    // A bare file name has an empty parent, so its temporary file is created in the current folder
    // as well.
    EXPECT_EQ(created_temporaries().at(0).parent_path(), fs::path());
}

TEST_F(ConfigFileTest, FolderCreationFailure) {
    fake.create_directory_failure = FakeConfigFileSystem::error(Kind::other);
    auto saved = save_config(fake, file, AppConfig{});
    ASSERT_FALSE(saved.has_value());
    // The default fake failure text is "fake failure (os error 5)", and the message names the
    // folder that could not be created.
    EXPECT_EQ(saved.error().message,
              "could not create " + path_to_utf8(folder) + ": fake failure (os error 5)");
    EXPECT_TRUE(fake.files.empty());
}

TEST_F(ConfigFileTest, ExistingFolderIsFine) {
    fake.folders.insert(folder);
    // An already_exists failure from creating the folder does not stop the save.
    fake.create_directory_failure = FakeConfigFileSystem::error(Kind::already_exists);
    EXPECT_TRUE(save_config(fake, file, AppConfig{}).has_value());
}

TEST_F(ConfigFileTest, TemporaryFileCreationFailure) {
    fake.create_failure = FakeConfigFileSystem::error(Kind::other);
    auto saved = save_config(fake, file, AppConfig{});
    ASSERT_FALSE(saved.has_value());
    const auto temporaries = created_temporaries();
    // A failure other than a taken name ends the save after the first attempt, with no retry.
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(saved.error().message, "could not create temporary config " +
                                         path_to_utf8(temporaries[0]) +
                                         ": fake failure (os error 5)");
    EXPECT_TRUE(fake.files.empty());
}

TEST_F(ConfigFileTest, ThirtyTwoTakenNamesFailAndTheCounterMovesOn) {
    ASSERT_TRUE(save_config(fake, file, AppConfig{}).has_value());
    const std::uint64_t first = counter_of(created_temporaries().back());
    // Takes the next 32 counter values after the first save's, so every name the next save tries
    // already exists.
    for (std::uint64_t n = first + 1; n <= first + 32; ++n) {
        fake.files[folder / (".config-v1.json.4812." + std::to_string(n) + ".tmp")] = "taken";
    }
    fake.log.clear();
    auto saved = save_config(fake, file, sized_config());
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, "could not allocate a unique temporary config file");
    // The failing save tries exactly 32 names, one per counter value, and leaves the earlier file
    // as it was.
    EXPECT_EQ(created_temporaries().size(), 32u);
    EXPECT_EQ(fake.files[file], file_bytes(AppConfig{}));

    fake.log.clear();
    ASSERT_TRUE(save_config(fake, file, sized_config()).has_value());
    // The counter never goes back: with first = c, the failing save used c+1 to c+32, so the next
    // save starts at c+33.
    EXPECT_EQ(counter_of(created_temporaries().at(0)), first + 33);
}

TEST_F(ConfigFileTest, WriteFailureRemovesTheTemporaryFile) {
    fake.files[file] = "old";
    fake.folders.insert(folder);
    fake.write_failure = FakeConfigFileSystem::error(Kind::other, "Disk full. (os error 112)");
    auto saved = save_config(fake, file, AppConfig{});
    ASSERT_FALSE(saved.has_value());
    const fs::path temporary = created_temporaries().at(0);
    EXPECT_EQ(saved.error().message, "could not write temporary config " + path_to_utf8(temporary) +
                                         ": Disk full. (os error 112)");
    // The temporary file is removed as the last step, and the old file keeps its bytes.
    EXPECT_EQ(fake.log.back(), "remove " + temporary.string());
    EXPECT_EQ(fake.files[file], "old");
    expect_no_temporary_left();
}

TEST_F(ConfigFileTest, ReplaceAndMoveFailuresRemoveTheTemporaryFile) {
    fake.folders.insert(folder);
    const std::string error = "Access denied. (0x80070005)";
    // An existing file is replaced and a missing one is moved in; both failures give the same
    // message.
    for (bool existing : {true, false}) {
        fake.files.clear();
        if (existing) {
            fake.files[file] = "old";
            fake.replace_failure = FakeConfigFileSystem::error(Kind::other, error);
        } else {
            fake.move_failure = FakeConfigFileSystem::error(Kind::other, error);
        }
        auto saved = save_config(fake, file, AppConfig{});
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().message, "could not atomically replace " + shown + ": " + error);
        EXPECT_TRUE(fake.log.back().starts_with("remove "));
        expect_no_temporary_left();
        // A failed replace leaves the old file in place, and a failed move does not create one.
        EXPECT_EQ(fake.files.contains(file), existing);
    }
}

// ReplaceFileW's ERROR_UNABLE_TO_MOVE_REPLACEMENT can leave the old file gone and the new bytes
// only in the temporary file: they are moved into place rather than deleted.
TEST_F(ConfigFileTest, ReplacementNotMovedIsMovedIntoPlace) {
    fake.folders.insert(folder);
    fake.files[file] = "old";
    fake.replace_failure = FakeConfigFileSystem::error(
        Kind::replacement_not_moved, "Unable to move the replacement file. (0x80070498)");
    ASSERT_TRUE(save_config(fake, file, sized_config()).has_value());
    EXPECT_EQ(fake.files[file], file_bytes(sized_config()));
    // After a replacement_not_moved failure, the save moves the temporary file into place itself,
    // and here that move succeeds.
    EXPECT_TRUE(fake.log.back().starts_with("move "));
    expect_no_temporary_left();
}

TEST_F(ConfigFileTest, ReplacementNotMovedKeepsTheTemporaryFileWhenTheMoveFailsToo) {
    fake.folders.insert(folder);
    fake.files[file] = "old";
    fake.replace_failure = FakeConfigFileSystem::error(
        Kind::replacement_not_moved, "Unable to move the replacement file. (0x80070498)");
    fake.move_failure = FakeConfigFileSystem::error(Kind::other, "Access denied. (0x80070005)");
    auto saved = save_config(fake, file, sized_config());
    ASSERT_FALSE(saved.has_value());
    const fs::path temporary = created_temporaries().at(0);
    // The message joins both errors and names the temporary file that still holds the new bytes.
    EXPECT_EQ(saved.error().message,
              "could not atomically replace " + shown +
                  ": Unable to move the replacement file. (0x80070498); the new configuration "
                  "was kept in " +
                  path_to_utf8(temporary) +
                  " (moving it into place failed: Access denied. (0x80070005))");
    EXPECT_EQ(fake.files[temporary], file_bytes(sized_config()));
    // Nothing is removed, because the temporary file is the only copy of the new configuration.
    for (const std::string& entry : fake.log) {
        EXPECT_FALSE(entry.starts_with("remove ")) << entry;
    }
}

// ----- remove_config

TEST_F(ConfigFileTest, RemoveDeletesTheFileAndAcceptsAMissingOne) {
    fake.files[file] = "x";
    EXPECT_TRUE(remove_config(fake, file).has_value());
    EXPECT_FALSE(fake.files.contains(file));
    // Removing a missing file succeeds.
    EXPECT_TRUE(remove_config(fake, file).has_value());

    fake.remove_failure = FakeConfigFileSystem::error(Kind::other, "Access denied. (os error 5)");
    auto removed = remove_config(fake, file);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().message,
              "could not remove " + shown + ": Access denied. (os error 5)");
}

TEST(PathToUtf8, KeepsNonAsciiText) {
    // The é stays as its two UTF-8 bytes, C3 A9, joined to x with the native separator.
    EXPECT_EQ(path_to_utf8(fs::path(u8"caf\u00e9") / "x"),
              kWindowsPaths ? "caf\xC3\xA9\\x" : "caf\xC3\xA9/x");
}

}  // namespace
}  // namespace zarn
