/*
 * Runs the save and the folder choice against a Fixture whose Deps are fakes and recorders, while
 * the stores and the PNG files are real ones in a temporary folder. A test first arranges
 * settings, screen answers or outcomes, then calls save_screenshot, save_directory or
 * choose_directory_job, and last compares the result with the files, toasts, notifications and log
 * lines left behind. The clock stands still, so file names can be predicted to the millisecond.
 * Several tests run a table of cases; where these share one Fixture, the settings of earlier cases
 * carry over and the order of the rows counts.
 */
#include "desktop/screenshot/screenshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::screenshot {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::webview::MonitorInfo;
using shell::webview::PhysicalPosition;

// Written as escaped UTF-8 bytes, so the expected text does not depend on the character set the
// compiler assumes for the source.
const std::string kZhSaved = "\xe6\x88\xaa\xe5\x9b\xbe\xe5\xb7\xb2\xe4\xbf\x9d\xe5\xad\x98";
const std::string kZhFailed =
    "\xe6\x88\xaa\xe5\x9b\xbe\xe4\xbf\x9d\xe5\xad\x98\xe5\xa4\xb1\xe8\xb4\xa5";

// Gives the answers a test has put in its two public fields, and remembers the point it was asked
// about. A save reaches it through Deps as a plain Screen.
class FakeScreen final : public shell::webview::Screen {
public:
    // Lies inside the monitor below, which spans x from -1920 to -1 and y from 0 to 1079.
    base::Result<PhysicalPosition> pointer = PhysicalPosition{-100, 50};
    // Left of the origin on purpose: negative coordinates must survive the way to the toast, which
    // is recorded as "-1920,0".
    base::Result<std::optional<MonitorInfo>> monitor = std::optional<MonitorInfo>(
        MonitorInfo{std::nullopt, {-1920, 0}, {1920, 1080}, {-1920, 0}, {1920, 1040}, 1.25});
    // This and primary_monitor answer with an error, so a save that began to depend on either
    // would get a failure and not a plausible monitor.
    base::Result<std::vector<MonitorInfo>> monitors() const override {
        return base::fail("unused");
    }
    base::Result<std::optional<MonitorInfo>> primary_monitor() const override {
        return base::fail("unused");
    }
    base::Result<std::optional<MonitorInfo>> monitor_from_point(PhysicalPosition p) const override {
        asked = p;
        return monitor;
    }
    base::Result<PhysicalPosition> cursor_position() const override { return pointer; }
    shell::webview::Theme theme() const override { return shell::webview::Theme::Light; }
    // Mutable because the query that fills it is const; empty until a save has asked for a
    // monitor.
    mutable std::optional<PhysicalPosition> asked;
};

// A temporary home with a Desktop, the stores, and recorders for what a save shows.
struct Fixture {
    fs::path root;
    fs::path desktop;
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
    // Held by the callbacks while they append to the three recorders below. The tests read the
    // recorders without it, after the call under test has returned.
    std::mutex mutex;
    std::vector<std::string> toasts;         // "<left>,<top> <text>"
    std::vector<std::string> notifications;  // "<title>|<body>"
    std::vector<fs::path> captured;
    // A default Status is a success, so capture and notification work unless a test puts an error
    // here.
    base::Status capture_outcome;
    base::Status notify_outcome;
    // 14 March 2025, 09:30:15 and 42 ms, which gives names ending in 20250314093015_042.
    LocalTime clock{2025, 3, 14, 9, 30, 15, 42};
    // Its callbacks hold this fixture's address, so the fixture has to stay where it was built.
    Deps deps;
    std::string picker_owner;
    std::optional<fs::path> picker_start;
    // Starts as a success without a folder, which is what a cancelled picker returns; an error is
    // a different outcome.
    base::Result<std::optional<fs::path>> picked = std::optional<fs::path>{};

