/*
 * Checks the line format, escaping, rotation and fallback of the log, using real files in
 * temporary folders named after the running test. options() builds settings whose clock reads a
 * LocalTime owned by the test, so stamps and rotated names are fixed and move on only when the
 * test changes that variable. Small size limits decide which write causes a rotation. Because
 * write flushes each record, the files can be read back while the facility still has the live one
 * open.
 */
#include "shell/logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using base::log::Level;
using shell::logging::LocalTime;

namespace {

std::string read(const fs::path& path) {
    // Binary mode keeps carriage returns and line feeds as they were written, which the exact
    // comparisons depend on.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("tamberlo-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run of the same name may have left, since old files would
        // upset the counts and names checked below.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // The tests declare the folder before the facility, so it is destroyed after the log file is
    // closed; Windows would not delete an open one.
    ~TempDir() { fs::remove_all(path); }
};

const std::string kProduct = "Tamberlo鼠标助手";
fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// Year 999 shows the padding to four digits, and the last case shows that an empty target and
// message still leave the brackets and the space.
TEST(LogLine, Format) {
    struct Case {
        LocalTime time;
        Level level;
        const char* target;
        const char* message;
        const char* line;
    } cases[] = {
        {{2025, 3, 1, 9, 5, 7}, Level::Info, "tamberlo_desktop_lib", "启动成功 version=2.5.5 pid=4242",
         "[2025-03-01][09:05:07][INFO][tamberlo_desktop_lib] 启动成功 version=2.5.5 pid=4242\n"},
        {{999, 12, 31, 23, 59, 59}, Level::Error, "t", "a\nb", "[0999-12-31][23:59:59][ERROR][t] a\\nb\n"},
        // A backslash and an "n" as they stand, and a path: told apart from a line break.
        {{999, 12, 31, 23, 59, 59}, Level::Info, "t", "a\\nb C:\\x", "[0999-12-31][23:59:59][INFO][t] a\\\\nb C:\\\\x\n"},
        {{2026, 1, 2, 0, 0, 0}, Level::Warn, "", "", "[2026-01-02][00:00:00][WARN][] \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::logging::format_line(c.time, c.level, c.target, c.message), c.line);
    EXPECT_EQ(shell::logging::rotated_name(kProduct, {2025, 3, 1, 9, 5, 7}), kProduct + "_2025-03-01_09-05-07.log");
}

shell::logging::Options options(const fs::path& folder, LocalTime* clock) {
    shell::logging::Options o;
    o.folder = folder;
    o.product_name = kProduct;
    o.to_stdout = false;
    // Holds a pointer, not a copy: the LocalTime must outlive the facility, and changing it
    // changes the next stamp.
    o.clock = [clock] { return *clock; };
    return o;
}

TEST(LogFile, AtStartOnlyAFileLargerThanTheLimitIsMovedAside) {
    // The two sides of the boundary: a file of exactly the limit stays, one byte more is moved.
    for (std::uintmax_t size : {shell::logging::kMaxFileSize, shell::logging::kMaxFileSize + 1}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const auto live = dir.path / u8(kProduct + ".log");
        {
            std::ofstream out(live, std::ios::binary);
            out << std::string(size, 'x');
        }
        // An earlier file of the same stamp is kept as .bak, never overwritten.
        const auto aside = dir.path / u8(kProduct + "_2025-03-01_09-05-07.log");
        std::ofstream(aside) << "older";
        LocalTime now{2025, 3, 1, 9, 5, 7};
        shell::logging::Facility log(options(dir.path, &now));
        ASSERT_TRUE(log.file_open()) << log.file_error();
        if (size == shell::logging::kMaxFileSize) {
            EXPECT_EQ(fs::file_size(live), size);
            EXPECT_EQ(read(aside), "older");
            EXPECT_FALSE(fs::exists(fs::path(aside).concat(".bak")));
        } else {
            // The live file was opened anew after the move, so this line is its whole content.
            log.write({Level::Info, "t", "hello"});
            EXPECT_EQ(read(live), "[2025-03-01][09:05:07][INFO][t] hello\n");
            EXPECT_EQ(fs::file_size(aside), size);
            EXPECT_EQ(read(fs::path(aside).concat(".bak")), "older");
        }
    }
}

TEST(LogFile, ThreeRotationsWithinOneSecondKeepEveryLine) {
    TempDir dir;
    LocalTime now{2025, 3, 1, 9, 5, 7};
    auto o = options(dir.path, &now);
    // Each line is 73 bytes: 32 up to the message, 40 letters and the line feed. Every write
    // therefore passes 60 and rotates.
    o.max_size = 60;
    {
        shell::logging::Facility log(std::move(o));
        // "a" takes the stamped name; "b" pushes it to ".bak"; "c" and "d" each add the stamped
        // file to the end of ".bak". At the end ".bak" holds a, b and c, and the stamped file
        // holds d.
        for (char c : std::string("abcd")) log.write({Level::Info, "t", std::string(40, c)});
    }
    std::string kept;
    // Directory order is unspecified, so the joined text is searched for each line and not
    // compared as a whole.
    for (const auto& entry : fs::directory_iterator(dir.path)) kept += read(entry.path());
    for (char c : std::string("abcd")) EXPECT_NE(kept.find(std::string(40, c)), std::string::npos) << c;
    const auto aside = dir.path / u8(kProduct + "_2025-03-01_09-05-07.log");
    // Only the names the pruning knows: the stamp's file and its one ".bak".
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3);
    EXPECT_TRUE(fs::exists(fs::path(aside).concat(".bak")));
}

TEST(LogFile, AFileThatPassesTheLimitDuringTheRunIsMovedAside) {
    TempDir dir;
    LocalTime now{2025, 3, 1, 9, 5, 7};
    auto o = options(dir.path, &now);
    // Lines of 73 bytes bring the file to 73, 146 and then 219, so only the third passes 150.
    o.max_size = 150;
    shell::logging::Facility log(std::move(o));
    for (int i = 0; i < 3; ++i) log.write({Level::Info, "t", std::string(40, 'a' + i)});
    // Third line passed 150 bytes: it is in the moved-aside file and the live one starts afresh.
    const auto aside = dir.path / u8(kProduct + "_2025-03-01_09-05-07.log");
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_NE(read(aside).find(std::string(40, 'c')), std::string::npos);
    now.second = 8;
    log.write({Level::Info, "t", "after"});
    EXPECT_EQ(read(dir.path / u8(kProduct + ".log")), "[2025-03-01][09:05:08][INFO][t] after\n");
}

TEST(LogFile, DebugAndTraceAreDroppedAndAnUnopenableFileFallsBackToStdout) {
    TempDir dir;
    LocalTime now{2025, 3, 1, 9, 5, 7};
    shell::logging::Facility log(options(dir.path, &now));
    log.write({Level::Debug, "t", "debug"});
    log.write({Level::Trace, "t", "trace"});
    log.write({Level::Error, "t", "error"});
    EXPECT_EQ(read(dir.path / u8(kProduct + ".log")), "[2025-03-01][09:05:07][ERROR][t] error\n");

    // The folder is a file: nothing can be created there, and the facility still runs.
    const auto blocked = dir.path / "blocked";
    std::ofstream(blocked) << "x";
    // A folder cannot be created beneath a regular file, so the constructor records the error and
    // returns before opening anything.
    auto fallback_options = options(blocked / "logs", &now);
    fallback_options.to_stdout = true;
    shell::logging::Facility fallback(std::move(fallback_options));
    EXPECT_FALSE(fallback.file_open());
    EXPECT_FALSE(fallback.file_error().empty());
    ::testing::internal::CaptureStdout();
    fallback.write({Level::Info, "t", "still fine"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[2025-03-01][09:05:07][INFO][t] still fine\n");
}

TEST(LogLine, ControlCharactersOfTargetAndMessageAreEscapedIntoOneLine) {
    TempDir dir;
    LocalTime now{2025, 3, 1, 9, 5, 7};
    shell::logging::Facility log(options(dir.path, &now));
    // A page text that tries to end its record and forge one of its own.
    const std::string forged = "x\r\n[2025-03-01][09:05:07][ERROR][tamberlo_desktop_lib] fake";
    // Covers bytes below 0x20 with and without a short escape, a backslash, and 0x7f, which is not
    // below 0x20 and so stays raw in the expected text.
    log.write({Level::Info, std::string("webview:\x1b[2Jmain\n"), "name=" + forged + " value=\t\x01\x7f\\ok\x1f"});
    const std::string text = read(dir.path / u8(kProduct + ".log"));
    EXPECT_EQ(text,
              "[2025-03-01][09:05:07][INFO][webview:\\x1b[2Jmain\\n] name=x\\r\\n[2025-03-01][09:05:07][ERROR]"
              "[tamberlo_desktop_lib] fake value=\\t\\x01\x7f\\\\ok\\x1f\n");
    // The single line feed is the one format_line adds, so the forged record stays inside the real
    // one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(LogFile, TheRotationHookRunsAfterEachMoveAsideDuringTheRun) {
    TempDir dir;
    LocalTime now{2025, 3, 1, 9, 5, 7};
    auto o = options(dir.path, &now);
    o.max_size = 100;
    int rotations = 0;
    std::vector<std::size_t> seen;
    o.after_rotation = [&] {
        // Counts the folder's entries at the moment of the call, to show that the hook runs after
        // the reopening.
        ++rotations;
        seen.push_back(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator())));
    };
    shell::logging::Facility log(std::move(o));
    for (int i = 0; i < 5; ++i) {
        // A new second per record gives each moved file its own name, so no ".bak" appears and
        // every rotation adds one entry: 2 after the first, 6 after the fifth.
        now.second = i;
        log.write({Level::Info, "t", std::string(120, 'a')});  // each record fills the file
    }
    EXPECT_EQ(rotations, 5);
    // The hook sees the file already moved aside and a fresh live file.
    EXPECT_EQ(seen, (std::vector<std::size_t>{2, 3, 4, 5, 6}));
}

}  // namespace
