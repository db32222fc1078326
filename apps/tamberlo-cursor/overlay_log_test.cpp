// The overlay log's line format, appending, and the size cap with rotation.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "overlay_log.h"

namespace tamberlo_cursor {
namespace {

namespace fs = std::filesystem;
using base::log::Level;

// Pins the exact bytes of a line. Month, day and time fields are padded to two digits, so hour 9,
// minute 5, second 2 gives "09:05:02", and the level is right-aligned to five characters, which is
// why WARN and INFO have two spaces before them and ERROR has one.
TEST(OverlayLog, LineFormat) {
    const LocalTime t{2026, 3, 7, 9, 5, 2};
    struct Case {
        Level level;
        const char* line;
    };
    const std::vector<Case> cases = {
        {Level::Error, "[2026-03-07][09:05:02] ERROR tamberlo_cursor: hello\n"},
        {Level::Warn, "[2026-03-07][09:05:02]  WARN tamberlo_cursor: hello\n"},
        {Level::Info, "[2026-03-07][09:05:02]  INFO tamberlo_cursor: hello\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_log_line(t, c.level, "tamberlo_cursor", "hello"), c.line);
}

// A folder of the test's own, named from the run's random seed and the test's name so that tests
// do not share files. The constructor clears leftovers but does not create the folder. Declare it
// before the log: locals are destroyed in reverse order, so the log is gone before the folder is
// removed.
struct TempFolder {
    fs::path path;
    TempFolder() {
        path = fs::temp_directory_path() / ("overlay-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// Reads in binary mode, so line feeds are compared just as they are stored. A file that cannot be
// opened gives an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The directory iterator promises no order, so the names are sorted. '.' sorts before '_', which
// puts the current file "tamberlo-cursor.log" ahead of the moved-aside "tamberlo-cursor_..."
// files.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Points at a "logs" subfolder that does not exist yet, so unless a test makes it first, open has
// to create it.
LogOptions options_in(const fs::path& folder) {
    LogOptions options;
    options.folder = folder / "logs";
    options.stem = "tamberlo-cursor";
    return options;
}

TEST(OverlayLog, AppendsToAnExistingFileAndDropsDebugRecords) {
    TempFolder temp;
    fs::create_directories(temp.path / "logs");
    // The temporary stream is closed at the end of this statement, so the line is on disk before
    // the log opens the file.
    std::ofstream(temp.path / "logs" / "tamberlo-cursor.log") << "earlier line\n";
    {
        auto log = OverlayLog::open(options_in(temp.path));
        ASSERT_TRUE(log) << log.error();
        (*log)->write({Level::Info, "tamberlo_cursor", "queued"});
        (*log)->write({Level::Debug, "tamberlo_cursor", "never"});
        (*log)->write({Level::Error, "tamberlo_cursor", "at once"});
    }
    // The scope above has ended the log by now, so the queued Info line has been written out
    // without a flush call.
    const std::string text = read_all(temp.path / "logs" / "tamberlo-cursor.log");
    // Searching backwards from position 0 can match at the very start alone, so this is a
    // starts-with test: the old content was neither truncated nor overwritten.
    EXPECT_EQ(text.rfind("earlier line\n", 0), 0u);
    EXPECT_NE(text.find(" INFO tamberlo_cursor: queued\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR tamberlo_cursor: at once\n"), std::string::npos);
    EXPECT_EQ(text.find("never"), std::string::npos);
}

TEST(OverlayLog, ErrorRecordIsInTheFileBeforeTheCallReturns) {
    TempFolder temp;
    auto log = OverlayLog::open(options_in(temp.path));
    ASSERT_TRUE(log);
    (*log)->write({Level::Error, "tamberlo_cursor", "Could not draw the cursor overlay: x"});
    // The log is still open and has not been flushed, so the text can be here only if write itself
    // put it in the file.
    EXPECT_NE(read_all((*log)->path()).find("Could not draw the cursor overlay: x"), std::string::npos);
}

TEST(OverlayLog, FileIsCappedAndOnlyTheNewestMovedAsideFilesAreKept) {
    TempFolder temp;
    auto options = options_in(temp.path);
    options.max_size = 1000;
    options.kept_rotated = 2;
    int second = 0;
    // Holds `second` by reference, so the loop below moves the clock one second per record. That
    // gives each record its own stamp and keeps moved-aside names, which go down to the second,
    // from colliding.
    options.clock = [&] { return LocalTime{2026, 1, 1, 0, 0, second}; };
    auto log = OverlayLog::open(options);
    ASSERT_TRUE(log);
    const std::string message(100, 'x');
    // One line is 147 bytes: 22 for the two stamps, 24 for the level, target and separators, 100
    // for the message and 1 line feed. Fifty of them make 7350 bytes, enough to pass the 1000-byte
    // cap several times.
    for (second = 0; second < 50; ++second) (*log)->write({Level::Error, "tamberlo_cursor", message});
    (*log)->flush();

    const auto names = folder_names(options.folder);
    // Two kept moved-aside files plus the current one.
    ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);
    EXPECT_EQ(names[0], "tamberlo-cursor.log");
    EXPECT_TRUE(names[1].starts_with("tamberlo-cursor_2026-01-01_00-00-")) << names[1];
    std::string kept;
    for (const auto& name : names) {
        // A file may pass the cap by the line that fills it, and 160 leaves room for one 147-byte
        // line. Seven lines take 1029 bytes, so three files hold at most 21 of the 50 records and
        // the first must be gone.
        EXPECT_LE(fs::file_size(options.folder / name), 1000u + 160u) << name;
        kept += read_all(options.folder / name);
    }
    EXPECT_NE(kept.find("[00:00:49]"), std::string::npos) << "the newest lines are kept";
    EXPECT_EQ(kept.find("[00:00:00]"), std::string::npos) << "the oldest moved-aside files are gone";
}

TEST(OverlayLog, FullFileFromAnEarlierRunIsMovedAsideAtStart) {
    TempFolder temp;
    auto options = options_in(temp.path);
    options.max_size = 100;
    options.clock = [] { return LocalTime{2026, 2, 3, 4, 5, 6}; };
    fs::create_directories(options.folder);
    // 500 bytes against a cap of 100, so open has to move the file aside before any record is
    // written.
    std::ofstream(options.folder / "tamberlo-cursor.log") << std::string(500, 'y');
    auto log = OverlayLog::open(options);
    ASSERT_TRUE(log);
    EXPECT_EQ(folder_names(options.folder),
              (std::vector<std::string>{"tamberlo-cursor.log", "tamberlo-cursor_2026-02-03_04-05-06.log"}));
    EXPECT_EQ(fs::file_size(options.folder / "tamberlo-cursor.log"), 0u);
}

TEST(OverlayLog, QueuedLinesAreWrittenOutWhenTheLogCloses) {
    TempFolder temp;
    fs::path path;
    {
        auto log = OverlayLog::open(options_in(temp.path));
        ASSERT_TRUE(log);
        // Taken while the log exists, since the file is read after the log is destroyed.
        path = (*log)->path();
        // 2000 lines are far below the default queue capacity of 128,000, so none is dropped for
        // lack of room.
        for (int i = 0; i < 2000; ++i) (*log)->write({Level::Info, "t", "line " + std::to_string(i)});
    }
    const std::string text = read_all(path);
    EXPECT_NE(text.find("t: line 0\n"), std::string::npos);
    EXPECT_NE(text.find("t: line 1999\n"), std::string::npos);
}

}  // namespace
}  // namespace tamberlo_cursor
