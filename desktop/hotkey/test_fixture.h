#pragma once
// A hotkey runtime over a temporary hotkeys.json, the fake shortcut system and fake targets. The
// test's thread is the main thread: operations called on it run at once, and calls from other
// threads run when the test drains the loop.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/hotkey/fake_targets.h"
#include "desktop/hotkey/registration.h"
#include "desktop/hotkey/store.h"
#include "shell/app.h"
#include "shell/global_shortcut_fake.h"
#include "shell/main_loop.h"

namespace tamberlo_desktop_lib::hotkey::testing {

class HotkeyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              (std::string("hotkey_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // Separate from SetUp so that a test can write hotkeys.json first.
    void start() {
        stores = std::make_shared<shell::StoreCollection>(dir);
        ASSERT_TRUE(store::load_defaults(*stores));
        auto loop = std::make_unique<shell::QueueLoop>();
        queue = loop.get();
        app = std::make_unique<shell::App>(shell::Identity{"Product", "1.0.0", "com.example.hotkeys"}, shell::Paths{},
                                           std::move(loop));
        queue->drain();  // this thread becomes the main thread
        targets = std::make_shared<fakes::FakeTargets>();
        rt = &install(*app, stores, fs.facility, targets);
    }
    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(dir);
    }

    void write_file(const std::string& text) { std::ofstream(dir / "hotkeys.json", std::ios::binary) << text; }
    nlohmann::json file() const {
        std::ifstream in(dir / "hotkeys.json", std::ios::binary);
        return nlohmann::json::parse(in);
    }
    Hotkey record(std::string_view name) { return *store::get(*stores, name); }
    void set_value(std::string_view name, std::optional<std::string> value) {
        ASSERT_TRUE(store::set(*stores, Hotkey{std::string(name), std::move(value), false}));
    }
    static shell::Shortcut sc(std::string_view text) { return *shell::parse_accelerator(text); }
    bool held(std::string_view text) { return fs.facility->is_registered(sc(text)) && fs.system_holds(sc(text)); }
    std::vector<std::string> names_of(std::string_view text) {
        std::vector<std::string> out;
        for (const auto& row : rt->registry.rows())
            if (row.shortcut == sc(text)) out.push_back(row.name);
        return out;
    }
    void drain() { queue->drain(); }

    std::filesystem::path dir;
    std::shared_ptr<shell::StoreCollection> stores;
    shell::fake::FakeShortcuts fs;
    shell::QueueLoop* queue = nullptr;
    std::unique_ptr<shell::App> app;
    std::shared_ptr<fakes::FakeTargets> targets;
    Runtime* rt = nullptr;
};

}  // namespace tamberlo_desktop_lib::hotkey::testing
