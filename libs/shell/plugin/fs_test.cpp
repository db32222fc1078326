/*
 * Drives the file commands through `route` and then checks the disk directly, without the plugin.
 * The fixture builds a throwaway folder tree and an App whose paths point into it, leaving some
 * folders beside those paths as forbidden ground. Helpers turn the callback reply into a plain
 * result, so a test reads as a sequence of calls. The order matters: files written in one step are
 * read, copied or removed in later ones, and an id from an open call is passed to the reads that
 * follow.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class FsPlugin : public ::testing::Test {
protected:
    // A folder named after the test keeps tests apart, and clearing it first drops what an
    // interrupted run left. `canonical` needs an existing path, so it runs after the folders are
    // made and before the App gets its paths. `roaming-evil` starts with the same letters as
    // `roaming`, to catch a scope check that compares plain text.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                (std::string("tamberlo-fs-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* dir : {"roaming", "roaming-evil", "local", "res", "outside"}) fs::create_directories(root_ / dir);
        root_ = fs::canonical(root_);
        std::ofstream(root_ / "outside/secret.txt") << "secret";
        app_ = std::make_unique<App>(Identity{"T", "1.0.0", "com.example.t"},
                                     Paths{root_ / "roaming", root_ / "local", root_ / "res", root_ / "docs"},
                                     std::make_unique<QueueLoop>());
        install_fs(*app_);
    }
    void TearDown() override {
        app_.reset();
        fs::remove_all(root_);
    }

    // Sends one command as webview `label` and waits up to 20 seconds. The promise is shared with
    // the callback because an answer may come after the wait has given up, when a promise on this
    // stack frame would be gone. A timeout comes back as a failed result, so a hung command fails
    // the test instead of blocking it.
    base::Result<json> call(const std::string& command, json args, const std::string& label = "settings") {
        auto promise = std::make_shared<std::promise<base::Result<json>>>();
        auto future = promise->get_future();
        route(*app_, InvokeRequest{label, "plugin:fs|" + command, std::move(args), std::nullopt},
              [promise](base::Result<json> r) { promise->set_value(std::move(r)); });
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return base::fail("no answer from " + command);
        return future.get();
    }
    // A failure is recorded but does not stop the test; the caller goes on with a null json.
    // `r.error()` is evaluated only when the check fails.
    json ok(const std::string& command, json args, const std::string& label = "settings") {
        auto r = call(command, std::move(args), label);
        EXPECT_TRUE(r) << command << ": " << r.error();
        return r ? *r : json();
    }
    std::string error(const std::string& command, json args, const std::string& label = "settings") {
        auto r = call(command, std::move(args), label);
        EXPECT_FALSE(r) << command << " answered " << (r ? r->dump() : "");
        return r ? std::string() : r.error();
    }
    std::string in(const std::string& relative) const { return (root_ / relative).string(); }
    // Reads the bytes without newline translation. A missing file gives an empty string too, so
    // absence has to be tested with `fs::exists`.
    static std::string slurp(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    fs::path root_;
    std::unique_ptr<App> app_;
};

TEST_F(FsPlugin, RefusesEveryPathOutsideTheScope) {
    const json app_data = {{"baseDir", "appData"}};
    // `given` is the path the error must quote, as the request sent it and not resolved. For a
    // copy it is the one of the two paths that was refused.
    struct Case {
        std::string command;
        json args;
        std::string given;
    };
    // The paths leave the scope in different ways: directly, by `..` in an absolute path, by `..`
    // from a base folder, and through a sibling with the same prefix. In the second copy `res/x`
    // does not exist, yet the answer is about the destination, so the scope is judged before the
    // source is looked for.
    const std::vector<Case> cases = {
        {"read_text_file", {{"path", in("outside/secret.txt")}}, in("outside/secret.txt")},
        {"read_file", {{"path", in("roaming/../outside/secret.txt")}}, in("roaming/../outside/secret.txt")},
        {"read_text_file", {{"path", "../outside/secret.txt"}, {"options", app_data}}, "../outside/secret.txt"},
        // A relative path without a base folder is not taken from the working folder.
        {"exists", {{"path", "config.json"}}, "config.json"},
        {"read_dir", {{"path", in("roaming-evil")}}, in("roaming-evil")},
        {"write_text_file", {{"path", in("outside/new.txt")}, {"data", "x"}}, in("outside/new.txt")},
        {"mkdir", {{"path", in("outside/made")}}, in("outside/made")},
        {"remove", {{"path", in("outside/secret.txt")}}, in("outside/secret.txt")},
        {"copy_file", {{"fromPath", in("outside/secret.txt")}, {"toPath", in("roaming/stolen.txt")}},
         in("outside/secret.txt")},
        {"copy_file", {{"fromPath", in("res/x")}, {"toPath", in("outside/x")}}, in("outside/x")},
        {"open", {{"path", in("outside/secret.txt")}}, in("outside/secret.txt")},
        {"read_text_file_lines", {{"path", "/etc/passwd"}}, "/etc/passwd"},
    };
    for (const auto& c : cases) EXPECT_EQ(error(c.command, c.args), "forbidden path: " + c.given) << c.command;

    // The program's folder is read, never changed: the application starts the programs in it.
    std::ofstream(root_ / "res/tamberlo-cursor.exe") << "program";
    const std::string program = in("res/tamberlo-cursor.exe");
    // Naming `resource` as the base folder gives no more rights than the absolute path, and
    // `append` alone is refused just as `write` is.
    const std::vector<Case> writes = {
        {"write_file", {{"path", program}, {"data", "AAAA"}}, program},
        {"write_text_file", {{"path", "tamberlo-cursor.exe"}, {"data", "x"}, {"options", {{"baseDir", "resource"}}}},
         "tamberlo-cursor.exe"},
        {"remove", {{"path", program}}, program},
        {"mkdir", {{"path", in("res/new")}}, in("res/new")},
        {"copy_file", {{"fromPath", in("roaming")}, {"toPath", program}}, program},
        {"open", {{"path", program}, {"options", {{"write", true}}}}, program},
        {"open", {{"path", program}, {"options", {{"append", true}}}}, program},
    };
    for (const auto& c : writes) EXPECT_EQ(error(c.command, c.args), "forbidden path: " + c.given) << c.command;
    EXPECT_EQ(slurp(root_ / "res/tamberlo-cursor.exe"), "program");
    EXPECT_EQ(ok("read_text_file", {{"path", program}}), "program");

    // The messages alone would not show that a refused command did nothing, so its possible traces
    // are looked for on disk.
    EXPECT_EQ(slurp(root_ / "outside/secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(root_ / "outside/new.txt"));
    EXPECT_FALSE(fs::exists(root_ / "outside/made"));
    EXPECT_FALSE(fs::exists(root_ / "roaming/stolen.txt"));
    EXPECT_EQ(error("exists", {{"path", "a"}, {"options", {{"baseDir", "nowhere"}}}}), "unknown folder: nowhere");
    EXPECT_EQ(error("exists", {{"path", 5}}), "invalid args `path` for command `exists`: invalid type: number, expected a string");
}

TEST_F(FsPlugin, WritesReadsAndListsFilesInTheApplicationFolders) {
    const json app_data = {{"baseDir", "appData"}};
    ok("mkdir", {{"path", "notes/deep"}, {"options", {{"baseDir", "appData"}, {"recursive", true}}}});
    ok("write_text_file", {{"path", "notes/a.txt"}, {"data", "héllo\n"}, {"options", app_data}});
    ok("write_text_file", {{"path", "notes/a.txt"}, {"data", "more"}, {"options", {{"baseDir", "appData"}, {"append", true}}}});
    EXPECT_EQ(ok("read_text_file", {{"path", in("roaming/notes/a.txt")}}), "héllo\nmore");
    // Replacing goes through a temporary that does not stay behind.
    ok("write_text_file", {{"path", in("roaming/notes/a.txt")}, {"data", "new"}});
    EXPECT_EQ(slurp(root_ / "roaming/notes/a.txt"), "new");
    EXPECT_FALSE(fs::exists(root_ / "roaming/notes/a.txt.tmp"));

    // The length is given because the first byte is zero and would end a C string. The literal is
    // split because `\xfe` would otherwise take `abc` as further hex digits. In base64 these seven
    // bytes are `AAH//mFiYw==`.
    const std::string binary("\x00\x01\xff\xfe" "abc", 7);
    ok("write_file", {{"path", in("local/b.bin")}, {"data", "AAH//mFiYw=="}});
    EXPECT_EQ(slurp(root_ / "local/b.bin"), binary);
    EXPECT_EQ(ok("read_file", {{"path", "b.bin"}, {"options", {{"baseDir", "appLocalData"}}}}), "AAH//mFiYw==");
    EXPECT_EQ(error("write_file", {{"path", in("local/c.bin")}, {"data", "not base64!"}}),
              "invalid args `data` for command `write_file`: not base64 text");

    const std::string missing = error("write_text_file", {{"path", in("local/none.txt")}, {"data", "x"}, {"options", {{"create", false}}}});
    EXPECT_NE(missing.find(in("local/none.txt")), std::string::npos) << missing;
    EXPECT_FALSE(fs::exists(root_ / "local/none.txt"));

    ok("copy_file", {{"fromPath", in("local/b.bin")}, {"toPath", in("roaming/notes/b.bin")}});
    EXPECT_EQ(slurp(root_ / "roaming/notes/b.bin"), binary);

    // A directory listing has no fixed order, so entries are looked up by name. Three are
    // expected: `deep`, `a.txt` and `b.bin`; a temporary left by a write would make a fourth.
    auto entries = ok("read_dir", {{"path", in("roaming/notes")}});
    std::map<std::string, json> by_name;
    for (auto& e : entries) by_name[e.at("name").get<std::string>()] = e;
    ASSERT_EQ(by_name.size(), 3u) << entries.dump();
    EXPECT_EQ(by_name["deep"], (json{{"name", "deep"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}}));
    EXPECT_EQ(by_name["a.txt"].at("isFile"), true);

    EXPECT_EQ(ok("exists", {{"path", in("roaming/notes/a.txt")}}), true);
    EXPECT_EQ(ok("exists", {{"path", in("roaming/notes/zz")}}), false);
    // A folder that is not empty goes only when asked for recursively.
    const std::string not_empty = error("remove", {{"path", in("roaming/notes")}});
    EXPECT_NE(not_empty.find("cannot remove " + in("roaming/notes") + ": "), std::string::npos) << not_empty;
    ok("remove", {{"path", in("roaming/notes")}, {"options", {{"recursive", true}}}});
    EXPECT_FALSE(fs::exists(root_ / "roaming/notes"));
    EXPECT_NE(error("mkdir", {{"path", in("roaming")}}).find("cannot create the folder"), std::string::npos);
}

TEST_F(FsPlugin, RecursiveRemoveTakesLinksAwayWithoutWalkingThroughThem) {
    // Below roaming/cache: links to a folder outside, to a file outside, to a folder elsewhere in
    // the scope, a dangling one, and a real file and folder.
    fs::create_directories(root_ / "outside/docs/deeper");
    std::ofstream(root_ / "outside/docs/deeper/keep.txt") << "keep";
    fs::create_directories(root_ / "local/shared");
    std::ofstream(root_ / "local/shared/mine.txt") << "mine";
    fs::create_directories(root_ / "roaming/cache/real/sub");
    std::ofstream(root_ / "roaming/cache/real/sub/a.txt") << "a";
    fs::create_directory_symlink(root_ / "outside/docs", root_ / "roaming/cache/docs");
    fs::create_directory_symlink(root_ / "outside/docs", root_ / "roaming/cache/real/sub/nested-docs");
    fs::create_symlink(root_ / "outside/secret.txt", root_ / "roaming/cache/secret.txt");
    fs::create_directory_symlink(root_ / "local/shared", root_ / "roaming/cache/shared");
    // A removal that asked about the target instead of the link would take this entry for missing
    // and leave the folder non-empty.
    fs::create_symlink(root_ / "outside/gone", root_ / "roaming/cache/dangling");

    // Allowed although some links inside lead out of the scope: the path named is in it, and the
    // links below are removed as entries.
    ok("remove", {{"path", in("roaming/cache")}, {"options", {{"recursive", true}}}});
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "roaming/cache")));
    EXPECT_EQ(slurp(root_ / "outside/docs/deeper/keep.txt"), "keep");
    EXPECT_EQ(slurp(root_ / "outside/secret.txt"), "secret");
    EXPECT_EQ(slurp(root_ / "local/shared/mine.txt"), "mine");

    // A link named directly goes itself, whatever it leads to in the scope; one that leads out of
    // the scope is not the page's to touch.
    fs::create_directory_symlink(root_ / "local/shared", root_ / "roaming/to-shared");
    // No `recursive` is given and `local/shared` is not empty, so this succeeds only if the link
    // itself is what gets removed.
    ok("remove", {{"path", in("roaming/to-shared")}});
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "roaming/to-shared")));
    EXPECT_EQ(slurp(root_ / "local/shared/mine.txt"), "mine");
    fs::create_directory_symlink(root_ / "outside/docs", root_ / "roaming/out");
    // The named path itself resolves to `outside/docs`, so it is refused even though the link lies
    // in `roaming`. The message quotes the link, not its target.
    EXPECT_EQ(error("remove", {{"path", in("roaming/out")}, {"options", {{"recursive", true}}}}),
              "forbidden path: " + in("roaming/out"));
    EXPECT_EQ(slurp(root_ / "outside/docs/deeper/keep.txt"), "keep");
}

TEST_F(FsPlugin, RefusesTextThatIsNotUtf8AndFilesTooLargeToRead) {
    // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it; `(` is
    // 0x28.
    std::ofstream(root_ / "local/bad.txt", std::ios::binary) << "ok\xc3(";
    EXPECT_EQ(error("read_text_file", {{"path", in("local/bad.txt")}}), "the file is not UTF-8 text: " + in("local/bad.txt"));
    std::ofstream(root_ / "local/big.bin").close();
    fs::resize_file(root_ / "local/big.bin", (32ull << 20) + 1);  // sparse: costs no disk
    const std::string too_large =
        "the file is too large to read at once (one reply carries at most 32 MiB): " + in("local/big.bin");
    EXPECT_EQ(error("read_file", {{"path", in("local/big.bin")}}), too_large);
    EXPECT_EQ(error("read_text_file", {{"path", in("local/big.bin")}}), too_large);
    // This test has opened no file, yet the answer is about the length, so `len` is judged before
    // `rid`.
    EXPECT_EQ(error("read", {{"rid", 1}, {"len", (32ll << 20) + 1}}),
              "cannot read more than 32 MiB at once (one reply carries at most 32 MiB)");
    // Exactly the cap still fits in one reply.
    fs::resize_file(root_ / "local/big.bin", 32ull << 20);
    // The content comes back as base64, four characters for three bytes, so 33,554,432 bytes
    // become 44,739,244 characters in the reply.
    EXPECT_TRUE(call("read_file", {{"path", in("local/big.bin")}}));
}

TEST_F(FsPlugin, HandlesBelongToTheWebviewThatOpenedThem) {
    const auto wrote = ok("open", {{"path", in("local/h.bin")}, {"options", {{"write", true}, {"create", true}}}});
    ASSERT_TRUE(wrote.is_number_integer());
    EXPECT_EQ(ok("write", {{"rid", wrote}, {"data", "aGVsbG8="}}), 5);
    // The writing handle is still open, so the reads below see `hello` only if the write has
    // reached the file and is not waiting in a buffer.
    const auto rid = ok("open", {{"path", in("local/h.bin")}});
    // The handle keeps its position: 3 bytes (`hel`), then the 2 that remain (`lo`) though 10 were
    // asked for, then 0. The end of the file is a normal reply, not an error.
    EXPECT_EQ(ok("read", {{"rid", rid}, {"len", 3}}), (json{{"data", "aGVs"}, {"nread", 3}}));
    EXPECT_EQ(ok("read", {{"rid", rid}, {"len", 10}}), (json{{"data", "bG8="}, {"nread", 2}}));
    EXPECT_EQ(ok("read", {{"rid", rid}, {"len", 10}}), (json{{"data", ""}, {"nread", 0}}));
    // Another window does not reach this window's files.
    EXPECT_EQ(error("read", {{"rid", rid}, {"len", 1}}, "toolbar"), "no open file with resource id " + rid.dump());
    EXPECT_EQ(error("open", {{"path", in("local/h.bin")}, {"options", {{"create", true}}}}),
              "invalid open options: creating or truncating a file needs write or append");
    EXPECT_NE(error("open", {{"path", in("local/h.bin")}, {"options", {{"write", true}, {"createNew", true}}}})
                  .find("cannot open " + in("local/h.bin")),
              std::string::npos);

    // At most 64 per webview: the least recently used one goes.
    std::vector<json> rids;
    for (int i = 0; i < 64; ++i) rids.push_back(ok("open", {{"path", in("local/h.bin")}}, "whiteboard"));
    ok("read", {{"rid", rids[0]}, {"len", 1}}, "whiteboard");  // now the second is the oldest
    // The 65th open pushes out `rids[1]`. Going by the time of opening alone would drop `rids[0]`,
    // which the read above has made recent again.
    ok("open", {{"path", in("local/h.bin")}}, "whiteboard");
    EXPECT_TRUE(call("read", {{"rid", rids[0]}, {"len", 1}}, "whiteboard"));
    EXPECT_FALSE(call("read", {{"rid", rids[1]}, {"len", 1}}, "whiteboard"));
    EXPECT_TRUE(call("read", {{"rid", rid}, {"len", 1}}));  // other webviews keep theirs
}

TEST_F(FsPlugin, ReadsLinesUntilTheEndAndThenClosesTheReader) {
    std::ofstream(root_ / "local/lines.txt", std::ios::binary) << "a\r\nb\n\nlast";
    const auto rid = ok("read_text_file_lines", {{"path", in("local/lines.txt")}});
    // Each answer pairs a text with an end flag. `\r\n` and `\n` are both cut off, the blank line
    // stays as an empty string, and `last` counts though no newline follows it. Null in the
    // closing pair keeps the end apart from a blank line.
    const std::vector<json> expected = {json::array({"a", false}), json::array({"b", false}), json::array({"", false}),
                                        json::array({"last", false}), json::array({nullptr, true})};
    for (const auto& line : expected) EXPECT_EQ(ok("read_text_file_lines_next", {{"rid", rid}}), line);
    // The answer that reported the end also closed the reader, so a caller must stop asking once
    // the flag is true.
    EXPECT_EQ(error("read_text_file_lines_next", {{"rid", rid}}), "no open file with resource id " + rid.dump());
    // A reader's id is not a file handle.
    const auto lines = ok("read_text_file_lines", {{"path", in("local/lines.txt")}});
    EXPECT_FALSE(call("read", {{"rid", lines}, {"len", 1}}));
}

}  // namespace
}  // namespace shell::plugin
