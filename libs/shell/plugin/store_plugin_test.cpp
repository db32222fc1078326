/*
 * Drives the store commands the way a page would, through route and the installed plug-in, and
 * checks answers, error texts, files on disk and emitted events. A fixture gives each of its tests
 * a fresh folder, a store collection over it, an app and a recording event transport. The
 * collection is shared with the plug-in, so a test can act as native code through it and compare
 * that with what the commands see. Two tests stand outside the fixture: one compares store names
 * directly, the other installs the plug-in with no stores.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/store.h"

namespace shell::plugin {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// One emitted event. The payload is held parsed, so comparing it does not depend on the order in
// which its members were written.
struct Delivered {
    std::optional<std::string> label;
    std::string event;
    json payload;
};

// Stands in for the pages. The mutex guards the list because reload runs its handler on another
// thread, so a change may be delivered away from the thread that reads it.
class Recorder final : public EventTransport {
public:
    void deliver(const std::optional<std::string>& label, const std::string& event,
                 const std::string& payload_json) override {
        std::lock_guard lock(mutex);
        events.push_back({label, event, json::parse(payload_json)});
    }
    // Hands over the events so far and leaves the list empty, so each take sees just what came
    // after the one before it.
    std::vector<Delivered> take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    std::mutex mutex;
    std::vector<Delivered> events;
};

// An answer together with the thread its callback ran on, which is how a test tells a blocking
// command from one answered in place.
struct Answer {
    base::Result<json> result;
    std::thread::id thread;
};

class StorePlugin : public ::testing::Test {
protected:
    // The random part of the folder name keeps runs from meeting each other's files. The folder is
    // made and the transport set before the plug-in is installed, so no change can be emitted with
    // nowhere to go.
    StorePlugin()
        : folder(fs::temp_directory_path() / ("store-plugin-" + std::to_string(std::random_device{}()))),
          stores(std::make_shared<StoreCollection>(folder)),
          app({"T", "1.0.0", "com.example.t"}, {}, std::make_unique<QueueLoop>()),
          events(std::make_shared<Recorder>()) {
        fs::create_directories(folder);
        app.set_event_transport(events);
        install_store(app, {stores, nullptr});
    }
    ~StorePlugin() override { fs::remove_all(folder); }

    // Turns the callback of route into a plain return value by waiting on a future. Nothing here
    // runs the QueueLoop, so an answer has to arrive without it.
    Answer call_from(const std::string& label, const std::string& command, json args) {
        // The promise is shared with the callback because an answer that comes after the wait has
        // given up still needs a live promise to write to.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        route(app, InvokeRequest{label, full_name("store", command), std::move(args), std::nullopt},
              [promise](base::Result<json> r) { promise->set_value({std::move(r), std::this_thread::get_id()}); });
        // A lost answer becomes a failure after five seconds instead of hanging the run. Its
        // thread id is the empty one, which differs from that of any running thread, so a test
        // must check the result before it compares threads.
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return {base::fail("no answer"), {}};
        return future.get();
    }
    base::Result<json> call(const std::string& command, json args) {
        return call_from("settings", command, std::move(args)).result;
    }
    // Loads a store and gives its id. On failure the test is marked failed but goes on with -1, an
    // id the plug-in does not hand out, since it counts up from 1.
    std::int64_t load(const std::string& path, json extra = json::object()) {
        extra["path"] = path;
        auto rid = call("load", extra);
        EXPECT_TRUE(rid) << rid.error();
        return rid ? rid->get<std::int64_t>() : -1;
    }
    // Reads what is really on disk, past the store in memory. A missing or broken file makes the
    // parse throw, which fails the test.
    json file(const std::string& name) {
        std::ifstream in(folder / name);
        return json::parse(in);
    }

    // Members are built in the order they are declared, so folder has to stay ahead of stores,
    // whose constructor takes it.
    fs::path folder;
    std::shared_ptr<StoreCollection> stores;  // outlives the app, as in the program
    App app;
    std::shared_ptr<Recorder> events;
};

TEST_F(StorePlugin, OneIdPerFileForTheWholeRunAndDefaultsOnlyOnFirstOpen) {
    // get_store looks up without opening: before the first load it answers null, and that is no
    // error.
    EXPECT_EQ(*call("get_store", {{"path", "config.json"}}), json());
    const auto config = load("config.json", {{"defaults", {{"lang", "zh"}}}, {"autoSave", false}});
    // The store is already open, so these defaults are dropped, which is why "other" is absent
    // below while "lang" from the first load is there.
    EXPECT_EQ(load("config.json", {{"defaults", {{"other", 1}}}}), config);
    EXPECT_EQ(*call("get_store", {{"path", "config.json"}}), json(config));
    const auto toolbar = load("toolbar.json");
    EXPECT_NE(toolbar, config);
    EXPECT_EQ(*call("get", {{"rid", config}, {"key", "lang"}}), json::array({"zh", true}));
    EXPECT_EQ(*call("get", {{"rid", config}, {"key", "other"}}), json::array({nullptr, false}));

    // A store the native side opened is the same instance, and gets an id when a page asks for it.
    (*stores->open("cursor.json"))->set("size", 48);
    // Native code opened this store, so no id exists yet. get_store assigns one on first sight,
    // and the load below must find the same one by name.
    auto cursor = call("get_store", {{"path", "cursor.json"}});
    ASSERT_TRUE(cursor && cursor->is_number_integer()) << cursor.error();
    EXPECT_EQ(load("cursor.json"), cursor->get<std::int64_t>());
    EXPECT_EQ(*call("get", {{"rid", *cursor}, {"key", "size"}}), json::array({48, true}));
}

// Compares whole error texts, since these are what a page receives.
TEST_F(StorePlugin, RefusesBadPathsIdsAndArguments) {
    // This is the sole id given out in the test, so rid + 41 below names nothing.
    const auto rid = load("config.json");
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"load", {{"path", "../config.json"}}, "store name is not a plain file name: ../config.json"},
        {"load", {{"path", "C:\\Windows\\win.ini"}}, "store name is not a plain file name: C:\\Windows\\win.ini"},
        {"load", {{"path", ""}}, "empty store name"},
        {"load", {{"path", "screenzoom.json"}, {"defaults", 3}},
         "invalid args `defaults` for command `load`: invalid type: number, expected an object"},
        {"load", {{"path", "screenzoom.json"}, {"autoSave", "yes"}},
         "invalid args `autoSave` for command `load`: invalid type: string, expected a boolean or a number of "
         "milliseconds"},
        {"get", {{"rid", rid + 41}, {"key", "a"}}, "resource id " + std::to_string(rid + 41) + " is invalid"},
        {"save", {{"rid", -1}}, "resource id -1 is invalid"},
        {"get", {{"rid", rid}}, "invalid args `key` for command `get`: command get missing required key key"},
        {"set", {{"rid", rid}, {"key", "a"}}, "invalid args `value` for command `set`: command set missing required key value"},
        {"has", {{"rid", "1"}, {"key", "a"}}, "invalid args `rid` for command `has`: invalid type: string, expected an integer"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        ASSERT_FALSE(answer) << c.command << " " << c.args.dump();
        EXPECT_EQ(answer.error(), c.error) << c.command << " " << c.args.dump();
    }
    // screenzoom.json is a name pages may use, yet it is not open: load checks its options before
    // it opens the store, so a bad argument leaves nothing behind.
    EXPECT_EQ(stores->names(), std::vector<std::string>{"config.json"});
}

TEST_F(StorePlugin, CapsWhatAPageKeepsPerKeyValueAndStore) {
    // Saving is off so that the megabytes set below are not written to disk.
    const auto rid = load("toolbar.json", {{"autoSave", false}});
    const std::string mib(1 << 20, 'x');         // a value of 1 MiB + 2 bytes as JSON: over the cap
    // As a member under a one-letter key this counts 1048512 + 2 quotes + 3 for the key + 2 for
    // punctuation = 1048519 bytes. Four of them and the outer braces make 4194078, under the
    // 4194304 cap.
    const std::string quarter((1 << 20) - 64, 'y');  // under it with its key; four fill a store
    struct Case {
        std::string command;
        json args;
        std::string error;  // empty: accepted
    };
    // The cases share one store and depend on their order. The first size is 1048578 for the
    // quoted value, 11 for "bookmarks" in quotes and 2 for punctuation: 1048591. The fifth member
    // would give 5 * 1048519 + 2 = 5242597, plus 1 for the "z" added to a, so 5242598. Deleting b
    // then makes room for e. The refused defaults have no "z" and stay at 5242597.
    const std::vector<Case> cases = {
        {"set", {{"rid", rid}, {"key", "bookmarks"}, {"value", mib}},
         "invalid args `value` for command `set`: invalid size 1048591, expected a value of at most 1048576 bytes as JSON"},
        {"set", {{"rid", rid}, {"key", std::string(1025, 'k')}, {"value", 1}},
         "invalid args `key` for command `set`: invalid length 1025, expected a text of at most 1024 bytes"},
        {"get", {{"rid", rid}, {"key", std::string(1025, 'k')}},
         "invalid args `key` for command `get`: invalid length 1025, expected a text of at most 1024 bytes"},
        {"set", {{"rid", rid}, {"key", "a"}, {"value", quarter}}, ""},
        {"set", {{"rid", rid}, {"key", "b"}, {"value", quarter}}, ""},
        {"set", {{"rid", rid}, {"key", "c"}, {"value", quarter}}, ""},
        {"set", {{"rid", rid}, {"key", "a"}, {"value", quarter + "z"}}, ""},  // a key replaced is counted once
        {"set", {{"rid", rid}, {"key", "d"}, {"value", quarter}}, ""},
        {"set", {{"rid", rid}, {"key", "e"}, {"value", quarter}},
         "invalid args `value` for command `set`: the store would hold 5242598 bytes, expected at most 4194304"},
        {"delete", {{"rid", rid}, {"key", "b"}}, ""},
        {"set", {{"rid", rid}, {"key", "e"}, {"value", quarter}}, ""},
        {"load", {{"path", "screenzoom.json"}, {"defaults", {{"big", mib}}}},
         "invalid args `defaults` for command `load`: invalid size 1048585, expected a value of at most 1048576 bytes as JSON"},
        {"load",
         {{"path", "screenzoom.json"},
          {"defaults", {{"a", quarter}, {"b", quarter}, {"c", quarter}, {"d", quarter}, {"e", quarter}}}},
         "invalid args `defaults` for command `load`: the store would hold 5242597 bytes, expected at most 4194304"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        if (c.error.empty()) {
            EXPECT_TRUE(answer) << answer.error();
        } else {
            ASSERT_FALSE(answer) << c.command << " " << c.args.dump().substr(0, 80);
            EXPECT_EQ(answer.error(), c.error);
        }
    }
    // A refused set changes nothing; a load refused opens nothing.
    auto toolbar = stores->find("toolbar.json");
    ASSERT_TRUE(toolbar);
    // No "bookmarks", whose set was refused, and no "b", which was deleted; "e" went in at the
    // second try.
    EXPECT_EQ(toolbar->keys(), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_FALSE(stores->find("screenzoom.json"));
}

TEST(StoreNames, CompareAsWindowsCompareFileNames) {
    // Names are UTF-8 bytes written as escapes. The literal with ß is split in two because a hex
    // escape would take the following "e" as one more digit.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"config.json", "config.json", true},
        {"Config.Json", "config.json", true},
        {"CONFIG.JSON", "config.json", true},
        {"\xc3\x84rger.json", "\xc3\xa4rger.json", true},            // Ä and ä
        {"\xd0\x94\xd0\xb0.json", "\xd0\xb4\xd0\xb0.json", true},  // Cyrillic Д and д
        {"\xce\xa3.json", "\xcf\x83.json", true},                    // Greek Σ and σ
        {"\xef\xbc\xa1.json", "\xef\xbd\x81.json", true},          // fullwidth A and a
        {"config.json", "config.jso", false},
        {"config.json", "config.json.tmp", false},
        {"strasse.json", "stra\xc3\x9f" "e.json", false},  // ß is no "ss" to the file system
        {"a\xff.json", "A\xff.json", true},                 // a byte that is not UTF-8 stays itself
    };
    for (const auto& [a, b, same] : cases) EXPECT_EQ(same_store_name(a, b), same) << a << " / " << b;

    // The collection hands out one store per file, whatever the case of the name.
    const auto folder = fs::temp_directory_path() / "tamberlo-store-names";
    // The folder name is fixed, so what an interrupted run left there has to go first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        // The inner block ends the collection's life before the folder is removed.
        StoreCollection stores(folder);
        auto lower = stores.open("config.json");
        auto mixed = stores.open("Config.Json");
        ASSERT_TRUE(lower && mixed);
        // Compares the pointers, not the contents: two stores over one file could hold equal data
        // and still overwrite each other.
        EXPECT_EQ(lower->get(), mixed->get());
        EXPECT_EQ(stores.find("CONFIG.JSON"), *lower);
        EXPECT_EQ(stores.names(), std::vector<std::string>{"config.json"});
    }
    fs::remove_all(folder);
}

TEST_F(StorePlugin, PagesOpenOnlyTheirOwnStoresByAnyCaseOfTheirNames) {
    // A key saved through one spelling is seen through the other, the native side's instance too.
    const auto rid = load("config.json", {{"autoSave", false}});
    EXPECT_EQ(load("Config.Json"), rid);
    ASSERT_TRUE(call("set", {{"rid", load("CONFIG.JSON")}, {"key", "lang"}, {"value", "en"}}));
    EXPECT_EQ((*stores->open("config.json"))->get("lang"), json("en"));
    EXPECT_EQ(*call("get_store", {{"path", "cOnFiG.jSoN"}}), json(rid));

    // The checks run in order, and the first that refuses gives the text. "CONFIG~1.JSO" fails as
    // a short form before its ending is looked at, and "con.json" fails the general name check
    // before the list of page stores is reached. Each text repeats the name as the page spelled
    // it.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"hotkeys.json", "pages cannot open the store hotkeys.json"},
        {"Hotkeys.JSON", "pages cannot open the store Hotkeys.JSON"},
        {"mine.json", "pages cannot open the store mine.json"},
        {"config.json.tmp", "store name does not end in .json: config.json.tmp"},
        {"config.json.bak", "store name does not end in .json: config.json.bak"},
        {"config.txt", "store name does not end in .json: config.txt"},
        {"CONFIG~1.JSO", "store name is a short form of another name: CONFIG~1.JSO"},
        {"CONFIG~1.JSON", "store name is a short form of another name: CONFIG~1.JSON"},
        {"con.json", "store name is a device name: con.json"},
    };
    for (const auto& [name, error] : refused) {
        // Both commands take a name from the page, so both have to refuse it alike.
        for (const char* command : {"load", "get_store"}) {
            auto answer = call(command, {{"path", name}});
            ASSERT_FALSE(answer) << command << " " << name;
            EXPECT_EQ(answer.error(), error) << command;
        }
    }
    // hotkeys.json must not show up here: a refusal comes before the collection is asked for
    // anything.
    EXPECT_EQ(stores->names(), std::vector<std::string>{"config.json"});
}

TEST_F(StorePlugin, ReadsAndChangesMembers) {
    const auto rid = load("whiteboard.json", {{"defaults", {{"d", 1}}}, {"autoSave", false}});
    struct Step {
        std::string command;
        json args;
        json expected;
    };
    // The steps build on each other. Members come back sorted by key, so the default "d" stands
    // between "b" and "n". clear drops the defaults too, while reset brings back "d" alone. The
    // entries are spelled with json::array because the JSON library reads a braced list of pairs
    // that begin with a string as an object.
    const std::vector<Step> steps = {
        {"set", {{"key", "b"}, {"value", {{"x", true}}}}, nullptr},
        {"set", {{"key", "n"}, {"value", nullptr}}, nullptr},  // a stored null is a member
        {"get", {{"key", "n"}}, {nullptr, true}},
        {"has", {{"key", "n"}}, true},
        {"has", {{"key", "zz"}}, false},
        {"keys", json::object(), {"b", "d", "n"}},
        {"values", json::object(), {{{"x", true}}, 1, nullptr}},
        {"entries", json::object(),
         json::array({json::array({"b", {{"x", true}}}), json::array({"d", 1}), json::array({"n", nullptr})})},
        {"length", json::object(), 3},
        {"delete", {{"key", "n"}}, true},
        {"delete", {{"key", "n"}}, false},
        {"clear", json::object(), nullptr},
        {"length", json::object(), 0},
        {"get", {{"key", "d"}}, {nullptr, false}},
        {"reset", json::object(), nullptr},
        {"entries", json::object(), json::array({json::array({"d", 1})})},
    };
    for (const auto& step : steps) {
        // A copy, since the steps are const; the id is added here because it is known only at run
        // time.
        json args = step.args;
        args["rid"] = rid;
        auto answer = call(step.command, args);
        ASSERT_TRUE(answer) << step.command << ": " << answer.error();
        EXPECT_EQ(*answer, step.expected) << step.command << " " << step.args.dump();
    }
}

TEST_F(StorePlugin, EveryChangeFromPagesOrNativeCodeIsEmitted) {
    const auto rid = load("config.json", {{"autoSave", false}});
    ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "lang"}, {"value", "en"}}));
    (*stores->open("config.json"))->set("is_first_start", false);
    ASSERT_TRUE(call("delete", {{"rid", rid}, {"key", "lang"}}));
    ASSERT_TRUE(call("delete", {{"rid", rid}, {"key", "lang"}}));  // nothing there: no change

    // The local vector hides the fixture's recorder of the same name, hence this-> here and
    // further down.
    auto events = this->events->take();
    // Stops the test on a wrong count, because the loop below indexes the three expected payloads
    // by the number of events received.
    ASSERT_EQ(events.size(), 3u);
    // A deleted key and a stored null both carry a null value; "exists" is what tells them apart.
    const json expected[] = {
        {{"path", "config.json"}, {"resourceId", rid}, {"key", "lang"}, {"value", "en"}, {"exists", true}},
        {{"path", "config.json"}, {"resourceId", rid}, {"key", "is_first_start"}, {"value", false}, {"exists", true}},
        {{"path", "config.json"}, {"resourceId", rid}, {"key", "lang"}, {"value", nullptr}, {"exists", false}},
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        // No label: the change is addressed to no single page, whichever page or native code made
        // it.
        EXPECT_EQ(events[i].label, std::nullopt);
        EXPECT_EQ(events[i].event, "store://change");
        EXPECT_EQ(events[i].payload, expected[i]);
    }
    // Loading again adds no second listener.
    load("config.json");
    // The second load found the id by name and returned before registering a listener. With two
    // listeners this one set would be told twice.
    ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "k"}, {"value", 1}}));
    EXPECT_EQ(this->events->take().size(), 1u);
}

TEST_F(StorePlugin, SaveAndReloadRunOffTheCallingThreadAndAnswerTheirFailure) {
    const auto rid = load("config.json", {{"autoSave", false}});
    ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "lang"}, {"value", "en"}}));
    auto saved = call_from("settings", "save", {{"rid", rid}});
    ASSERT_TRUE(saved.result) << saved.result.error();
    EXPECT_EQ(*saved.result, json());
    EXPECT_NE(saved.thread, std::this_thread::get_id());
    EXPECT_EQ(file("config.json"), json({{"lang", "en"}}));

    // Changed behind the program's back: reload takes the file's members and tells the pages.
    std::ofstream(folder / "config.json") << R"({"lang":"ja"})";
    // Drops the event of the earlier set, so that what is taken after the reload comes from the
    // reload alone.
    events->take();
    auto reloaded = call_from("settings", "reload", {{"rid", rid}});
    ASSERT_TRUE(reloaded.result) << reloaded.result.error();
    EXPECT_NE(reloaded.thread, std::this_thread::get_id());
    EXPECT_EQ(*call("get", {{"rid", rid}, {"key", "lang"}}), json::array({"ja", true}));
    auto told = events->take();
    // One event for the one member that differs between memory and file, "en" against "ja".
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].payload["value"], "ja");

    // A save that cannot write is answered with its failure, not with success.
    fs::create_directories(folder / "config.json.tmp" / "blocked");
    // Gives the save something new to write while a folder that is not empty occupies the name
    // config.json.tmp.
    ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "lang"}, {"value", "fr"}}));
    auto failed = call("save", {{"rid", rid}});
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    // The failed save left the old file whole: still "ja", neither "fr" nor cut short.
    EXPECT_EQ(file("config.json"), json({{"lang", "ja"}}));
}

// With no collection, each command is still registered and answers with the reason, so a page does
// not get an unknown command instead.
TEST(StorePluginWithoutStores, AnswersThatThereAreNone) {
    App app({"T", "1.0.0", "com.example.t"}, {}, std::make_unique<QueueLoop>());
    install_store(app, {nullptr, nullptr});
    // Without stores even load is a sync command, so the answer is expected by the time route
    // returns. That is why a local captured by reference is enough here, with no promise or wait.
    // The optional stays empty if no answer came, which the assertion tells apart from a failure.
    std::optional<base::Result<json>> answer;
    route(app, InvokeRequest{"settings", "plugin:store|load", nlohmann::json{{"path", "config.json"}}, std::nullopt},
          [&](base::Result<json> r) { answer = std::move(r); });
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error(), "no stores are available");
}

}  // namespace
}  // namespace shell::plugin
