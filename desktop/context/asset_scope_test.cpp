/*
 * Checks the scope from both sides: the patterns of the real application context against sample
 * paths, then hand-written patterns that make must refuse. The paths are invented and no files are
 * created for them, so the answers rest on the paths alone.
 */
#include "desktop/context/asset_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/context/app_context.h"

namespace tamberlo_desktop_lib::context {
namespace {

namespace fs = std::filesystem;

TEST(AssetScope, ShowsOnlyTheApplicationsFoldersSkinsAndCursorPacks) {
    const fs::path root = fs::temp_directory_path() / "tamberlo-asset-scope";
    // The bases lie in separate sub-folders of one root, so a permitted path points to the base
    // that let it in.
    const shell::Paths paths{root / "roaming/app", root / "local/app", root / "program", root / "docs"};
    const AppContext ctx = build_app_context();
    auto scope = AssetScope::make(ctx.config.asset_protocol_scope, paths);
    ASSERT_TRUE(scope) << scope.error();
    // The refused paths cover different mistakes: "local/app-evil" shares the text "local/app" but
    // is another folder, the path with ".." starts in skins and ends at local/other/x.png, and the
    // last one is relative.
    const std::vector<std::pair<fs::path, bool>> cases = {
        {root / "local/app/skins/blue/normal.png", true},
        {root / "local/app/native-cursor-packs/p1/arrow.cur", true},
        {root / "local/app/native-cursor-drafts/d1/pack.json", true},
        {root / "program/resources/native-cursors/classic/arrow.cur", true},
        {root / "roaming/app/config.json", true},
        {root / "docs/photo.png", false},
        {root / "local/other/skins/x.png", false},
        {root / "local/app-evil/skins/x.png", false},
        {root / "local/app/skins/../../other/x.png", false},
        {"/etc/passwd", false},
        {"skins/blue/normal.png", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(scope->permits(path), expected) << path;
}

TEST(AssetScope, RefusesPatternsThatReachFurtherThanAFolderOfTheApplication) {
    const shell::Paths paths{"/r/app", "/l/app", "/p", {}};
    for (const char* bad : {"**", "/**", "$HOME/**", "$APPDATA", "$APPDATA/*", "$APPDATA/../**", "$APPDATA/a/./**",
                            "$APPDATA/a*/**", "C:/**", "$appdata/**"}) {
        auto scope = AssetScope::make(std::vector<std::string>{bad}, paths);
        ASSERT_FALSE(scope) << bad;
        EXPECT_EQ(scope.error(), std::string("not an asset scope pattern: ") + bad);
    }
    // A folder this run does not know names nothing, instead of everything.
    auto scope = AssetScope::make(std::vector<std::string>{"$RESOURCE/**", "$APPLOCALDATA/skins/**"},
                                  shell::Paths{"/r/app", "/l/app", {}, {}});
    ASSERT_TRUE(scope) << scope.error();
    // Only the second pattern leaves a folder; the first is well formed, but its base is empty.
    EXPECT_EQ(scope->folders(), std::vector<fs::path>{"/l/app/skins"});
    EXPECT_FALSE(scope->permits("/x"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::context
