// One store changed, saved and saved by itself from several threads at once, under the thread
// sanitizer: a save serialises the members while pages set them and the automatic saver writes
// the same file, so any member read outside the store's lock is reported. Built with
// -fsanitize=thread in the native preset; a report fails the run, and so does a file left unparsable.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "shell/store.h"
#include "shell/store_change.h"

namespace {

nlohmann::json bookmarks(int round) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 200; ++i) list.push_back({{"name", "entry " + std::to_string(round) + "/" + std::to_string(i)}, {"n", i}});
    return list;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tamberlo-store-tsan-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    std::atomic<int> failures{0};
    {
        shell::StoreCollection stores(folder);
        shell::StoreOptions options;
        options.auto_save_delay = std::chrono::milliseconds(0);  // the saver runs as often as it can
        auto store = *stores.open("toolbar.json", options);
        std::atomic<int> heard{0};
        store->on_change([&heard](const shell::StoreChange& change) {
            if (change.value) heard += static_cast<int>(change.value->dump().size() > 0);
        });

        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {  // pages setting values
            threads.emplace_back([&, t] {
                for (int round = 0; round < 60; ++round) {
                    store->set("bookmarks", bookmarks(round));
                    store->set("key" + std::to_string(t), round);
                    if (round % 7 == 0) store->remove("key" + std::to_string(t));
                }
            });
        }
        for (int t = 0; t < 2; ++t) {  // explicit saves, as "save" on the blocking pool
            threads.emplace_back([&] {
                for (int round = 0; round < 40; ++round) {
                    if (!store->save()) ++failures;
                }
            });
        }
        threads.emplace_back([&] {  // the native side's own reads and writes of the same file
            // A native module opens the file by its own name and must be handed the page's
            // instance: a second instance would write the file unseen by the first.
            auto opened = stores.open("Toolbar.JSON");
            if (!opened || opened->get() != store.get()) {
                std::fprintf(stderr, "the native side was given a store of its own\n");
                ++failures;
                return;
            }
            auto native = *opened;
            for (int round = 0; round < 60; ++round) {
                (void)native->get("bookmarks");
                (void)native->snapshot();
                (void)native->entries();
                native->update([round](shell::StoreMap& data) { data["native"] = round; });
                native->set("native-bookmarks", bookmarks(round));
                if (round % 10 == 0) native->set_auto_save(round % 20 == 0);
            }
            native->set_auto_save(true);
        });
        threads.emplace_back([&] {  // reloads from the file the others write
            for (int round = 0; round < 20; ++round) (void)store->reload();
        });
        for (auto& thread : threads) thread.join();
        if (!store->save()) ++failures;
        if (heard.load() == 0) ++failures;
    }
    std::ifstream in(folder / "toolbar.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (!doc.is_object() || !doc.contains("bookmarks")) {
        std::fprintf(stderr, "the saved store is not whole\n");
        ++failures;
    }
    if (failures.load() != 0) std::fprintf(stderr, "%d failures\n", failures.load());
    fs::remove_all(folder);
    return failures.load() == 0 ? 0 : 1;
}
