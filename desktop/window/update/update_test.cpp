/*
 * Exercises the version order, the launch error record, the saving before an installer runs, the
 * clean-up of old downloads, the start-up check and the hand-over. Fakes replace the HTTP client,
 * the platform and the tray, so no server or installer is needed. Much is judged by the log: a
 * Capture has to exist before the call whose lines it should hold. Where the code under test waits
 * for the main loop, the test runs that loop on a thread of its own and must quit it before
 * joining.
 */
#include "desktop/window/update/update.h"

#include <gtest/gtest.h>

#include <fstream>

#include <thread>

#include "base/log.h"
#include "desktop/context/app_context.h"
#include "desktop/app/services/fakes.h"
#include "shell/http.h"
#include "shell/store.h"
#include "shell/updater.h"
#include "shell/updater_fakes.h"

namespace tamberlo_desktop_lib::window::update {
namespace {

namespace fs = std::filesystem;

// Each pair is compared in both directions, so a comparison that is right one way only fails too.
// The expected values are exactly -1, 0 and 1, which is narrower than the sign the header
// promises.
TEST(UpdateVersionOrder, FollowsSemanticVersionPrecedence) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"2.6.0", "2.5.5", 1},
        {"2.5.5", "2.5.5", 0},
        {"2.5.4", "2.5.5", -1},
        {"2.5.10", "2.5.9", 1},
        {"10.0.0", "9.99.99", 1},
        {"3.0.0", "2.99.0", 1},
        {"2.6.0-beta.1", "2.6.0", -1},
        {"2.6.0-beta.1", "2.5.5", 1},
        {"2.6.0-alpha", "2.6.0-alpha.1", -1},
        {"2.6.0-alpha.1", "2.6.0-alpha.beta", -1},
        {"2.6.0-beta.2", "2.6.0-beta.11", -1},
        {"2.6.0-rc.1", "2.6.0-beta.11", 1},
        {"2.6.0+build.7", "2.6.0", 0},
    };
    for (const auto& [a, b, order] : cases) {
        auto x = context::parse_version(a);
        auto y = context::parse_version(b);
        // Both results are dereferenced below, so an unreadable entry in the table has to end the
        // test here.
        ASSERT_TRUE(x && y) << a << " " << b;
        EXPECT_EQ(compare_versions(*x, *y), order) << a << " against " << b;
        EXPECT_EQ(compare_versions(*y, *x), -order) << b << " against " << a;
        EXPECT_EQ(*is_newer(a, b), order > 0) << a << " against " << b;
    }
    // The check is on the result, not on the bool inside it: a missing part, a leading v, a
    // leading zero and an empty text each have to give an error rather than a plain "not newer".
    for (const char* unreadable : {"2.6", "v2.6.0", "2.06.0", ""}) EXPECT_FALSE(is_newer(unreadable, "2.5.5")) << unreadable;
}

// Compares the dumped text instead of parsed values, so a change in the order of the keys fails as
// well. A missing code has to appear as null, not as an absent key.
TEST(UpdateError, IsTheInstallerLaunchRecordWithItsKeysInOrder) {
    EXPECT_EQ(update_error(1223, "The operation was canceled by the user.").dump(),
              R"({"kind":"windowsInstallerLaunch","code":1223,"message":"Failed to start the Windows installer: The operation was canceled by the user."})");
    EXPECT_EQ(update_error(std::nullopt, "x").dump(),
              R"({"kind":"windowsInstallerLaunch","code":null,"message":"Failed to start the Windows installer: x"})");
}

