/*
 * Runs stores against real files in a scratch folder and checks what they hold in memory, when
 * that reaches the disk, and what remains after a corrupt file, a refused write or a save cut
 * short. Stores are opened through a StoreCollection, or built directly where a test needs one
 * made or destroyed at a set point. Failures come from a save hook that answers false, a replaced
 * write function, or a path that cannot exist. Automatic saving is off where the test itself must
 * decide when a write happens. Saved JSON is parsed before it is compared, so its layout does not
 * matter.
 */
#include "shell/store.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/store_change.h"

namespace {

namespace fs = std::filesystem;

// The test's own name is part of the folder name, so two tests of this fixture do not touch each
// other's files even when run at once.
class StoreTest : public ::testing::Test {
protected:
    // Removing first clears what a run that died before TearDown left under the same name; a
    // folder that is not there is no error for remove_all.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("store_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Stores local to a test body are already destroyed when this runs.
    void TearDown() override { fs::remove_all(dir); }
    // A missing file reads as an empty string, which json::parse then rejects with an exception,
    // so a test expecting a saved file still fails. Binary mode keeps the bytes as they are on
    // Windows too.
    std::string read(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces any earlier content. The temporary stream closes at the end of the statement, so
    // the file is complete before a store opens it.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    fs::path dir;
};

TEST_F(StoreTest, OneSharedStorePerFileAndBasicOperations) {
    shell::StoreCollection stores(dir);
    auto a = stores.open("config.json", {.defaults = {}, .auto_save = false});
    auto b = stores.open("config.json");
    ASSERT_TRUE(a && b);
    // Both results hold a shared pointer, and this get() is the pointer's own: it compares
    // addresses. With the extra star, as in the next check, get(key) reads a member of the store.
    EXPECT_EQ(a->get(), b->get());
    (*a)->set("lang", "en");
    EXPECT_EQ((*b)->get("lang"), nlohmann::json("en"));  // seen before any save
    EXPECT_FALSE((*b)->auto_save());                     // the first open's options hold
    (*a)->set("n", 1);
    EXPECT_EQ((*a)->keys(), (std::vector<std::string>{"lang", "n"}));
    EXPECT_EQ((*a)->length(), 2u);
    EXPECT_TRUE((*a)->remove("n"));
    EXPECT_FALSE((*a)->remove("n"));
    EXPECT_FALSE((*a)->has("n"));
    EXPECT_FALSE(fs::exists(dir / "config.json"));  // a missing file is an empty store until saved
    ASSERT_TRUE((*a)->save());
    EXPECT_EQ(nlohmann::json::parse(read("config.json")),
              nlohmann::json::parse(R"({"lang":"en"})"));
    (*a)->clear();
    EXPECT_EQ((*a)->length(), 0u);
    // The clear() above was never saved, as automatic saving is off, so reloading brings back the
    // "lang" written by save().
    ASSERT_TRUE((*a)->reload());
    EXPECT_EQ((*a)->get("lang"), nlohmann::json("en"));
    EXPECT_EQ(stores.names(), std::vector<std::string>{"config.json"});

    // Names that would lead out of the folder or into a subfolder, or that Windows takes for
    // something else: a drive prefix, a device name in either case and with or without an
    // extension, a trailing dot that it drops.
    for (const char* bad :
         {"", "..", "../x.json", "a/b.json", "a\\b.json", "C:x", "nul.json", "COM1", "x.json."}) {
        EXPECT_FALSE(stores.open(bad)) << bad;
    }
}

// The file wins over the defaults key by key: "a" is in both and comes out as the file's 2, "b" is
// only a default, "extra" only in the file. After reset() the defaults alone remain, so "extra" is
// gone and "a" is back to 1.
TEST_F(StoreTest, DefaultsFileOverlayAndReset) {
    write("hotkeys.json", R"({"a":{"v":2},"extra":true})");
    shell::StoreCollection stores(dir);
    auto store = *stores.open("hotkeys.json",
                              {.defaults = {{"a", {{"v", 1}}}, {"b", 1}}, .auto_save = false});
    EXPECT_EQ(store->get("a"), nlohmann::json({{"v", 2}}));
    EXPECT_EQ(store->get("b"), nlohmann::json(1));
    EXPECT_EQ(store->get("extra"), nlohmann::json(true));
    store->reset();
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store->get("a"), nlohmann::json({{"v", 1}}));
}

// Three kinds of bad content: text that is not JSON, valid JSON whose top level is not an object,
// and 100,000 open brackets, nested deeper than a parser calling itself for each level could be
// sure to survive.
TEST_F(StoreTest, CorruptFileIsKeptAsideAndLogged) {
    for (const std::string& text :
         std::vector<std::string>{"{not json", "[1,2]", std::string(100000, '[')}) {
        write("c.json", text);
        // Must exist before the store is built, since the constructor reads the file and logs the
        // warning. A new capture each round keeps the count below at one.
        base::log::Capture log;
        auto store = std::make_unique<shell::Store>(
            "c.json", dir / "c.json",
            shell::StoreOptions{.defaults = {{"k", 1}}, .auto_save = false});
        EXPECT_EQ(store->get("k"), nlohmann::json(1));
        // From the second round on, a backup of the previous round is already there, so this also
        // checks that the newer bad file replaces it.
        EXPECT_EQ(read("c.json.bak"), text);
        EXPECT_FALSE(fs::exists(dir / "c.json"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, base::log::Level::Warn);
        EXPECT_TRUE(log.contains("kept as")) << log.lines()[0].message;
    }
}

TEST_F(StoreTest, AutoSaveIsDebouncedAndCanBeTurnedOff) {
    shell::StoreCollection stores(dir);
    auto store =
        *stores.open("a.json", {.defaults = {}, .auto_save_delay = std::chrono::milliseconds(20)});
    store->set("x", 1);
    store->set("x", 2);
    // Waits up to about two seconds (200 times 10 ms) but stops as soon as the file appears. Both
    // sets fall within the 20 ms delay, so the first file written should already hold 2.
    for (int i = 0; i < 200 && !fs::exists(dir / "a.json"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(nlohmann::json::parse(read("a.json")), nlohmann::json({{"x", 2}}));

    auto manual = *stores.open(
        "b.json",
        {.defaults = {}, .auto_save = false, .auto_save_delay = std::chrono::milliseconds(1)});
    manual->set("x", 1);
    // A hundred times the 1 ms delay: a store that ignored auto_save = false would have written
    // its file by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(dir / "b.json"));
}

TEST_F(StoreTest, ChangesAreTold) {
    shell::StoreCollection stores(dir);
    auto store = *stores.open("a.json", {.defaults = {}, .auto_save = false});
    std::vector<std::string> seen;
    // The vector has no lock and is checked right after the last set(), so the test relies on
    // listeners having been called before set() or remove() returns.
    auto id = store->on_change([&](const shell::StoreChange& c) {
        seen.push_back(c.store + ":" + c.key + "=" + (c.value ? c.value->dump() : "deleted"));
    });
    store->set("x", 1);
    store->set("x", 1);  // no change, no event
    store->remove("x");
    store->off_change(id);
    store->set("y", 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.json:x=1", "a.json:x=deleted"}));
}

TEST_F(StoreTest, ConcurrentWritersLoseNothing) {
    shell::StoreCollection stores(dir);
    auto store =
        *stores.open("a.json", {.defaults = {}, .auto_save_delay = std::chrono::milliseconds(1)});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                store->set("t" + std::to_string(t) + "_" + std::to_string(i), i);
                // Reading and raising the count must happen as one step under the store's lock; a
                // get() followed by a set() would lose increments between threads. On the first
                // call the member is null, not a number, and becomes 1.
                store->update([](shell::StoreMap& m) {
                    m["count"] = m["count"].is_number() ? m["count"].get<int>() + 1 : 1;
                });
                // Saves at i = 0, 50, 100 and 150 in each thread run into the 1 ms automatic
                // saves. Their results are ignored because the save after the joins decides.
                if (i % 50 == 0) (void)store->save();
            }
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(store->save());
    auto doc = nlohmann::json::parse(read("a.json"));
    // 4 threads times 200 keys of their own, plus "count", make 801 members, and the same 800
    // rounds give the count.
    EXPECT_EQ(doc.size(), 801u);
    EXPECT_EQ(doc["count"], 800);
}

TEST_F(StoreTest, InterruptedSaveLeavesOldOrNewFileAndItsTemporaryGoesAtNextOpen) {
    for (auto stage : {shell::SaveStage::TempWritten, shell::SaveStage::Renamed}) {
        fs::remove(dir / "a.json");
        {
            // The inner scope destroys this store before the next one opens the same file, as a
            // restart would.
            shell::Store store("a.json", dir / "a.json", {.defaults = {}, .auto_save = false});
            store.set("v", "old");
            ASSERT_TRUE(store.save());
            store.set("v", "new");
            store.set_save_hook([stage](shell::SaveStage s) { return s != stage; });  // "dies" here
            base::log::Capture log;
            EXPECT_FALSE(store.save());
            EXPECT_TRUE(log.contains("failed to save"));
        }
        EXPECT_EQ(fs::exists(dir / "a.json.tmp"), stage == shell::SaveStage::TempWritten);
        shell::Store again("a.json", dir / "a.json", {.defaults = {}, .auto_save = false});
        EXPECT_EQ(again.get("v"),
                  nlohmann::json(stage == shell::SaveStage::TempWritten ? "old" : "new"));
        EXPECT_FALSE(fs::exists(dir / "a.json.tmp"))
            << "the dead save's temporary is removed at open";
    }
    // A folder of that name is not ours to remove.
    fs::create_directories(dir / "b.json.tmp" / "inside");
    shell::Store other("b.json", dir / "b.json", {.defaults = {}, .auto_save = false});
    EXPECT_TRUE(fs::exists(dir / "b.json.tmp" / "inside"));
}

// "blocker" is a plain file, so no path below it can be created, whatever rights the test runs
// with.
TEST_F(StoreTest, FailedSaveIsReportedAndLogged) {
    write("blocker", "x");
    shell::Store store("a.json", dir / "blocker" / "a.json", {.defaults = {}, .auto_save = false});
    store.set("v", 1);
    base::log::Capture log;
    auto saved = store.save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("failed to save"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, base::log::Level::Warn);
    EXPECT_EQ(store.get("v"), nlohmann::json(1));  // the change stays in the open store
}

// Two stores fail with a working one after each, so stopping at the first failure would leave
// c.json unwritten, and keeping the latest error would name d.json instead of b.json.
TEST_F(StoreTest, SaveAllSavesEveryStoreAndAnswersTheFirstFailure) {
    shell::StoreCollection stores(dir);
    std::vector<std::shared_ptr<shell::Store>> open;
    for (const char* name : {"a.json", "b.json", "c.json", "d.json"}) {
        open.push_back(*stores.open(name, {.defaults = {}, .auto_save = false}));
        open.back()->set("v", name);
    }
    // b and d cannot be written; a and c must still reach their files.
    for (int broken : {1, 3}) open[broken]->set_save_hook([](shell::SaveStage) { return false; });
    base::log::Capture quiet;
    auto saved = stores.save_all();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("failed to save ")) << saved.error();
    EXPECT_NE(saved.error().find("b.json"), std::string::npos)
        << "the first failure, not the last: " << saved.error();
    EXPECT_EQ(nlohmann::json::parse(read("a.json")), nlohmann::json({{"v", "a.json"}}));
    EXPECT_EQ(nlohmann::json::parse(read("c.json")), nlohmann::json({{"v", "c.json"}}));
    EXPECT_FALSE(fs::exists(dir / "b.json"));
    EXPECT_FALSE(fs::exists(dir / "d.json"));
}

TEST(StoreRetry, PauseDoublesFromTheFirstToTheLongest) {
    using std::chrono::milliseconds;
    // The pause is 1000 ms doubled for each failure after the first: the sixth gives 32000, the
    // seventh would give 64000 and is cut to 60000. Fifty failures would mean 49 doublings, too
    // many for a 32-bit number, and must still give the longest pause.
    const std::pair<int, long> cases[] = {{1, 1000},  {2, 2000},  {3, 4000},
                                          {6, 32000}, {7, 60000}, {50, 60000}};
    for (const auto& [failures, pause] : cases)
        EXPECT_EQ(shell::retry_pause(failures, milliseconds(1000), milliseconds(60000)).count(),
                  pause)
            << failures;
}

// A disk that refuses the file twice, then takes it: the change is kept, tried again by itself,
// logged once per reason, and the user told once that it failed and once that it is saved.
TEST_F(StoreTest, FailedAutomaticSaveIsTriedAgainUntilTheChangeIsOnDisk) {
    // Shared by the test thread and whichever thread saves; the mutex guards all of it, and the
    // refusal counter too. The write function and the listener each hold a shared pointer to it.
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        int writes = 0;
        std::vector<shell::SaveTrouble> told;
    };
    auto seen = std::make_shared<Seen>();
    int refusals = 2;
    shell::StoreOptions options{
        .defaults = {}, .auto_save = true, .auto_save_delay = std::chrono::milliseconds(1)};
    options.first_retry_pause = std::chrono::milliseconds(1);
    options.longest_retry_pause = std::chrono::milliseconds(4);
    // Tries one and two are refused with the same reason and the third writes the file, hence the
    // three writes expected below.
    options.write = [seen, &refusals](const fs::path& path,
                                      const std::string& text) -> base::Result<void> {
        std::lock_guard lock(seen->mutex);
        ++seen->writes;
        seen->changed.notify_all();
        if (refusals > 0) {
            --refusals;
            return base::fail("cannot create " + path.string() + ": No space left on device");
        }
        std::ofstream(path, std::ios::binary) << text;
        return {};
    };
    shell::StoreCollection stores(dir);
    stores.on_save_trouble([seen](const shell::SaveTrouble& t) {
        std::lock_guard lock(seen->mutex);
        seen->told.push_back(t);
        seen->changed.notify_all();
    });
    base::log::Capture log;
    auto store = *stores.open("config.json", std::move(options));
    store->set("lang", "en");
    {
        std::unique_lock lock(seen->mutex);
        // Writes wake this wait as well, so the condition asks for both reports: the failure and
        // the later success.
        seen->changed.wait(lock, [&] { return seen->told.size() == 2; });
        EXPECT_EQ(seen->writes, 3);
        EXPECT_FALSE(seen->told[0].saved);
        EXPECT_EQ(seen->told[0].store, "config.json");
        EXPECT_NE(seen->told[0].reason.find("No space left on device"), std::string::npos)
            << seen->told[0].reason;
        EXPECT_TRUE(seen->told[1].saved);
    }
    EXPECT_EQ(nlohmann::json::parse(read("config.json")), nlohmann::json({{"lang", "en"}}));
    int warnings = 0;
    for (const auto& line : log.lines()) warnings += line.level == base::log::Level::Warn;
    EXPECT_EQ(warnings, 1) << "one reason, logged once";
    EXPECT_TRUE(log.contains("No space left on device"));
    EXPECT_TRUE(log.contains("saved " + (dir / "config.json").string() + " after 2 failed tries"));
}

// With automatic saving off, no retry comes between the two explicit saves: the first is refused,
// the second succeeds, and the trouble listener must hear of neither.
TEST_F(StoreTest, ASaveThatFailsOnceTellsNoOne) {
    auto told = std::make_shared<std::atomic<int>>(0);
    std::mutex mutex;
    int writes = 0;
    shell::StoreOptions options{.defaults = {}, .auto_save = false};
    options.write = [&](const fs::path& path, const std::string& text) -> base::Result<void> {
        std::lock_guard lock(mutex);
        if (++writes == 1)
            return base::fail("cannot create " + path.string() + ": Permission denied");
        std::ofstream(path, std::ios::binary) << text;
        return {};
    };
    shell::StoreCollection stores(dir);
    stores.on_save_trouble([told](const shell::SaveTrouble&) { ++*told; });
    base::log::Capture quiet;
    auto store = *stores.open("a.json", std::move(options));
    store->set("v", 1);
    EXPECT_FALSE(store->save());
    EXPECT_TRUE(store->save()) << "still dirty: the next save writes it";
    EXPECT_EQ(nlohmann::json::parse(read("a.json")), nlohmann::json({{"v", 1}}));
    EXPECT_EQ(*told, 0);
}

}  // namespace
