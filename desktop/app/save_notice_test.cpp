#include "desktop/app/save_notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "desktop/app/services/fakes.h"
#include "shell/app.h"

namespace tray = tamberlo_desktop_lib::tray;
namespace fakes = tamberlo_desktop_lib::services::fakes;
namespace fs = std::filesystem;

namespace {

// A tray that keeps its notifications and ends the loop at the second one.
struct NoticeTray final : shell::TrayHost {
    // Must be set before the second notification, which calls quit through it.
    shell::MainLoop* loop = nullptr;
    std::vector<std::pair<std::string, std::string>> shown;
    base::Status create(shell::TrayIconSpec) override { return {}; }
    bool exists(const std::string&) const override { return true; }
    base::Status set_menu(const std::string&, shell::Menu) override { return {}; }
    void remove(const std::string&) override {}
    base::Status notify(const std::string& title, const std::string& body) override {
        shown.emplace_back(title, body);
        if (shown.size() == 2) loop->quit(0);
        return {};
    }
};

TEST(SaveNotice, TextsInTheTraysLanguageNameTheFileAndTheReason) {
    const shell::SaveTrouble failing{"config.json", "C:/x/config.json",
                                     "cannot create x: No space left on device", false};
    const shell::SaveTrouble saved{"config.json", "C:/x/config.json", "", true};
    EXPECT_EQ(tray::save_notice_text("en", failing).title, "Settings not saved");
    EXPECT_EQ(tray::save_notice_text("en", failing).body,
              "config.json could not be saved (cannot create x: No space left on device). Your "
              "changes are kept, and "
              "saved as soon as the disk takes them.");
    EXPECT_EQ(tray::save_notice_text("en", saved).body,
              "Your changes to config.json are saved now.");
    // "zh" takes the branch used for every language other than "en". The reason is passed through
    // untranslated, so the English words are looked for in the Chinese body.
    EXPECT_EQ(tray::save_notice_text("zh", failing).title, "设置未保存");
    EXPECT_NE(tray::save_notice_text("zh", failing).body.find("No space left on device"),
              std::string::npos);
    EXPECT_EQ(tray::save_notice_text("zh", saved).title, "设置已保存");
}

// The program's wiring: a config file that fails twice and then saves shows one notification that
// it failed and one that it is saved, in the stored language.
TEST(SaveNotice, AStoreThatFailsTwiceThenSavesIsToldTwiceOnTheTray) {
    const fs::path dir = fs::temp_directory_path() / "save_notice_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fakes::FakeSet fakes;
    fakes.config->lang_value = "en";
    shell::App app(shell::Identity{"Tamberlo", "1", "com.dervaniapp.desktop"}, shell::Paths{},
                   std::make_unique<shell::QueueLoop>());
    auto owned = std::make_unique<NoticeTray>();
    // Ownership moves to app below, so this plain pointer is kept to read shown afterwards.
    NoticeTray* host = owned.get();
    host->loop = &app.loop();
    app.set_tray(std::move(owned));
    auto stores = std::make_shared<shell::StoreCollection>(dir);
    // Listening starts before the store is opened, so its first failure cannot be missed.
    tray::use_save_notices(app, fakes.services(), stores);

    std::atomic<int> refusals = 2;
    shell::StoreOptions options{
        .defaults = {}, .auto_save = true, .auto_save_delay = std::chrono::milliseconds(1)};
    // Pauses of one millisecond keep the two retries from slowing the test.
    options.first_retry_pause = options.longest_retry_pause = std::chrono::milliseconds(1);
    options.write = [&refusals](const fs::path& path,
                                const std::string& text) -> base::Result<void> {
        // The first call sees 2 and the second sees 1, so both fail; the third sees 0 and writes.
        // Later calls see negative numbers and write as well.
        if (refusals-- > 0)
            return base::fail("cannot create " + path.string() + ": Permission denied");
        // The temporary stream closes at the end of this statement, so the text has been handed to
        // the file before success is returned.
        std::ofstream(path, std::ios::binary) << text;
        return {};
    };
    base::log::Capture quiet;
    auto store = *stores->open("config.json", std::move(options));
    store->set("lang", "en");
    app.loop().run();  // until the second notification
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(host->shown.size(), 2u);
    EXPECT_EQ(host->shown[0].first, "Settings not saved");
    EXPECT_NE(host->shown[0].second.find("Permission denied"), std::string::npos)
        << host->shown[0].second;
    EXPECT_EQ(host->shown[1].first, "Settings saved");
    std::ifstream in(dir / "config.json");
    EXPECT_EQ(nlohmann::json::parse(in), nlohmann::json({{"lang", "en"}}));
    // The write function refers to refusals, which was declared after stores and would be
    // destroyed before it. Letting go of both handles here comes while refusals and app still
    // exist.
    store.reset();
    stores.reset();
    fs::remove_all(dir);
}

}  // namespace