    Fixture() {
        // The clock count gives each fixture a folder of its own, so one test's files do not show
        // up in another's listing.
        root = fs::temp_directory_path() /
               ("tamberlo-shot-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        desktop = root / "home" / "Desktop";
        fs::create_directories(desktop);
        fs::create_directories(root / "roaming");
        deps.stores = std::make_shared<shell::StoreCollection>(root / "roaming");
        // With no "lang" stored, this identifier selects the Chinese notices; tests that expect
        // English set "lang" first.
        deps.identifier = "com.dervaniapp.desktop";
        deps.screen = screen;
        // Reads the member at each call. No protected_folders callback is set here; the test of
        // refused folders supplies its own.
        deps.desktop_folder = [this] { return base::Result<fs::path>(desktop); };
        deps.capture_png = [this](const MonitorInfo&, const fs::path& file) -> base::Status {
            std::lock_guard lock(mutex);
            // Recorded before the outcome is looked at, so an empty list means the save gave up
            // before it tried to capture. The file is written only on success.
            captured.push_back(file);
            if (!capture_outcome) return capture_outcome;
            std::ofstream(file, std::ios::binary) << "PNG";
            return {};
        };
        deps.now = [this] { return clock; };
        deps.toast = [this](const MonitorInfo& m, const char* text) {
            std::lock_guard lock(mutex);
            toasts.push_back(std::to_string(m.position.x) + "," + std::to_string(m.position.y) +
                             " " + text);
        };
        deps.notify = [this](const std::string& title, const std::string& body) {
            std::lock_guard lock(mutex);
            notifications.push_back(title + "|" + body);
            return notify_outcome;
        };
        deps.pick_folder = [this](const std::string& owner, const std::optional<fs::path>& start) {
            picker_owner = owner;
            picker_start = start;
            return picked;
        };
    }
    ~Fixture() {
        // The fixture lets go of the stores before their folder is deleted. The error code form of
        // remove_all reports a failed clean-up without a filesystem exception leaving the
        // destructor.
        deps.stores.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Sets the value without calling save(); a test that needs config.json on the disk saves it
    // itself.
    void set_config(const std::string& key, json value) {
        auto store = deps.stores->open("config.json");
        (*store)->set(key, std::move(value));
    }
    void set_save_directory(json value) {
        auto store = open_store(*deps.stores);
        (*store)->set(kSaveDirectoryKey, std::move(value));
    }
    std::vector<std::string> files_in(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error code, a folder that does not exist lists as empty and does not throw. An
        // empty result therefore does not prove that the folder is there.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            out.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A stored text decides alone and only the exact "zh" means Chinese: "ZH", "ja" and the empty text
// give English even with the identifier that defaults to Chinese. A missing or null value leaves
// the choice to the identifier.
TEST(ScreenshotNotices, LanguageFollowsLangThenTheIdentifier) {
    struct Case {
        std::optional<json> lang;
        const char* identifier;
        Language expected;
    };
    const std::vector<Case> cases = {
        {json("zh"), "com.x.zovudivide.app", Language::Chinese},
        {json("en"), "com.dervaniapp.desktop", Language::English},
        {json("ja"), "com.dervaniapp.desktop", Language::English},
        {json(""), "com.dervaniapp.desktop", Language::English},
        {json("ZH"), "com.dervaniapp.desktop", Language::English},
        {std::nullopt, "com.dervaniapp.desktop", Language::Chinese},
        {std::nullopt, "com.x.zovudivide.app", Language::English},
        {json(5), "com.x.zovudivide.app", Language::English},
        {json(nullptr), "com.dervaniapp.desktop", Language::Chinese},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notice_language(c.lang, c.identifier), c.expected)
            << (c.lang ? c.lang->dump() : "missing") << " " << c.identifier;
    }
    EXPECT_STREQ(notices(Language::Chinese).saved, kZhSaved.c_str());
    EXPECT_STREQ(notices(Language::Chinese).failed_title, kZhFailed.c_str());
    EXPECT_STREQ(notices(Language::English).saved, "Screenshot saved");
    EXPECT_STREQ(notices(Language::English).failed_title, "Could not save screenshot");
}

// Milliseconds are padded with zeros, 42 to "042", so names of one second sort in the order of
// time. The second sample has every field at its full width.
TEST(ScreenshotNames, StemHasTheProductNameTheTimeAndThreeDigitMilliseconds) {
    EXPECT_EQ(file_stem({2025, 3, 14, 9, 30, 15, 42}),
              std::string(kFilePrefix) + "20250314093015_042");
    EXPECT_EQ(file_stem({1999, 12, 31, 23, 59, 59, 999}),
              std::string(kFilePrefix) + "19991231235959_999");
    // The first try carries no number; later ones append it, so try 12 of "s" is "s_12.png".
    EXPECT_EQ(candidate_name("s", 0), "s.png");
    EXPECT_EQ(candidate_name("s", 12), "s_12.png");
}

TEST(ScreenshotSave, SavesInTheSameMillisecondGetTheirOwnFiles) {
    Fixture f;
    // The clock does not move, so all three saves start from the same stem and must step on to _1
    // and _2 instead of overwriting.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(save_screenshot(f.deps));
    const std::string stem = std::string(kFilePrefix) + "20250314093015_042";
    // Sorted by bytes, '.' comes before '_', which puts the name without a number first.
    EXPECT_EQ(f.files_in(f.desktop),
              (std::vector<std::string>{stem + ".png", stem + "_1.png", stem + "_2.png"}));
    // The pointer's monitor was asked for and the toast went to it, in the default language.
    EXPECT_EQ(f.screen->asked, (PhysicalPosition{-100, 50}));
    EXPECT_EQ(f.toasts, std::vector<std::string>(3, "-1920,0 " + kZhSaved));
    EXPECT_TRUE(f.notifications.empty());
}

TEST(ScreenshotSave, LogsTheSavedFileAndToastsInTheChosenLanguage) {
    Fixture f;
    f.set_config("lang", "en");
    // Set up before the save so that it catches the save's log lines.
    base::log::Capture log;
    ASSERT_TRUE(save_screenshot(f.deps));
    ASSERT_EQ(f.captured.size(), 1u);
    EXPECT_TRUE(log.contains("saved screenshot: " + f.captured[0].string()));
    EXPECT_EQ(f.toasts, std::vector<std::string>{"-1920,0 Screenshot saved"});
}

TEST(ScreenshotDirectory, AbsoluteSettingIsUsedAnythingElseGivesTheDesktop) {
    Fixture f;
    const fs::path chosen = f.root / "shots";
    struct Case {
        std::optional<json> stored;
        fs::path expected;
    };
    // One fixture serves all rows and nothing clears the setting between them, so the row without
    // a stored value has to come first.
    const std::vector<Case> cases = {
        {std::nullopt, f.desktop},  {json("shots/relative"), f.desktop}, {json(5), f.desktop},
        {json(nullptr), f.desktop}, {json(chosen.string()), chosen},  // need not exist
    };
    for (const auto& c : cases) {
        if (c.stored) f.set_save_directory(*c.stored);
        auto dir = save_directory(f.deps);
        ASSERT_TRUE(dir) << dir.error();
        EXPECT_EQ(*dir, c.expected) << (c.stored ? c.stored->dump() : "missing");
    }
    // Once the Desktop cannot be found either, the fallback has nothing left to give, and its
    // error must come back with the text unchanged.
    f.deps.desktop_folder = [] {
        return base::Result<fs::path>(base::fail("the home folder is not known"));
    };
    f.set_save_directory(json("relative"));
    EXPECT_EQ(save_directory(f.deps),
              base::Result<fs::path>(base::fail("the home folder is not known")));
}

TEST(ScreenshotSave, ADeletedChosenFolderFailsAndIsNotRecreatedADeletedDesktopIs) {
    Fixture f;
    f.set_config("lang", "en");
    const fs::path chosen = f.root / "shots";
    // The folder is never created, which looks to the save like one deleted after it was chosen.
    f.set_save_directory(chosen.string());
    auto failed = save_screenshot(f.deps);
    EXPECT_EQ(failed, base::Status(base::fail("No such file or directory (os error 2)")));
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_TRUE(f.files_in(f.desktop).empty());
    // Nothing was captured: the missing folder stops the save before the screen is read.
    EXPECT_TRUE(f.captured.empty());
    EXPECT_EQ(f.notifications,
              std::vector<std::string>{
                  "Could not save screenshot|No such file or directory (os error 2)"});
    EXPECT_TRUE(f.toasts.empty());

    // A number is no usable setting, so this second save goes to the Desktop.
    f.set_save_directory(json(7));
    // Removes the whole "home" folder, so the save has to make two levels again, home and Desktop.
    fs::remove_all(f.desktop.parent_path());
    ASSERT_TRUE(save_screenshot(f.deps));
    EXPECT_EQ(f.files_in(f.desktop).size(), 1u);
}

// A refused folder is not a failed save: the picture goes to the Desktop, the user sees the usual
// toast, and only the log tells of the change.
TEST(ScreenshotSave, AFolderAPageMustNotChooseGivesTheDesktopAndTheSavedNotice) {
    struct Case {
        const char* name;
        std::function<fs::path(Fixture&)> arrange;  // the folder stored as saveDirectory
        bool refused;
    };
    const std::vector<Case> cases = {
        {"the system folder", [](Fixture& f) { return f.root / "Windows"; }, true},
        {"a folder below it",
         [](Fixture& f) {
             fs::create_directories(f.root / "Windows" / "System32");
             return f.root / "Windows" / "System32";
         },
         true},
        {"a link to it",
         [](Fixture& f) {
             // The stored path does not contain the name of the protected folder, so comparing
             // path texts would let it through; the link has to be resolved first.
             fs::create_directory_symlink(f.root / "Windows", f.root / "innocent");
             return f.root / "innocent";
         },
         true},
        {"a folder reached through a linked parent",
         [](Fixture& f) {
             // Here the last part, Temp, is a real folder and the link sits one level higher, so
             // looking at the last part alone is not enough.
             fs::create_directories(f.root / "Windows" / "Temp");
             fs::create_directory_symlink(f.root / "Windows", f.root / "parent");
             return f.root / "parent" / "Temp";
         },
         true},
        {"the program's own store folder", [](Fixture& f) { return f.root / "roaming"; }, true},
        {"a file", [](Fixture& f) {
             std::ofstream(f.root / "plain.txt") << "x";
             return f.root / "plain.txt";
         },
         true},
        {"an ordinary folder", [](Fixture& f) {
             fs::create_directories(f.root / "shots");
             return f.root / "shots";
         },
         false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.set_config("lang", "en");
        // Made before arrange runs, because the link cases need it as their target.
        fs::create_directories(f.root / "Windows");
        // Named in other case than the folder on the disk: Windows compares names so.
        f.deps.protected_folders = [&f] {
            return std::vector<fs::path>{f.root / "WINDOWS", f.root / "roaming"};
        };
        const fs::path chosen = c.arrange(f);
        f.set_save_directory(chosen.string());
        base::log::Capture log;
        ASSERT_TRUE(save_screenshot(f.deps)) << c.name;
        ASSERT_EQ(f.captured.size(), 1u) << c.name;
        EXPECT_EQ(f.captured[0].parent_path(), c.refused ? f.desktop : chosen) << c.name;
        EXPECT_EQ(f.toasts, std::vector<std::string>{"-1920,0 Screenshot saved"}) << c.name;
        // Compared with the flag, not just expected, so the ordinary folder also proves that no
        // fallback is logged when none happened.
        EXPECT_EQ(log.contains("; saving to the Desktop"), c.refused) << c.name;
    }
}

TEST(ScreenshotSave, FailuresAreToldByNotificationAndLeaveNoFile) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrange;
        // The same text must turn up three times: in the returned error, as the body of the
        // notification and in the log line.
        std::string text;
    };
    const std::vector<Case> cases = {
        {"pointer unknown",
         [](Fixture& f) {
             f.screen->pointer = base::fail("GetCursorPos failed: Access is denied.");
         },
         "GetCursorPos failed: Access is denied."},
        {"no monitor at the pointer",
         [](Fixture& f) { f.screen->monitor = std::optional<MonitorInfo>{}; }, kNoScreen},
        {"monitor query fails",
         [](Fixture& f) { f.screen->monitor = base::fail("EnumDisplayMonitors failed"); },
         "EnumDisplayMonitors failed"},
        {"desktop unknown",
         [](Fixture& f) {
             f.deps.desktop_folder = [] {
                 return base::Result<fs::path>(base::fail("no desktop"));
             };
         },
         "no desktop"},
        {"capture fails after the file was reserved",
         [](Fixture& f) {
             // The fake capture writes nothing when it fails, so a file found afterwards would be
             // the one the save had reserved and not cleared away.
             f.capture_outcome = base::fail("BitBlt failed: Access is denied. (0x80070005)");
         },
         "BitBlt failed: Access is denied. (0x80070005)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.arrange(f);
        base::log::Capture log;
        EXPECT_EQ(save_screenshot(f.deps), base::Status(base::fail(c.text)));
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(f.files_in(f.desktop).empty()) << f.files_in(f.desktop).front();
        // No "lang" is set, so the title is Chinese while the error text stays as it was reported.
        EXPECT_EQ(f.notifications, std::vector<std::string>{kZhFailed + "|" + c.text});
        EXPECT_TRUE(f.toasts.empty());
        EXPECT_TRUE(log.contains("screenshot save failed: " + c.text));
    }
}

// The second error goes only to the log; the caller still gets the reason why the screenshot
// failed.
TEST(ScreenshotSave, ANotificationThatCannotBeShownIsLoggedAndTheFailureStands) {
    Fixture f;
    f.screen->monitor = std::optional<MonitorInfo>{};
    f.notify_outcome = base::fail("no tray to show a notification on");
    base::log::Capture log;
    EXPECT_EQ(save_screenshot(f.deps), base::Status(base::fail(kNoScreen)));
    EXPECT_TRUE(log.contains("screenshot notification failed: no tray to show a notification on"));
}

TEST(ScreenshotChooseDirectory, PicksAreCheckedStoredAndSaved) {
    Fixture f;
    const fs::path picked = f.root / "picked";
    fs::create_directories(picked);
    struct Case {
        const char* name;
        base::Result<std::optional<fs::path>> pick;
        base::Result<std::optional<std::string>> expected;
        std::optional<json> stored_after;
    };
    // All rows share one store, so "accepted" must stay last: the rows before it expect that no
    // folder has been stored yet. "relative" names a folder that exists under the root, but is
    // refused because the path is not absolute.
    const std::vector<Case> cases = {
        {"cancelled", std::optional<fs::path>{}, std::optional<std::string>{}, std::nullopt},
        {"relative", std::optional<fs::path>("picked"), base::fail(kFolderUnavailable),
         std::nullopt},
        {"missing", std::optional<fs::path>(f.root / "gone"), base::fail(kFolderUnavailable),
         std::nullopt},
        {"a file", std::optional<fs::path>(f.root / "roaming" / "config.json"),
         base::fail(kFolderUnavailable), std::nullopt},
        {"not a local path", base::fail("the picked item is not a file-system path"),
         base::fail("the picked item is not a file-system path"), std::nullopt},
        {"not unicode", std::optional<fs::path>(f.root / "bad-\xff"),
         base::fail("path contains invalid UTF-8 characters"), std::nullopt},
        {"accepted", std::optional<fs::path>(picked), std::optional<std::string>(picked.string()),
         json(picked.string())},
    };
    // The folder exists, so this pick can only be refused for its name, which is not valid UTF-8.
    fs::create_directories(f.root / "bad-\xff");
    f.set_config("x", 1);  // config.json exists as a file
    (*f.deps.stores->open("config.json"))->save();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.picked = c.pick;
        EXPECT_EQ(choose_directory_job(f.deps, "settings"), c.expected);
        EXPECT_EQ(f.picker_owner, "settings");
        // What the file holds, read afresh.
        std::ifstream file(f.root / "roaming" / kStoreName);
        std::optional<json> stored;
        if (file) {
            // Parsing without exceptions turns broken text into a discarded value, which is not an
            // object and so counts as nothing stored.
            json doc = json::parse(file, nullptr, false);
            if (doc.is_object() && doc.contains(kSaveDirectoryKey)) stored = doc[kSaveDirectoryKey];
        }
        EXPECT_EQ(stored, c.stored_after);
    }
    // The picker opens in the current folder once it exists.
    f.picked = std::optional<fs::path>{};
    // A cancelled pick is still a success, and by then the picker has recorded the folder it was
    // opened in.
    ASSERT_TRUE(choose_directory_job(f.deps, "settings"));
    EXPECT_EQ(f.picker_start, std::optional<fs::path>(picked));
}

TEST(ScreenshotChooseDirectory, AFailedSavePutsTheOldValueBack) {
    // Both starts matter: with no earlier value the key must be gone again, with one it must hold
    // "/old/shots" as before.
    for (const std::optional<json>& old :
         {std::optional<json>{}, std::optional<json>(json("/old/shots"))}) {
        Fixture f;
        const fs::path picked = f.root / "picked";
        fs::create_directories(picked);
        auto store = *open_store(*f.deps.stores);
        if (old) store->set(kSaveDirectoryKey, *old);
        // Returning false from the hook breaks off the write, so the job has already changed the
        // value when its save fails.
        store->set_save_hook([](shell::SaveStage) { return false; });
        f.picked = std::optional<fs::path>(picked);
        auto chosen = choose_directory_job(f.deps, "settings");
        ASSERT_FALSE(chosen);
        EXPECT_NE(chosen.error().find("interrupted"), std::string::npos) << chosen.error();
        // Reads the store in memory, where the new folder would remain if the job only reported
        // the error.
        EXPECT_EQ(store->get(kSaveDirectoryKey), old);
        store->set_save_hook({});
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::screenshot