// A temporary path for one test, kept apart from the others by the test's name. The constructor
// clears what an aborted run may have left but creates nothing; the destructor deletes whatever
// the test put there.
struct Folder {
    fs::path path = fs::temp_directory_path() /
                    ("update-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { fs::remove_all(path); }
    ~Folder() { fs::remove_all(path); }
};

TEST(SaveBeforeInstaller, StopsAtTheFirstStoreThatCannotBeSavedAndAnswersItsError) {
    Folder dir;
    shell::StoreCollection stores(dir.path);
    // With auto_save off a file appears only through an explicit save. Otherwise the missing
    // toolbar.json below would prove nothing about where the saving stopped.
    shell::StoreOptions manual{.defaults = {}, .auto_save = false};
    // The three names are opened in alphabetical order, so the failing store is in the middle
    // whether names() sorts them or keeps the order of opening.
    auto first = *stores.open("config.json", manual);
    auto failing = *stores.open("hotkeys.json", manual);
    auto after = *stores.open("toolbar.json", manual);
    for (auto& store : {first, failing, after}) store->set("k", 1);
    // Answering false from the hook makes this store's save fail, which is where the word
    // "interrupted" in the error comes from.
    failing->set_save_hook([](shell::SaveStage) { return false; });
    shell::App app({"P", "2.5.5", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>());

    base::log::Capture log;
    // The lambda runs on a pool thread but may capture by reference, because prepare_update does
    // not return before it has finished.
    auto saved = prepare_update(app, kLabel, [&] { return save_before_installer(app, stores); });
    ASSERT_FALSE(saved) << "a failed store is not a success";
    EXPECT_NE(saved.error().find("hotkeys.json"), std::string::npos) << saved.error();
    EXPECT_NE(saved.error().find("interrupted"), std::string::npos) << saved.error();
    EXPECT_TRUE(fs::exists(dir.path / "config.json"));
    EXPECT_FALSE(fs::exists(dir.path / "toolbar.json")) << "the stores after the failing one are not saved";
    EXPECT_FALSE(log.contains("settings saved before installer handoff"));

    // The same stores are saved again without the hook, which shows that a failed attempt does not
    // block a later one.
    failing->set_save_hook({});
    ASSERT_TRUE(prepare_update(app, kLabel, [&] { return save_before_installer(app, stores); }));
    EXPECT_TRUE(fs::exists(dir.path / "toolbar.json"));
    EXPECT_TRUE(log.contains(" version=2.5.5 settings saved before installer handoff"));
}

TEST(PrepareUpdate, ASaveThatThrowsAnythingIsAnErrorTextNeverAThrow) {
    shell::App app({"P", "2.5.5", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>());
    // An int is not a std::exception, so this reaches the catch-all branch of prepare_update.
    auto thrown = prepare_update(app, kLabel, []() -> base::Status { throw 42; });
    ASSERT_FALSE(thrown);
    EXPECT_FALSE(thrown.error().empty());
    // This save would succeed, so the refusal can only come from the label.
    auto refused = prepare_update(app, "settings", [] { return base::Status{}; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Update preparation must be requested by the update window");
}

TEST(HandedOverInstallers, TheFoldersOfEarlierDownloadsGoAtStartUp) {
    Folder dir;
    // One folder holds a file and the other is empty; both have to go.
    fs::create_directories(dir.path / "a1b2");
    std::ofstream(dir.path / "a1b2/Tamberlo_2.6.0_x64-setup.exe") << "installer";
    fs::create_directories(dir.path / "c3d4");
    remove_handed_over_installers(dir.path);
    EXPECT_TRUE(fs::exists(dir.path)) << "the folder itself stays for the next download";
    EXPECT_TRUE(fs::is_empty(dir.path));
    remove_handed_over_installers(dir.path / "missing");  // nothing to do, nothing thrown
}

// A public key whose secret half was thrown away: the check only needs it to be readable.
constexpr char kPublicKeyFile[] =
    "untrusted comment: minisign public key AF048F91F37CF20B\nRWQL8nzzkY8Erw6WHqlQRoWHz1RTwYgPkl94SCXToKZJjV5mNlCZ+il0\n";

TEST(StartupCheck, LogsTheOutcomeAndOpensTheWindowOnlyForALaterVersion) {
    // An empty feed means that the endpoint is not served at all, and a null line means that no
    // outcome is expected in the log.
    struct Case {
        const char* name;
        std::optional<std::string> feed;
        const char* line;
        bool opens;
        bool fails;
    };
    // Builds a feed with a single platform entry. The signature is a mere filler, as
    // check_for_update downloads nothing.
    auto feed_of = [](const char* version) {
        return nlohmann::json({{"version", version},
                               {"platforms",
                                {{"windows-x86_64",
                                  {{"url", "http://127.0.0.1:47613/T_" + std::string(version) + ".exe"}, {"signature", "s"}}}}}})
            .dump();
    };
    const Case cases[] = {
        {"a later version", feed_of("2.6.0"), "发现新版本: 2.6.0", true, false},
        {"the running version", feed_of("2.5.5"), "没有发现新版本, 当前版本 2.5.5", false, false},
        {"an older version", feed_of("2.5.4"), "没有发现新版本, 当前版本 2.5.5", false, false},
        {"no server", std::nullopt, nullptr, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app for each case, so that no service or window carries over from the one
        // before.
        shell::App app({"P", "2.5.5", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>());
        auto http = std::make_shared<shell::updater::testing::FakeHttp>();
        if (c.feed) http->served["http://127.0.0.1:47613/v2/latest.json"] = {200, *c.feed};
        shell::updater::Setup setup;
        setup.endpoints = {"http://127.0.0.1:47613/v2/latest.json"};
        setup.pubkey = shell::updater::testing::base64(kPublicKeyFile);
        setup.install_mode = "passive";
        setup.current_version = "2.5.5";
        // The real comparison is passed in, so the cases also cover how the updater uses it.
        setup.is_newer = is_newer;
        app.manage<shell::updater::Service>(
            shell::updater::Service{std::make_shared<shell::updater::Updater>(setup, http, std::make_shared<shell::updater::testing::FakePlatform>()), {}, {}});

        base::log::Capture log;
        auto checked = check_for_update(app);
        EXPECT_EQ(!checked, c.fails);
        if (!checked) {
            EXPECT_NE(checked.error().find("connection refused"), std::string::npos) << checked.error();
        }
        auto lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().message, "检查更新...");
        EXPECT_EQ(lines.front().target, kTarget);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line));
        }
        // Without a webview backend here the window cannot be made: the attempt shows in the log.
        EXPECT_EQ(log.contains("update window"), c.opens);
        if (c.fails) {
            EXPECT_EQ(lines.size(), 1u) << "the caller logs the error once";
        }
    }
}

TEST(HandOver, LogsFlushesTakesTheTrayIconAwayAndEndsWithZero) {
    auto journal = std::make_shared<services::fakes::Journal>();
    shell::App app({"P", "2.5.5", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>());
    auto tray = std::make_unique<services::fakes::FakeTray>(journal);
    // The app takes ownership of the tray below; this pointer stays usable only while the app
    // keeps it.
    auto* fake = tray.get();
    shell::TrayIconSpec spec;
    spec.id = kTrayId;
    fake->icon = spec;
    app.set_tray(std::move(tray));
    // hand_over waits for a task on the main loop. Without a thread running that loop the test
    // would hang.
    std::thread loop([&] { app.loop().run(); });

    base::log::Capture log;
    bool logged_before_end = false, removed_before_end = false;
    std::optional<int> code;
    shell::updater::Update started;
    started.current_version = "2.5.5";
    started.release.version = "2.6.0";
    // From a worker, as the install command runs: the icon goes on the main thread.
    hand_over(app, started, [&](int c) {
        // Recorded inside the callback because the process would end at this point: checks made
        // after hand_over returns could not show that the log line and the removal came first.
        code = c;
        logged_before_end = log.contains(" installer launched: 2.5.5 -> 2.6.0");
        removed_before_end = !fake->exists(kTrayId);
    });
    // Without the quit the loop would go on and join would never return.
    app.loop().quit(0);
    loop.join();
    // The optional also shows that the callback ran at all: unset, it would not equal 0.
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(logged_before_end);
    EXPECT_TRUE(removed_before_end) << "the tray icon is gone before the end";
    EXPECT_TRUE(log.contains("update pid="));

    // Without an icon there is nothing to remove.
    shell::App bare({"P", "2.5.5", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>());
    // remove_tray_icon posts to the loop of the app it is given, so this app needs a running loop
    // too.
    std::thread bare_loop([&] { bare.loop().run(); });
    remove_tray_icon(bare);
    bare.loop().quit(0);
    bare_loop.join();
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::update
