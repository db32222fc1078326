// The table against the checked-in list of the 123 commands, and the page declarations against the table.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "desktop/command/describe.h"
#include "desktop/command/table.h"

#ifndef TAMBERLO_SOURCE_DIR
// Used when the build does not define the source root. Fixture paths then resolve against the
// working directory, so the test has to run from the top of the source tree.
#define TAMBERLO_SOURCE_DIR "."
#endif

namespace tamberlo_desktop_lib::command {
namespace {

std::string read_file(const std::string& relative) {
    // Binary mode keeps line endings as stored, which the byte-for-byte comparisons need. A file
    // that cannot be opened gives empty text instead of an error, so callers check for that
    // themselves.
    std::ifstream in(std::string(TAMBERLO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    // A final newline adds no empty element: "a\nb\n" gives two lines.
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

TEST(CommandTable, MatchesTheCheckedInListOfCommands) {
    const auto expected = lines(read_file("desktop/command/testdata/commands.golden"));
    // ASSERT ends the test here, so a missing fixture shows up as one size of 0 and not as a
    // mismatch per line.
    ASSERT_EQ(expected.size(), 123u) << "fixture missing or short";
    const auto actual = lines(fixture_text());
    // Must hold before the loop, which indexes both vectors by the same i.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]);
}

TEST(CommandTable, NamesAreUniqueAnd28SyncAnd94AsyncCommands) {
    std::set<std::string_view> names;
    std::size_t sync = 0;
    for (const Row& row : rows()) {
        // insert reports false for a name already in the set, so a duplicate fails at its second
        // row.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_GE(row.name.size(), 8u) << row.name;
        EXPECT_LE(row.name.size(), 34u) << row.name;
        EXPECT_NE(row.name.size(), 9u) << row.name;
        // Compares addresses: the lookup has to return the table's own row, not an equal copy.
        EXPECT_EQ(find_row(row.name), &row);
        sync += row.mode == Mode::Sync;
    }
    EXPECT_EQ(rows().size(), 123u);
    EXPECT_EQ(sync, 29u);
}

// The checked-in page declarations are the ones this table generates; a row changed without
// regenerating fails here.
TEST(CommandTable, GeneratedTypeScriptIsUpToDate) {
    const std::string checked_in = read_file("web/src/shell/commands.gen.ts");
    ASSERT_FALSE(checked_in.empty()) << "web/src/shell/commands.gen.ts is missing";
    // A plain boolean check keeps both whole texts out of the failure output.
    EXPECT_TRUE(checked_in == typescript_text())
        << "web/src/shell/commands.gen.ts is out of date: run the tamberlo_command_tsgen target and check in its output";
}

TEST(CommandTable, TypeScriptDeclaresEveryCommandWithItsKeys) {
    const std::string ts = typescript_text();
    for (const Row& row : rows()) {
        // The indent and the text after the name stop a command from matching inside a longer
        // command's name.
        const std::string head = "  " + std::string(row.name) + ": { args: {";
        const auto at = ts.find(head);
        // Stops before substr, which would throw if given npos as its start.
        ASSERT_NE(at, std::string::npos) << row.name;
        const std::string line = ts.substr(at, ts.find('\n', at) - at);
        for (const ParamInfo& p : row.params) {
            if (p.kind == ParamInfo::Kind::Required) {
                // The leading space keeps a key such as "id" from matching the end of "windowId",
                // and ": " without "?" tells a required key from an optional one.
                EXPECT_NE(line.find(" " + p.key + ": "), std::string::npos) << line;
            } else if (p.kind == ParamInfo::Kind::Optional) {
                EXPECT_NE(line.find(" " + p.key + "?: "), std::string::npos) << line;
            }
        }
        // The closing " }" pins the whole reply type: "boolean" does not pass for "boolean |
        // null".
        EXPECT_NE(line.find("result: " + row.reply_ts + " }"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::command
