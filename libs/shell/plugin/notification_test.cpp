/*
 * Drives the notification commands through route, as a page's request would go, and checks both
 * the answer and what reached the tray. A fake tray records each title and body instead of showing
 * a balloon, and can pretend that no icon exists. The tests are tables of cases: accepted argument
 * shapes, refused calls with their exact error texts, and the commands with fixed answers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/tray.h"

namespace shell::plugin {
namespace {

using nlohmann::json;

// Stands in for the real tray. Only notify has behaviour that matters here: it records the pair,
// or fails when has_icon is false; the other operations succeed without doing anything.
class FakeTray final : public TrayHost {
public:
    base::Status create(TrayIconSpec) override { return {}; }
    bool exists(const std::string&) const override { return has_icon; }
    base::Status set_menu(const std::string&, Menu) override { return {}; }
    void remove(const std::string&) override {}
    base::Status notify(const std::string& title, const std::string& body) override {
        std::lock_guard lock(mutex);
        if (!has_icon) return base::fail("no tray icon to show a notification on");
        shown.emplace_back(title, body);
        return {};
    }
    std::mutex mutex;
    bool has_icon = true;
    std::vector<std::pair<std::string, std::string>> shown;
};

// One App with the fake tray and the notification plug-in installed. The App owns the tray, so the
// raw pointer is taken before the move and is valid only while the App keeps that tray.
struct Rig {
    Rig() {
        auto owned = std::make_unique<FakeTray>();
        tray = owned.get();
        app.set_tray(std::move(owned));
        install_notification(app);
    }
    // Turns the callback style of route into a plain return value: the callback fulfils a promise
    // and the caller waits on its future.
    base::Result<json> call(const std::string& command, json args) {
        std::promise<base::Result<json>> answer;
        auto future = answer.get_future();
        route(app, InvokeRequest{"screenshot", "plugin:notification|" + command, std::move(args), std::nullopt},
              [&](base::Result<json> r) { answer.set_value(std::move(r)); });
        // A command that never answers becomes an error after five seconds, so the test fails
        // instead of hanging.
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return base::fail("no answer");
        return future.get();
    }
    App app{{"Tamberlo", "1.0.0", "com.example.notify"}, {}, std::make_unique<QueueLoop>()};
    FakeTray* tray = nullptr;
};

using Shown = std::vector<std::pair<std::string, std::string>>;

// Fields may stand directly in the arguments or under "options"; unknown ones such as "icon" are
// ignored. A missing or null body becomes an empty string, and an empty batch succeeds without
// showing anything.
TEST(Notifications, ShownOnTheTrayInEveryArgumentShape) {
    struct Case {
        std::string command;
        json args;
        Shown shown;
    };
    const std::vector<Case> cases = {
        {"notify", {{"title", "Saved"}, {"body", "shot.png"}}, {{"Saved", "shot.png"}}},
        {"notify", {{"options", {{"title", "Saved"}, {"body", "b"}, {"icon", "x"}}}}, {{"Saved", "b"}}},
        {"show", {{"title", "Only a title"}}, {{"Only a title", ""}}},
        {"show", {{"title", "t"}, {"body", nullptr}}, {{"t", ""}}},
        {"batch", {{"notifications", {{{"title", "a"}}, {{"title", "b"}, {"body", "2"}}}}}, {{"a", ""}, {"b", "2"}}},
        {"batch", {{"notifications", json::array()}}, {}},
    };
    for (const auto& c : cases) {
        // A new rig for each case, so that shown holds only this case's balloons.
        Rig rig;
        auto answer = rig.call(c.command, c.args);
        ASSERT_TRUE(answer) << c.args.dump() << ": " << answer.error();
        EXPECT_EQ(*answer, json(nullptr));
        EXPECT_EQ(rig.tray->shown, c.shown) << c.args.dump();
    }
}

// The name in the error tells where the fields were read: `title` for direct arguments, `options`
// or `notifications` otherwise. The missing icon is met only after the arguments have passed their
// checks.
TEST(Notifications, BadArgumentsAndAMissingIconAreReportedAndNothingIsShown) {
    struct Case {
        std::string command;
        json args;
        bool has_icon;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"notify", json::object(), true, "invalid args `title` for command `notify`: missing field `title`"},
        {"notify", {{"title", 1}}, true, "invalid args `title` for command `notify`: `title` must be a string"},
        {"show", {{"options", "hello"}}, true,
         "invalid args `options` for command `show`: invalid type: string, expected a notification object"},
        {"batch", json::object(), true,
         "invalid args `notifications` for command `batch`: command batch missing required key notifications"},
        // One bad item refuses the whole batch before anything shows.
        {"batch", {{"notifications", {{{"title", "fine"}}, {{"body", "no title"}}}}}, true,
         "invalid args `notifications` for command `batch`: missing field `title`"},
        {"notify", {{"title", "t"}}, false, "no tray icon to show a notification on"},
        {"batch", {{"notifications", {{{"title", "a"}}}}}, false, "no tray icon to show a notification on"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.tray->has_icon = c.has_icon;
        auto answer = rig.call(c.command, c.args);
        ASSERT_FALSE(answer) << c.args.dump();
        EXPECT_EQ(answer.error(), c.error);
        // For the batch with one bad item this proves the order: "fine" is valid and comes first,
        // yet is not shown.
        EXPECT_TRUE(rig.tray->shown.empty()) << c.args.dump();
    }
}

TEST(Notifications, PermissionsAreGrantedAndListsAreEmpty) {
    const std::vector<std::pair<std::string, json>> cases = {
        {"is_permission_granted", true},      {"request_permission", "granted"},
        {"permission_state", "granted"},      {"check_permissions", {{"display", "granted"}}},
        {"get_active", json::array()},        {"get_pending", json::array()},
        {"list_channels", json::array()},     {"cancel", nullptr},
        {"remove_active", nullptr},           {"register_action_types", nullptr},
        {"register_listener", nullptr},       {"create_channel", nullptr},
        {"delete_channel", nullptr},
    };
    // One rig serves all cases, because these commands return constants and change nothing.
    Rig rig;
    for (const auto& [command, expected] : cases) {
        auto answer = rig.call(command, json::object());
        ASSERT_TRUE(answer) << command << ": " << answer.error();
        EXPECT_EQ(*answer, expected) << command;
    }
    EXPECT_TRUE(rig.tray->shown.empty());
}

}  // namespace
}  // namespace shell::plugin
