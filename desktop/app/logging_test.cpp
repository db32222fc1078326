/*
 * Checks which file names count as moved-aside logs and which files pruning deletes. The first
 * test feeds names straight to the parser; the second fills a temporary folder, prunes it and
 * compares what is left with the full expected set. Both build their names from kPrefix, which is
 * the product name plus the underscore that pruning adds itself.
 */
#include "desktop/app/logging.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace logging = tamberlo_desktop_lib::logging;
namespace fs = std::filesystem;

namespace {

// The non-ASCII characters make the prefix longer in bytes than in characters, so the parser's
// byte offsets are exercised too.
const std::string kPrefix = "Tamberlo鼠标助手_";

TEST(LogNames, TimestampParser) {
    struct Case {
        std::string name;
        bool rotated;
    } cases[] = {
        {kPrefix + "2025-03-01_09-05-07.log", true},
        {kPrefix + "2025-03-01_09-05-07.log.bak", true},
        {kPrefix + "2024-02-29_23-59-59.log", true},
        {kPrefix + "2025-02-29_10-00-00.log", false},
        {kPrefix + "2025-13-01_10-00-00.log", false},
        {kPrefix + "2025-03-01_24-00-00.log", false},
        {kPrefix + "2025-3-1_9-5-7.log", false},
        {kPrefix + "2025-03-01_09-05-07x.log", false},
        {kPrefix + "backup.log", false},
        {kPrefix + "2025-03-01_09-05-07.txt", false},
        {kPrefix + "2025-03-01_09-05-07.bak", false},
        {kPrefix + ".log", false},
        {"Tamberlo鼠标助手.log", false},
        {"tamberlo-cursor_2025-03-01_09-05-07.log", false},
        {kPrefix + "2025-03-01_09-05-07\xff.log", false},
    };
    // The refused names fail at different steps: "2025-3-1_9-5-7" has 14 bytes instead of 19,
    // month 13 and hour 24 have the right shape but are out of range, and the \xff byte is not
    // valid UTF-8.
    for (const auto& c : cases) EXPECT_EQ(logging::parse_log_timestamp(kPrefix, c.name), c.rotated) << c.name;
}

TEST(LogNames, PruneKeepsTheSixNewestAndNothingElseIsTouched) {
    const fs::path dir = fs::temp_directory_path() / "tamberlo-prune-test";
    // Leftovers of an interrupted run would show up in the final comparison.
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto touch = [&](const std::string& name) { std::ofstream(dir / fs::path(std::u8string(name.begin(), name.end()))) << "x"; };
    const std::vector<std::string> rotated = {
        kPrefix + "2025-01-01_00-00-00.log", kPrefix + "2025-01-02_00-00-00.log",
        kPrefix + "2025-01-03_00-00-00.log", kPrefix + "2025-01-04_00-00-00.log",
        kPrefix + "2025-01-04_00-00-00.log.bak", kPrefix + "2025-01-05_00-00-00.log",
        kPrefix + "2025-01-06_00-00-00.log", kPrefix + "2025-01-07_00-00-00.log"};
    // None of these may be deleted, however old the name looks: month 99 is no date, and the one
    // from 2020 ends in .txt.
    const std::vector<std::string> others = {"Tamberlo鼠标助手.log", kPrefix + "notes.log", kPrefix + "2025-99-01_00-00-00.log",
                                             "tamberlo-cursor.log", kPrefix + "2020-01-01_00-00-00.txt"};
    for (const auto& n : rotated) touch(n);
    for (const auto& n : others) touch(n);
    logging::prune_rotated_logs(dir, "Tamberlo鼠标助手");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto n = entry.path().filename().u8string();
        left.emplace(n.begin(), n.end());
    }
    std::set<std::string> expected(others.begin(), others.end());
    // Newest first by name: 07, 06, 05, 04.log.bak, 04.log, 03.
    for (std::size_t i = 2; i < rotated.size(); ++i) expected.insert(rotated[i]);
    EXPECT_EQ(left, expected);
    fs::remove_all(dir);
    logging::prune_rotated_logs(dir, "Tamberlo鼠标助手");  // a missing folder is silent
}

}  // namespace
