/*
 * Checks the config functions against a real config.json in a temporary directory. The fixture
 * gives each test its own directory and store collection. Tests either plant raw values through
 * store() and read them with the typed functions, or call the writers and look at the result on
 * disk through file(). The last test runs two threads against one record.
 */
#include "desktop/app/config.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/store.h"

namespace {

namespace fs = std::filesystem;
namespace config = tamberlo_desktop_lib::config;
using config::LensShape;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the test, so tests running side by side do not share a directory.
        dir = fs::temp_directory_path() / (std::string("config_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left; an old config.json would spoil the
        // checks of the defaults.
        fs::remove_all(dir);
        fs::create_directories(dir);
        stores = std::make_unique<shell::StoreCollection>(dir);
    }
    void TearDown() override {
        // The collection goes before its directory is removed.
        stores.reset();
        fs::remove_all(dir);
    }
    std::shared_ptr<shell::Store> store() { return *stores->open("config.json"); }
    // Parses the file itself and not the open store, so a value found here was really saved.
    nlohmann::json file() {
        std::ifstream in(dir / "config.json");
        return nlohmann::json::parse(in);
    }
    fs::path dir;
    std::unique_ptr<shell::StoreCollection> stores;
};

TEST_F(ConfigTest, NoFileGivesDefaultsAndFirstStartOnce) {
    EXPECT_EQ(config::spotlight_config(*stores), (config::SpotlightConfig{200, 50, true, true, LensShape::Circle}));
    EXPECT_EQ(config::magnifier_config(*stores), (config::MagnifierConfig{150, 2, false, true, LensShape::Circle}));
    EXPECT_FALSE(config::hotkey_conflict_ignored(*stores));
    EXPECT_TRUE(config::onboarding_pending(*stores));
    float loaded = 0;
    EXPECT_TRUE(config::init_first_start(*stores, [&](float size, float, LensShape) { loaded = size; }));
    EXPECT_EQ(loaded, 200.0f);
    EXPECT_EQ(file()["is_first_start"], true);
    // The callback may be empty; the result depends only on the mark set by the first call.
    EXPECT_FALSE(config::init_first_start(*stores, nullptr));
    // Even a stored false counts as a mark.
    store()->set("is_first_start", false);
    EXPECT_FALSE(config::init_first_start(*stores, nullptr));
}

TEST_F(ConfigTest, SpotlightTextRules) {
    const config::SpotlightConfig def;
    struct Case {
        std::string text;
        std::optional<config::SpotlightConfig> expected;  // none: the default record
    };
    // Missing required members, wrong types, repeated members, unknown shape names and trailing
    // characters each discard the whole record. A trailing newline and an unknown member are
    // accepted, members may come in any order, and 1e2 reads as 100.
    const std::vector<Case> cases = {
        {R"({"size":300,"opacity":40})", config::SpotlightConfig{300, 40, true, true, LensShape::Circle}},
        {R"({"opacity":40})", std::nullopt},
        {R"({"size":300,"opacity":40}
)", config::SpotlightConfig{300, 40, true, true, LensShape::Circle}},
        {R"({"size":300,"opacity":40}x)", std::nullopt},
        {R"({"size":300,"opacity":40,"extra":[1]})", config::SpotlightConfig{300, 40, true, true, LensShape::Circle}},
        {R"({"size":"300","opacity":40})", std::nullopt},
        {R"({"size":300,"size":301,"opacity":40})", std::nullopt},
        {R"({"shape":"square","opacity":40.5,"size":1e2,"wheelShortcuts":false})",
         config::SpotlightConfig{100, 40.5, true, false, LensShape::Square}},
        {R"({"size":300,"opacity":40,"shape":"Square"})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        // Stored as a JSON string holding the text, the form the readers expect.
        store()->set("spotlight", c.text);
        EXPECT_EQ(config::spotlight_config(*stores), c.expected.value_or(def)) << c.text;
    }
    store()->set("spotlight", nlohmann::json::parse(R"({"size":300,"opacity":40})"));  // a plain object is not text
    EXPECT_EQ(config::spotlight_config(*stores), def);
}

TEST_F(ConfigTest, MagnifierAndFlags) {
    // One bad member discards the record: size 300 and scale 3 fall back to 150 and 2 along with
    // the shape.
    store()->set("magnifier", R"({"size":300,"scale":3,"shape":"hexagon"})");
    EXPECT_EQ(config::magnifier_config(*stores), config::MagnifierConfig{});
    store()->set("magnifier", nlohmann::json::parse(R"({"size":300,"scale":3})"));
    EXPECT_EQ(config::magnifier_config(*stores), config::MagnifierConfig{});
    store()->set("hotkey_conflict", "{}");
    EXPECT_FALSE(config::hotkey_conflict_ignored(*stores));
    store()->set("hotkey_conflict", R"({"ignore":true})");
    EXPECT_TRUE(config::hotkey_conflict_ignored(*stores));
    // The text "true" is not the boolean, so onboarding stays pending.
    store()->set("onboarding.dismissed.v1", "true");
    EXPECT_TRUE(config::onboarding_pending(*stores));
    store()->set("onboarding.dismissed.v1", true);
    EXPECT_FALSE(config::onboarding_pending(*stores));
}

TEST_F(ConfigTest, WritersUseDeclaredOrderAndShortestFloats) {
    // Nothing is stored yet, so the update starts from the defaults and writes all five members
    // though only the shape changes.
    config::update_magnifier_config(*stores, [](config::MagnifierConfig& m) { m.shape = LensShape::Square; });
    EXPECT_EQ(file()["magnifier"], R"({"size":150.0,"scale":2.0,"showMouseSkin":false,"wheelShortcuts":true,"shape":"square"})");
    // 0.1f and 33.3f have no exact binary form; they must appear in their short form and read back
    // as the same floats.
    config::save_spotlight_config(*stores, {0.1f, 33.3f, false, true, LensShape::Rectangle});
    EXPECT_EQ(file()["spotlight"], R"({"size":0.1,"opacity":33.3,"middleButtonInvoke":false,"wheelShortcuts":true,"shape":"rectangle"})");
    EXPECT_EQ(config::spotlight_config(*stores), (config::SpotlightConfig{0.1f, 33.3f, false, true, LensShape::Rectangle}));
}

TEST_F(ConfigTest, ConcurrentSettersKeepEachOthersChange) {
    // Each thread raises its own member 200 times: 200 + 200 = 400 for size and 50 + 200 = 250 for
    // opacity. If one thread wrote back a stale record, the other's steps would be lost and a
    // total would fall short. Whole numbers this small are exact in a float, so the comparison can
    // be exact.
    std::thread a([&] {
        for (int i = 0; i < 200; ++i) config::update_spotlight_config(*stores, [](auto& s) { s.size += 1; });
    });
    std::thread b([&] {
        for (int i = 0; i < 200; ++i) config::update_spotlight_config(*stores, [](auto& s) { s.opacity += 1; });
    });
    a.join();
    b.join();
    auto s = config::spotlight_config(*stores);
    EXPECT_EQ(s.size, 400.0f);
    EXPECT_EQ(s.opacity, 250.0f);
}

}  // namespace
