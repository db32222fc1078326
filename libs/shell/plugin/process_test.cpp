/*
 * Drives the exit, restart and updater commands through route(), as a page call would, against a
 * real store folder and a QueueLoop. A Rig builds the application and leaves one store change
 * unsaved; run_loop() then gives the main loop its own thread, which a command needs for the steps
 * it posts there. call() blocks until the responder answers, so work done before the answer can be
 * checked at once, while the exit code and the exit hooks are settled only after loop_thread is
 * joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/store.h"

namespace shell::plugin {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Rig {
    explicit Rig(std::function<base::Status()> restart = {}) {
        // The folder name is fixed, so a new Rig wipes what an earlier one saved: finish checking
        // one before making the next.
        fs::remove_all(folder);
        fs::create_directories(folder);
        stores = std::make_shared<StoreCollection>(folder);
        // A change that would wait an hour for its automatic save.
        StoreOptions slow;
        slow.auto_save_delay = std::chrono::hours(1);
        (*stores->open("config.json", slow))->set("lang", "en");
        install_process(app, {stores, std::move(restart)});
        install_updater(app);
    }
    ~Rig() {
        // A test that joined the loop itself leaves nothing to do here. Otherwise the join is
        // required, as destroying a joinable std::thread ends the whole program.
        if (loop_thread.joinable()) {
            app.loop().quit(0);
            loop_thread.join();
        }
    }
    void run_loop() {
        loop_thread = std::thread([this] { exit_code = app.loop().run(); });
    }
    base::Result<json> call(const std::string& name, json args, const std::string& label = "settings") {
        std::promise<base::Result<json>> answer;
        auto future = answer.get_future();
        route(app, InvokeRequest{label, name, std::move(args), std::nullopt},
              [&](base::Result<json> r) { answer.set_value(std::move(r)); });
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return base::fail("no answer");
        return future.get();
    }
    // Reads the file rather than the store, so it sees only what has reached the disk.
    bool saved_on_disk() const {
        std::ifstream in(folder / "config.json");
        if (!in) return false;
        return json::parse(in, nullptr, false).value("lang", "") == "en";
    }

    const fs::path folder = fs::temp_directory_path() / "tamberlo-process-test";
    App app{{"Tamberlo", "1.0.0", "com.example.process"}, {}, std::make_unique<QueueLoop>()};
    std::shared_ptr<StoreCollection> stores;
    std::thread loop_thread;
    // Starts at -1 so that a loop that never returned is not mistaken for an exit with code 0.
    std::atomic<int> exit_code{-1};
};

TEST(ProcessExit, AnswersThenSavesTheStoresRunsTheExitHooksAndEndsTheLoopWithTheCode) {
    Rig rig;
    std::atomic<bool> hook_ran{false};
    rig.app.on_exit([&] { hook_ran = true; });
    rig.run_loop();
    // Shows that the change is still waiting, so the same check after the exit proves that the
    // command saved it.
    ASSERT_FALSE(rig.saved_on_disk());
    auto answer = rig.call("plugin:process|exit", {{"code", 3}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json(nullptr));
    rig.loop_thread.join();
    EXPECT_EQ(rig.exit_code, 3);
    EXPECT_TRUE(hook_ran);
    EXPECT_TRUE(rig.saved_on_disk());

    Rig plain;
    plain.run_loop();
    ASSERT_TRUE(plain.call("plugin:process|exit", json::object()));
    plain.loop_thread.join();
    EXPECT_EQ(plain.exit_code, 0) << "no code means 0";
}

TEST(ProcessExit, ABadCodeIsRefusedAndTheProgramGoesOn) {
    // The last two cases take different branches of the range check: 1 << 40 is held as a signed
    // number and compared with both int limits, while 1 << 63 is held as unsigned and would turn
    // negative if read as int64.
    const std::vector<std::pair<json, std::string>> cases = {
        {"1", "invalid args `code` for command `exit`: invalid type: string, expected i32"},
        {1.5, "invalid args `code` for command `exit`: invalid type: number, expected i32"},
        {std::int64_t(1) << 40, "invalid args `code` for command `exit`: invalid value: integer `1099511627776`, expected i32"},
        {std::uint64_t(1) << 63, "invalid args `code` for command `exit`: invalid value: integer `9223372036854775808`, expected i32"},
    };
    for (const auto& [code, error] : cases) {
        Rig rig;
        auto answer = rig.call("plugin:process|exit", {{"code", code}});
        ASSERT_FALSE(answer) << code.dump();
        EXPECT_EQ(answer.error(), error);
        // No loop runs here: a bad code is answered on the calling thread before any work is
        // handed on.
        EXPECT_FALSE(rig.app.exiting());
    }
}

TEST(ProcessRestart, RunsOnTheMainLoopAfterSavingAndReportsAFailure) {
    Rig none;
    auto refused = none.call("plugin:process|restart", json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "restarting is not available");

    std::atomic<bool> on_loop{false};
    std::atomic<bool> saved_first{false};
    // The callback needs the Rig it is passed to, which does not exist yet. The pointer is set
    // before the loop starts, and the callback runs only on that loop.
    Rig* self = nullptr;
    Rig rig([&]() -> base::Status {
        on_loop = self->app.on_main_thread();
        saved_first = self->saved_on_disk();
        return base::fail("cannot restart: no program file");
    });
    self = &rig;
    rig.run_loop();
    auto failed = rig.call("plugin:process|restart", json::object());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "cannot restart: no program file");
    EXPECT_TRUE(on_loop);
    EXPECT_TRUE(saved_first);
    EXPECT_FALSE(rig.app.exiting()) << "a failed restart leaves the program running";
}

TEST(Updater, EveryCommandSaysUpdatesAreMissingInsteadOfPretending) {
    Rig rig;
    for (const char* command : {"check", "download", "download_and_install", "install"}) {
        auto answer = rig.call(std::string("plugin:updater|") + command, json::object(), "update");
        ASSERT_FALSE(answer) << command;
        EXPECT_EQ(answer.error(), "updates are not available in this build");
    }
}

}  // namespace
}  // namespace shell::plugin
