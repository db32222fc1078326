/*
 * Checks what pages may open, how stored bookmarks are judged, which links may leave for the
 * browser, and how page log records are written. The opener tests build a small tree under the
 * temporary folder, hand its folders to an App and compare whole error texts. Nothing can really
 * be opened here, so "failed to open target" means the target passed the checks and "not allowed
 * to open" means it was refused. The log test reads its records back through a Capture, and the
 * last test calls its check directly, without an App.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "shell/main_loop.h"
#include "shell/plugin/opener.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/test_call.h"

namespace shell::plugin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(OpenerPlugin, OpensOnlyAllowedAddressesAndContentFilesInTheScope) {
    const fs::path root = fs::temp_directory_path() / "tamberlo-opener";
    // A failed ASSERT leaves the test before the clean-up at its end, so a tree from an earlier
    // run may still stand here, and create_symlink throws when the link already exists.
    fs::remove_all(root);
    fs::create_directories(root / "data/logs");
    // The capitals in notes.TXT and run.BAT check that extensions are compared without regard to
    // case, once for a kind that opens and once for a kind that does not.
    std::vector<std::string> files = {"shot.png", "notes.TXT", "talk.pptx", "clip.mp4", "run.BAT", "tool"};
    // Kinds that run code, each of which a block list once missed or could miss.
    const std::vector<std::string> running = {"x.exe", "x.chm", "x.hlp", "x.py", "x.rdp", "x.msix",
                                              "x.appinstaller", "x.xll", "x.searchConnector-ms", "x.jnlp", "x.wsc",
                                              "x.website", "x.iso", "x.html", "x.svg", "x.docm", "x.lnk", "x.ps1"};
    files.insert(files.end(), running.begin(), running.end());
    // Every name gets a real file of one byte, so a refusal below cannot be put down to a missing
    // file, except for missing.png, which is left out on purpose.
    for (const auto& name : files) std::ofstream(root / "data" / name) << "x";
    fs::create_symlink(root / "data/run.BAT", root / "data/innocent.png");
    // Only the first folder exists on disk, and the fourth is left empty. The opener is installed
    // before the first call, as the registry would otherwise answer that the command is not found.
    App app({"T", "1.0.0", "com.example.t"}, {root / "data", root / "local", root / "res", {}},
            std::make_unique<QueueLoop>());
    install_opener(app);
    const std::string data = (root / "data").string();
    const std::string opened = "failed to open target: ";  // the system has no desktop here
    const std::string refused = "not allowed to open: ";
    // Accepted targets come back normalized: logs/../shot.png is reported as shot.png. Refused
    // ones come back as they were sent. The mailto cases hide the word attach: %41 is "A", %2561
    // becomes %61 and then "a" when decoded twice, and %3F is the "?" that starts the query. The
    // target data/../local-evil begins with the same text as the folder root/local, so comparing
    // plain text instead of whole path components would count it as inside.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"https://example.com/help?a=1", opened + "https://example.com/help?a=1"},
        {"HTTP://example.com", opened + "HTTP://example.com"},
        {"mailto:someone@example.com", opened + "mailto:someone@example.com"},
        {"mailto:someone@example.com?subject=Hi&body=attached", opened + "mailto:someone@example.com?subject=Hi&body=attached"},
        {"tel:+4912345", opened + "tel:+4912345"},
        {data + "/logs", opened + data + "/logs"},
        {data + "/logs/../shot.png", opened + data + "/shot.png"},
        {data + "/notes.TXT", opened + data + "/notes.TXT"},
        {data + "/talk.pptx", opened + data + "/talk.pptx"},
        {data + "/clip.mp4", opened + data + "/clip.mp4"},
        {"mailto:a@example.com?attach=C:\\secret.txt", refused + "mailto:a@example.com?attach=C:\\secret.txt"},
        {"mailto:a@example.com?subject=x&Attachment=a.txt", refused + "mailto:a@example.com?subject=x&Attachment=a.txt"},
        {"mailto:a@example.com?%41ttach=a.txt", refused + "mailto:a@example.com?%41ttach=a.txt"},
        {"mailto:a@example.com?%2561ttach=a.txt", refused + "mailto:a@example.com?%2561ttach=a.txt"},
        {"mailto:a@example.com%3Fattach=a.txt", refused + "mailto:a@example.com%3Fattach=a.txt"},
        {"file:///etc/passwd", refused + "file:///etc/passwd"},
        {"javascript:alert(1)", refused + "javascript:alert(1)"},
        {"ms-settings:privacy", refused + "ms-settings:privacy"},
        {"https:example.com", refused + "https:example.com"},
        {"https://", refused + "https://"},
        {"https://example.com/a b", refused + "https://example.com/a b"},
        {"/etc", refused + "/etc"},
        {data + "/../local-evil", refused + data + "/../local-evil"},
        {"logs", refused + "logs"},
        // The system would add ".exe" to a name without an extension.
        {data + "/tool", refused + data + "/tool"},
        {data + "/missing.png", refused + data + "/missing.png"},
        // A picture's name on a link to a script.
        {data + "/innocent.png", refused + data + "/innocent.png"},
    };
    for (const auto& name : running) cases.emplace_back(data + "/" + name, refused + data + "/" + name);
    cases.emplace_back(data + "/run.BAT", refused + data + "/run.BAT");
    // Each target goes through the page command and through open_for_page, and both must give the
    // same text, so a rule added to one road alone fails here.
    for (const auto& [target, expected] : cases) {
        auto r = testing::call(app, "plugin:shell|open", {{"path", target}});
        // ASSERT rather than EXPECT, since reading error() from a call that succeeded would have
        // nothing to read.
        ASSERT_FALSE(r) << target;
        EXPECT_EQ(r.error(), expected);
        // The application's own commands take the same road.
        auto direct = open_for_page(app, target);
        ASSERT_FALSE(direct) << target;
        EXPECT_EQ(direct.error(), expected);
    }
    // An https address with a host passes in the cases above, so this refusal can only come from
    // the "with" argument.
    auto with = testing::call(app, "plugin:shell|open", {{"path", "https://example.com"}, {"with", "notepad"}});
    ASSERT_FALSE(with);
    EXPECT_EQ(with.error(), "opening with a chosen program is not allowed");
    fs::remove_all(root);
}

// Pages can write toolbar.json and any file in their folders, so a stored bookmark is judged by
// where its target lies: inside those folders only content opens, outside anything that exists.
TEST(OpenerPlugin, BookmarksRunOnlyWhatAPageCouldNotHaveWritten) {
    // A folder name of its own keeps this tree apart from the first test's when both run at the
    // same time.
    const fs::path root = fs::temp_directory_path() / "tamberlo-bookmarks";
    fs::remove_all(root);
    fs::create_directories(root / "data/logs");
    fs::create_directories(root / "outside/folder");
    // All files hold the same byte, so only place, name and links can decide a case.
    for (const auto& name : {"data/audit.bat", "data/notes.txt", "data/tool", "outside/tool.exe", "outside/run"})
        std::ofstream(root / name) << "x";
    // A link outside that leads into the pages' folder, and one inside that leads out.
    fs::create_symlink(root / "data/audit.bat", root / "outside/audit.exe");
    // The target of this link opens when named by its own path, outside/tool.exe, but the link
    // lies in the pages' folder and is refused there in spite of its picture name.
    fs::create_symlink(root / "outside/tool.exe", root / "data/tool.png");
    // Behind this link the text of a path says outside while the file is inside. So
    // data-link/audit.bat must be refused and data-link/notes.txt still opens as content.
    fs::create_directory_symlink(root / "data", root / "outside/data-link");
    App app({"T", "1.0.0", "com.example.t"}, {root / "data", root / "local", root / "res", {}},
            std::make_unique<QueueLoop>());
    const std::string data = (root / "data").string();
    const std::string outside = (root / "outside").string();
    struct Case {
        std::string target;
        std::optional<OpenKind> kind;  // none: refused
    };
    // The pairs show the rule: a name without an extension is refused as data/tool but opens as
    // outside/run. Outside, the target must still exist, so missing.exe is refused, and a relative
    // name such as tool.exe is refused because it lies in no known folder.
    const std::vector<Case> cases = {
        {"https://example.com/a", OpenKind::Address},
        {"javascript:alert(1)", std::nullopt},
        {data + "/audit.bat", std::nullopt},
        {data + "/tool", std::nullopt},
        {data + "/tool.png", std::nullopt},
        {data + "/notes.txt", OpenKind::File},
        {data + "/logs", OpenKind::Folder},
        {outside + "/tool.exe", OpenKind::File},
        {outside + "/run", OpenKind::File},
        {outside + "/folder", OpenKind::Folder},
        {outside + "/missing.exe", std::nullopt},
        {outside + "/audit.exe", std::nullopt},
        {outside + "/data-link/audit.bat", std::nullopt},
        {outside + "/data-link/notes.txt", OpenKind::File},
        {"tool.exe", std::nullopt},
    };
    // checked_bookmark_target only decides, while open_stored_bookmark decides and then hands
    // over. Both run for each case, so the two cannot drift apart unseen.
    for (const auto& c : cases) {
        auto checked = checked_bookmark_target(app, c.target);
        auto opened = open_stored_bookmark(app, c.target);
        ASSERT_FALSE(opened) << c.target;
        // For a refused target both must fail with the same text, which shows that the opening
        // stopped at the check and never reached the system.
        if (!c.kind) {
            ASSERT_FALSE(checked) << c.target;
            EXPECT_EQ(checked.error(), "not allowed to open: " + c.target);
            EXPECT_EQ(opened.error(), checked.error());
            continue;
        }
        // Stops the test here on a refusal, as the lines below read the kind and the text out of
        // the checked result. The expected message uses that checked text, not the text of the
        // case.
        ASSERT_TRUE(checked) << c.target << ": " << checked.error();
        EXPECT_EQ(checked->kind, *c.kind) << c.target;
        // Handed to the system, which the portable build does not have.
        EXPECT_EQ(opened.error(), "failed to open target: " + checked->text) << c.target;
    }
    fs::remove_all(root);
}

// The target is built from the label of the calling webview: a call from "canvas" is recorded
// under "webview:canvas", whatever location the page names.
TEST(LogPlugin, WritesPageRecordsUnderTheWebviewsTarget) {
    App app({"T", "1.0.0", "com.example.t"}, {}, std::make_unique<QueueLoop>());
    install_log(app);
    // Must stand before the calls, as the records are read back from it afterwards.
    base::log::Capture capture;
    struct Case {
        json args;
        base::log::Level level;
        std::string target, message;
    };
    // Levels arrive as numbers: 1 is Trace, 3 Info, 4 Warn and 5 Error. The location and the key
    // values are appended to the message as name=value, so "slow" with ms "120" and n 3 becomes
    // "slow ms=120 n=3", with no quotes around the string.
    const std::vector<Case> cases = {
        {{{"level", 3}, {"message", "canvas ready"}}, base::log::Level::Info, "webview:canvas", "canvas ready"},
        {{{"level", 1}, {"message", "t"}}, base::log::Level::Trace, "webview:canvas", "t"},
        {{{"level", 5}, {"message", "bad"}, {"location", "tamberlo_desktop_lib"}}, base::log::Level::Error,
         "webview:canvas", "bad location=tamberlo_desktop_lib"},
        {{{"level", 4}, {"message", "slow"}, {"keyValues", {{"ms", "120"}, {"n", 3}}}}, base::log::Level::Warn,
         "webview:canvas", "slow ms=120 n=3"},
        // Line breaks reach the writer, which escapes them (log_plugin_test.cpp).
        {{{"level", 3}, {"message", "a\n[2025-01-01][00:00:00][ERROR][tamberlo_desktop_lib] fake"}},
         base::log::Level::Info, "webview:canvas", "a\n[2025-01-01][00:00:00][ERROR][tamberlo_desktop_lib] fake"},
    };
    for (const auto& c : cases) {
        auto r = testing::call(app, "plugin:log|log", c.args, "canvas");
        ASSERT_TRUE(r) << c.args.dump() << ": " << r.error();
    }
    const auto lines = capture.lines();
    // Guards the loop below, which uses one index for both lists.
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i].level, cases[i].level) << i;
        EXPECT_EQ(lines[i].target, cases[i].target) << i;
        EXPECT_EQ(lines[i].message, cases[i].message) << i;
    }
    // The levels 6 and 0 lie just outside the accepted range, and the others lack a message or
    // send the level as text. The caller is "update", which may log, so the arguments are what
    // fails.
    for (const json& bad : {json{{"level", 6}, {"message", "x"}}, json{{"level", 0}, {"message", "x"}},
                            json{{"level", 3}}, json{{"level", "info"}, {"message", "x"}}}) {
        EXPECT_FALSE(testing::call(app, "plugin:log|log", bad, "update")) << bad.dump();
    }
    // Granted to canvas and update only.
    auto refused = testing::call(app, "plugin:log|log", {{"level", 3}, {"message", "x"}}, "settings");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Command plugin:log|log not allowed by ACL");
    // The count has not moved since the good cases, so neither the malformed calls nor the refused
    // one left a record.
    EXPECT_EQ(capture.lines().size(), cases.size());
}

// Links that ask for a new window may leave for the browser, and nothing else may.
TEST(OpenerPlugin, NewWindowLinksAreOnlyWebAddressesWithAHost) {
    // Narrower than the opener's own list: mailto and tel open there but are no web address here.
    // The scheme may be in capitals, but "//" and a host must follow it, and a space anywhere
    // refuses the text.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.com/docs", true},  {"HTTP://example.com", true},
        {"https://", false},                 {"https:example.com", false},
        {"mailto:a@example.com", false},     {"tel:+4912345", false},
        {"file:///C:/x.exe", false},         {"javascript:alert(1)", false},
        {"C:\\Windows\\notepad.exe", false}, {"https://example.com/a b", false},
    };
    for (const auto& [text, web] : cases) EXPECT_EQ(is_web_address(text), web) << text;
}

}  // namespace
}  // namespace shell::plugin
