/*
 * Drives the path commands through testing::call and compares their answers and error texts. All
 * tests share one App, built on first use, whose folders are plain names that need not exist,
 * because the commands only work on text. The first two tests run tables of cases, one for results
 * and one for the caps, and the last compares with the current folder and the temporary folder of
 * the running process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/main_loop.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/test_call.h"

namespace shell::plugin {
namespace {

using nlohmann::json;

// Built once for the whole process and shared by the tests, so a test must not change it. The
// folders stand in the order app data, local data, resources and documents, as the
// resolve_directory cases show.
App& path_app() {
    static App app({"T", "1.0.0", "com.example.t"},
                   {"/data/roaming/com.example.t", "/data/local/com.example.t", "/opt/t", "/home/u/Documents"},
                   std::make_unique<QueueLoop>());
    // The comma expression runs install_path and yields true, so the static's single
    // initialization installs the plug-in exactly once, however often path_app is called.
    static bool installed = (install_path(app), true);
    (void)installed;
    return app;
}

TEST(PathPlugin, AnswersPathTextOperations) {
    // An object in expected marks a refusal. This works because the path commands answer with a
    // string or a boolean, never with an object.
    struct Case {
        std::string command;
        json args;
        json expected;  // a value, or an error text under "error"
    };
    // Trailing separators go before a path is taken apart, so the parent of "/a/b/" is "/a" and
    // not "/a/b". json::array() is spelled out for the empty list because empty braces would make
    // a null, which reads as a missing key. The folder names mind case: "appData" is known and
    // "AppData" is not.
    const std::vector<Case> cases = {
        {"basename", {{"path", "/a/b/skin.png"}}, "skin.png"},
        {"basename", {{"path", "/a/b/skin.png"}, {"ext", ".png"}}, "skin"},
        {"basename", {{"path", "/a/b/skin.png"}, {"ext", ".gif"}}, "skin.png"},
        // Only a matching ending goes, not every occurrence.
        {"basename", {{"path", "/a/png.png"}, {"ext", "png"}}, "png."},
        {"basename", {{"path", "/a/.png"}, {"ext", ".png"}}, ".png"},
        {"basename", {{"path", "/a/b/"}}, "b"},
        {"basename", {{"path", "/"}}, {{"error", "the path has no base name"}}},
        {"dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
        {"dirname", {{"path", "/a/b/"}}, "/a"},
        {"dirname", {{"path", "c.txt"}}, ""},
        {"dirname", {{"path", "/"}}, {{"error", "the path has no parent folder"}}},
        {"extname", {{"path", "/a/b.tar.gz"}}, "gz"},
        {"extname", {{"path", "/a/b"}}, ""},
        {"extname", {{"path", "/a/.hidden"}}, ""},
        {"is_absolute", {{"path", "/a"}}, true},
        {"is_absolute", {{"path", "a/b"}}, false},
        {"join", {{"paths", {"/a", "b/../c", "./d.txt"}}}, "/a/c/d.txt"},
        {"join", {{"paths", {"a", "/b"}}}, "/b"},
        {"join", {{"paths", json::array()}}, "."},
        {"join", {{"paths", {"a", 1}}}, {{"error", "invalid args `paths` for command `join`: expected an array of strings"}}},
        {"normalize", {{"path", "/a/./b//../c"}}, "/a/c"},
        {"normalize", {{"path", "a/.."}}, "."},
        {"resolve", {{"paths", {"/x", "y", "../z"}}}, "/x/z"},
        {"resolve_directory", {{"directory", "appData"}}, "/data/roaming/com.example.t"},
        {"resolve_directory", {{"directory", "appConfig"}, {"path", "config.json"}}, "/data/roaming/com.example.t/config.json"},
        {"resolve_directory", {{"directory", "appLocalData"}, {"path", "skins/a"}}, "/data/local/com.example.t/skins/a"},
        {"resolve_directory", {{"directory", "appLog"}}, "/data/local/com.example.t/logs"},
        {"resolve_directory", {{"directory", "appCache"}}, "/data/local/com.example.t/cache"},
        {"resolve_directory", {{"directory", "resource"}, {"path", "resources/native-cursors"}}, "/opt/t/resources/native-cursors"},
        {"resolve_directory", {{"directory", "document"}}, "/home/u/Documents"},
        {"resolve_directory", {{"directory", "AppData"}}, {{"error", "unknown folder: AppData"}}},
        {"resolve_directory", {}, {{"error", "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key directory"}}},
    };
    for (const auto& c : cases) {
        auto r = testing::call(path_app(), "plugin:path|" + c.command, c.args);
        if (c.expected.is_object()) {
            // The answer is dumped only if there is one, as the message is built just when the
            // call succeeded against expectation.
            ASSERT_FALSE(r) << c.command << " " << c.args.dump() << " answered " << (r ? r->dump() : "");
            EXPECT_EQ(r.error(), c.expected.at("error"));
        } else {
            ASSERT_TRUE(r) << c.command << " " << c.args.dump() << ": " << r.error();
            EXPECT_EQ(*r, c.expected) << c.command << " " << c.args.dump();
        }
    }
}

TEST(PathPlugin, RefusesPathsBeyondItsCapsWithTheArgumentText) {
    // 31 bytes times 1024 parts is 31,744, below the cap of 32,768 bytes, so at_cap meets the part
    // and component caps exactly without touching the length cap.
    const std::string part(31, 'a');
    json at_cap = json::array();
    for (int i = 0; i < 1024; ++i) at_cap.push_back(part);  // 1024 parts, 31,744 bytes
    // Far over the part cap, to show that the number of parts is judged before their contents: the
    // error names the parts and not the bytes or components.
    json million = json::array();
    for (int i = 0; i < 1'000'000; ++i) million.push_back("a");
    // Each "/a" adds one separator, so the text counts as 1,026 components, over the cap while its
    // length is far below the other one.
    std::string deep;  // 1,025 names below the root in 2,050 bytes
    for (int i = 0; i < 1025; ++i) deep += "/a";
    // One byte over the length cap, with no separator, so only the length can refuse it.
    const std::string long_part(32 * 1024 + 1, 'a');
    struct Case {
        std::string command;
        json args;
        std::string error;  // empty: answered
    };
    const std::string join = "invalid args `paths` for command `join`: ";
    // Cutting five characters from deep takes three separators with them: 1,022 remain, which
    // count as 1,023 components, and the extra "a" makes 1,024, just allowed. The lambdas copy
    // at_cap and add one part to reach 1,025.
    const std::vector<Case> cases = {
        {"join", {{"paths", at_cap}}, ""},
        {"join", {{"paths", million}}, join + "more than 1024 parts"},
        {"join", {{"paths", [&] { json p = at_cap; p.push_back("a"); return p; }()}}, join + "more than 1024 parts"},
        {"join", {{"paths", {long_part}}}, join + "the path is longer than 32768 bytes"},
        {"join", {{"paths", {deep}}}, join + "the path has more than 1024 components"},
        {"join", {{"paths", {deep.substr(5), "a"}}}, ""},  // 1024 components in all
        {"resolve", {{"paths", [&] { json p = at_cap; p.push_back("a"); return p; }()}},
         "invalid args `paths` for command `resolve`: more than 1024 parts"},
        {"normalize", {{"path", long_part}}, "invalid args `path` for command `normalize`: the path is longer than 32768 bytes"},
        {"normalize", {{"path", deep}}, "invalid args `path` for command `normalize`: the path has more than 1024 components"},
        {"basename", {{"path", deep}}, "invalid args `path` for command `basename`: the path has more than 1024 components"},
        {"resolve_directory", {{"directory", "appData"}, {"path", long_part}},
         "invalid args `path` for command `resolve_directory`: the path is longer than 32768 bytes"},
    };
    for (const auto& c : cases) {
        auto r = testing::call(path_app(), "plugin:path|" + c.command, c.args);
        // Only the fact of an answer is checked here, since the joined text itself is not what the
        // caps are about.
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.command << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.command;
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

// Compares with the process's own state, so the expected values are worked out at run time and the
// current folder must not change during the test.
TEST(PathPlugin, ResolvesRelativePathsAgainstTheCurrentFolderAndUserFoldersFromTheSystem) {
    auto here = testing::call(path_app(), "plugin:path|resolve", {{"paths", {"x", "y"}}});
    ASSERT_TRUE(here) << here.error();
    EXPECT_EQ(*here, (std::filesystem::current_path() / "x/y").string());
    auto temp = testing::call(path_app(), "plugin:path|resolve_directory", {{"directory", "temp"}});
    ASSERT_TRUE(temp) << temp.error();
    const char* tmpdir = std::getenv("TMPDIR");
    // A TMPDIR that is unset or empty falls back to "/tmp". The value is normalized before
    // comparing, because the command normalizes its answer too.
    EXPECT_EQ(*temp, tmpdir && *tmpdir ? std::filesystem::path(tmpdir).lexically_normal().string() : "/tmp");
}

}  // namespace
}  // namespace shell::plugin
