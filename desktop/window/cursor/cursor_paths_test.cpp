/*
 * Runs the path rule against a harness with its own folder tree, first directly and then through
 * the commands that accept paths. A shared list of forbidden forms feeds both, so a form added
 * there is tested in each place. Refusals are compared as whole strings, which fixes the error
 * text as well as the verdict. Tests that go through commands must register the real rule first,
 * since the harness brings its own.
 */
#include "desktop/window/cursor/cursor_paths.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/log.h"
#include "cursor_protocol/local_path.h"
#include "desktop/command/test_harness.h"
#include "shell/plugin/scope.h"

namespace tamberlo_desktop_lib::window::cursor {
namespace {

namespace fs = std::filesystem;
using command::testing::error_of;
using command::testing::Harness;
using cursor_protocol::SkinData;
using nlohmann::json;

// Creates the parent folders first, because opening an ofstream in a missing folder fails without
// an exception.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The expected refusal text: the fixed prefix followed by the path exactly as it was given.
std::string refused(const std::string& path) { return std::string(cursor_protocol::kPathNotAllowed) + path; }

json skin_json(const std::string& normal) {
    return {{"encrypted", false}, {"normal", normal}, {"left", ""}, {"right", ""},
            {"offset_x", 0},      {"offset_y", 0},    {"size", 64}};
}

// The forms that must never reach the overlay: other hosts, devices, raw paths, relative paths,
// a climb out of an allowed folder, and a local file outside every allowed folder.
std::vector<std::string> forbidden_paths(const Harness& h) {
    // The last entry lies inside an allowed folder but is refused for its name: CON is a reserved
    // device name on Windows, even with an extension. The entry with ".." starts in an allowed
    // folder and ends outside it.
    return {R"(\\attacker\share\a.png)",
            "//attacker/share/a.png",
            R"(\\?\UNC\attacker\share\a.png)",
            R"(\\.\PhysicalDrive0)",
            R"(\??\C:\a.png)",
            "skins/a.png",
            (h.folder / "roaming" / ".." / "outside" / "a.png").string(),
            (h.folder / "outside" / "a.png").string(),
            (h.folder / "roaming" / "skins" / "con.png").string()};
}

TEST(CursorPaths, AllowsAppFoldersAndPickedFilesOnly) {
    Harness h;
    const fs::path user_skin = h.folder / "roaming" / "skins" / "a.png";
    const fs::path pack_file = h.folder / "local" / "packs" / "p" / "Arrow.cur";
    const fs::path builtin = h.folder / "res" / "resources" / "native-cursors" / "x" / "arrow.cur";
    const fs::path picked = h.folder / "outside" / "picked.png";
    for (const auto& p : {user_skin, pack_file, builtin, picked}) touch(p);

    for (const auto& p : {user_skin, pack_file, builtin})
        EXPECT_TRUE(check_cursor_path(*h.app, p.string())) << p;
    EXPECT_TRUE(check_cursor_path(*h.app, ""));
    // The same path is checked before and after the grant, so the grant is the only thing that can
    // change the answer.
    EXPECT_EQ(check_cursor_path(*h.app, picked.string()), base::fail(refused(picked.string())));
    shell::plugin::fs_scope(*h.app).allow_file(picked);  // what a dialog's pick does
    EXPECT_TRUE(check_cursor_path(*h.app, picked.string()));

    // Runs after the grant on purpose: a.png in the same outside folder must still be refused, so
    // picking one file does not open its folder.
    for (const auto& p : forbidden_paths(h))
        EXPECT_EQ(check_cursor_path(*h.app, p), base::fail(refused(p))) << p;
}

TEST(CursorPaths, LinkOutOfAnAllowedFolderIsRefused) {
    Harness h;
    const fs::path target = h.folder / "outside" / "secret.png";
    touch(target);
    fs::create_directories(h.folder / "roaming" / "skins");
    // As text, the path below stays inside the skins folder; only following the link shows that
    // the file lies elsewhere.
    fs::create_symlink(h.folder / "outside", h.folder / "roaming" / "skins" / "link");
    const std::string through_link = (h.folder / "roaming" / "skins" / "link" / "secret.png").string();
    EXPECT_EQ(check_cursor_path(*h.app, through_link), base::fail(refused(through_link)));
}

TEST(CursorPaths, EveryCommandThatTakesAPathRefusesEveryForbiddenForm) {
    Harness h;
    use_cursor_path_port(*h.app);  // the rule the program registers, in place of the harness's
    for (const auto& path : forbidden_paths(h)) {
        json pack = skin_json((h.folder / "roaming" / "packs" / "p" / "Arrow.cur").string());
        // Arrow is an allowed path and Help the forbidden one, so a check that looked at the first
        // role alone would not be enough. The pack's `normal` image is allowed too, which leaves
        // Help as the only reason to refuse.
        pack["native_pack"] = {{"Arrow", (h.folder / "roaming" / "packs" / "p" / "Arrow.cur").string()},
                               {"Help", path}};
        json left = skin_json((h.folder / "roaming" / "skins" / "a.png").string());
        // Only `left` is forbidden here, which shows that the check goes beyond the `normal`
        // image.
        left["left"] = path;
        const std::vector<std::pair<std::string, json>> calls = {
            {"set_skin", {{"data", skin_json(path)}}},
            {"set_skin", {{"data", left}}},
            {"set_skin", {{"data", pack}, {"waitForNative", true}}},
            {"set_native_cursor_mode", {{"enabled", false}, {"data", skin_json(path)}, {"size", 64}}},
            {"set_native_cursor_mode", {{"enabled", true}, {"data", pack}, {"size", 64}}},
            {"read_native_cursor_pack", {{"paths", {path}}}},
        };
        for (const auto& [cmd, payload] : calls)
            EXPECT_EQ(error_of(h.call(cmd, payload)), refused(path)) << cmd << " " << payload.dump();
    }
    // A refusal must come before any effect: after all the calls the fake cursor has received
    // neither an action nor a native skin request.
    EXPECT_TRUE(h.cursor->actions.empty());
    EXPECT_TRUE(h.cursor->native.empty());
    EXPECT_EQ(error_of(h.call("read_native_cursor_pack", {{"paths", {""}}})), refused(""));
}

TEST(CursorPaths, APathOverTheSystemsLimitIsRefusedUnquotedByEveryCommand) {
    Harness h;
    use_cursor_path_port(*h.app);
    const std::string folder = (h.folder / "roaming" / "skins").string() + "/";
    // Appends whole units until the byte length reaches the folder's length plus `units` times the
    // unit's size, so multi-byte characters are never cut.
    const auto inside = [&](std::size_t units, std::string_view unit) {
        std::string path = folder;
        while (path.size() < folder.size() + units * unit.size()) path += unit;
        return path;
    };
    const std::string refused_text = std::string(cursor_protocol::kPathNotAllowed) + "a path of ";
    // ASCII at the limit and one over; four-byte characters count two units each.
    const std::string at_limit = inside(32767 - folder.size(), "a");
    const std::string over = at_limit + "a";
    // With a folder of 40 ASCII bytes this adds 16364 characters of two units each: 32728 + 40 =
    // 32768, one over the limit. An odd length such as 41 gives 32769, which is over as well.
    const std::string pairs = inside(16384 - folder.size() / 2, "\xF0\x9F\x96\xB1");
    EXPECT_EQ(check_cursor_path(*h.app, over), base::fail(refused_text + "32768 UTF-16 units, longer than the system's 32767"));
    // Only the difference is checked: whether the path at the limit passes or is refused with its
    // text quoted, it must not get the length message.
    EXPECT_NE(check_cursor_path(*h.app, at_limit), check_cursor_path(*h.app, over)) << "at the limit the folder rule decides";
    ASSERT_FALSE(check_cursor_path(*h.app, pairs));
    // rfind with position 0 tests for a prefix. The exact count is left open, since it depends on
    // whether the folder's length is odd or even.
    EXPECT_EQ(check_cursor_path(*h.app, pairs).error().rfind(refused_text, 0), 0u);
    // The path has over 32,767 bytes, so a message this short cannot contain it.
    EXPECT_LT(check_cursor_path(*h.app, pairs).error().size(), 200u);
    json pack = skin_json((h.folder / "roaming" / "packs" / "p" / "Arrow.cur").string());
    pack["native_pack"] = {{"Help", over}};
    const std::vector<std::pair<std::string, json>> calls = {
        {"set_skin", {{"data", skin_json(over)}}},
        {"set_native_cursor_mode", {{"enabled", true}, {"data", pack}, {"size", 64}}},
        {"read_native_cursor_pack", {{"paths", {over}}}},
    };
    for (const auto& [cmd, payload] : calls)
        EXPECT_EQ(error_of(h.call(cmd, payload)), refused_text + "32768 UTF-16 units, longer than the system's 32767")
            << cmd;
    EXPECT_TRUE(h.cursor->actions.empty());
}

TEST(CursorPaths, StoredSkinWithAForbiddenPathIsDroppedWithAWarning) {
    Harness h;
    base::log::Capture log;
    SkinData good;
    // The file is never created, yet the skin is expected to pass: the rule judges where a path
    // points, not whether the file exists.
    good.normal = (h.folder / "roaming" / "skins" / "a.png").string();
    EXPECT_EQ(allowed_stored_skin(*h.app, good), std::optional<SkinData>(good));
    EXPECT_EQ(allowed_stored_skin(*h.app, std::nullopt), std::nullopt);
    SkinData bad = good;
    // The image path stays valid, so one bad pack file is enough to drop the whole skin.
    bad.native_pack = cursor_protocol::NativePackMap{{"Arrow", R"(\\attacker\share\a.cur)"}};
    EXPECT_EQ(allowed_stored_skin(*h.app, bad), std::nullopt);
    EXPECT_TRUE(log.contains(std::string("The stored skin is not used: ") + refused(R"(\\attacker\share\a.cur)")));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::cursor
