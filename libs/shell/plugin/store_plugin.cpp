// The "store" plug-in: pages reach the application's JSON stores by resource id. The ids name the
// very instances the native code uses, so a page and the native side never see two copies of a
// file, and every change (from either side) is told to the pages as "store://change".

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/store.h"
#include "shell/store_change.h"

namespace shell::plugin {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "store";
constexpr std::string_view kChangeEvent = "store://change";

// The stores the pages keep. hotkeys.json is the program's own (its pages reach it through the
// hotkey commands), and no other name may make a new store: each costs a file and a saver thread.
constexpr std::string_view kPageStores[] = {"config.json",     "cursor.json",     "toolbar.json", "screenzoom.json",
                                            "whiteboard.json", "screenshot.json", "distribution.json"};

// What a page may keep: a value the size of a long settings record, a store a few of them; an 11 MB
// list would be copied, told to every page and written out whole on every change.
constexpr std::size_t kMaxKeyBytes = 1024;
constexpr std::size_t kMaxValueBytes = 1 << 20;
constexpr std::size_t kMaxStoreBytes = 4 << 20;

// The bytes a member adds to the file: its key, its value and their punctuation, unindented.
std::size_t member_bytes(std::string_view key, const json& value) {
    return json(key).dump().size() + value.dump(-1, ' ', false, json::error_handler_t::replace).size() + 2;
}

std::optional<std::string> value_refusal(const Call& call, std::string_view arg, std::size_t bytes) {
    if (bytes <= kMaxValueBytes) return std::nullopt;
    return invalid_arg_text(call, arg, "invalid size " + std::to_string(bytes) + ", expected a value of at most " +
                                           std::to_string(kMaxValueBytes) + " bytes as JSON");
}

std::optional<std::string> store_refusal(const Call& call, std::string_view arg, std::size_t bytes) {
    if (bytes <= kMaxStoreBytes) return std::nullopt;
    return invalid_arg_text(call, arg, "the store would hold " + std::to_string(bytes) + " bytes, expected at most " +
                                           std::to_string(kMaxStoreBytes));
}

// Why a page may not name this store, or nothing when it may.
std::optional<std::string> page_store_refusal(std::string_view name) {
    if (auto why = invalid_store_name(name)) return why;
    const std::string key = store_name_key(name);
    // "CONFIG~1.JSO" is another name of config.json on a disk with short names.
    for (std::size_t tilde = key.find('~'); tilde != std::string::npos; tilde = key.find('~', tilde + 1)) {
        if (tilde + 1 < key.size() && key[tilde + 1] >= '0' && key[tilde + 1] <= '9')
            return "store name is a short form of another name: " + std::string(name);
    }
    if (!key.ends_with(".json")) return "store name does not end in .json: " + std::string(name);
    for (std::string_view allowed : kPageStores) {
        if (key == allowed) return std::nullopt;
    }
    return "pages cannot open the store " + std::string(name);
}

// Open stores by resource id, one id per file for the whole run.
class Resources {
public:
    Resources(App& app, std::shared_ptr<StoreCollection> stores) : app_(app), stores_(std::move(stores)) {}
    ~Resources() {
        std::lock_guard lock(mutex_);
        for (auto& [rid, entry] : by_id_) entry.store->off_change(entry.listener);
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    StoreCollection* stores() const { return stores_.get(); }

    // The id of the store, given one (and a change listener) on first sight.
    std::int64_t id_of(const std::shared_ptr<Store>& store) {
        std::lock_guard lock(mutex_);
        if (auto it = by_name_.find(store->name()); it != by_name_.end()) return it->second;
        const std::int64_t rid = next_++;
        App& app = app_;
        auto listener = store->on_change([&app, rid](const StoreChange& change) {
            json payload = {{"path", change.store},
                            {"resourceId", rid},
                            {"key", change.key},
                            {"value", change.value.value_or(json())},
                            {"exists", change.value.has_value()}};
            app.emit(std::string(kChangeEvent), payload.dump());
        });
        by_id_.emplace(rid, Entry{store, listener});
        by_name_.emplace(store->name(), rid);
        return rid;
    }

    base::Result<std::shared_ptr<Store>> find(std::int64_t rid) const {
        std::lock_guard lock(mutex_);
        auto it = by_id_.find(rid);
        if (it == by_id_.end()) return base::fail("resource id " + std::to_string(rid) + " is invalid");
        return it->second.store;
    }

private:
    struct Entry {
        std::shared_ptr<Store> store;
        Store::ListenerId listener;
    };
    App& app_;
    const std::shared_ptr<StoreCollection> stores_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, Entry> by_id_;
    std::map<std::string, std::int64_t, std::less<>> by_name_;
    std::int64_t next_ = 1;
};

base::Result<StoreOptions> load_options(const Call& call) {
    StoreOptions options;
    if (auto defaults = optional(call, "defaults")) {
        if (!defaults->is_object())
            return base::fail(invalid_arg_text(call, "defaults", std::string("invalid type: ") +
                                                                     defaults->type_name() + ", expected an object"));
        std::size_t total = 2;
        for (const auto& [key, value] : defaults->items()) {
            if (key.size() > kMaxKeyBytes) return base::fail(too_long_text(call, "defaults", key.size(), kMaxKeyBytes));
            const std::size_t bytes = member_bytes(key, value);
            if (auto why = value_refusal(call, "defaults", bytes)) return base::fail(*why);
            total += bytes;
            options.defaults.emplace(key, value);
        }
        if (auto why = store_refusal(call, "defaults", total)) return base::fail(*why);
    }
    // A boolean, or the delay in milliseconds before an automatic save.
    if (auto auto_save = optional(call, "autoSave")) {
        if (auto_save->is_boolean()) {
            options.auto_save = auto_save->get<bool>();
        } else if (auto_save->is_number_unsigned() ||
                   (auto_save->is_number_integer() && auto_save->get<std::int64_t>() >= 0)) {
            options.auto_save = true;
            options.auto_save_delay = std::chrono::milliseconds(auto_save->get<std::int64_t>());
        } else {
            return base::fail(invalid_arg_text(call, "autoSave",
                                               std::string("invalid type: ") + auto_save->type_name() +
                                                   ", expected a boolean or a number of milliseconds"));
        }
    }
    return options;
}

using StoreBody = std::function<base::Result<json>(Call&, Store&)>;

// A command on the store named by `rid`.
SyncHandler on_store(std::shared_ptr<Resources> resources, StoreBody body) {
    return [resources = std::move(resources), body = std::move(body)](Call& call) -> base::Result<json> {
        auto rid = required_integer(call, "rid");
        if (!rid) return base::fail(rid.error());
        auto store = resources->find(*rid);
        if (!store) return base::fail(store.error());
        return body(call, **store);
    };
}

}  // namespace

void install_store(App& app, const PluginOptions& options) {
    auto& plugins = registry(app);
    if (!options.stores) {
        // Without stores every command answers so, rather than "not found".
        for (std::string_view command : {"load", "get_store", "get", "set", "has", "delete", "clear", "reset",
                                         "reload", "save", "keys", "values", "entries", "length"})
            plugins.add_sync(kKey, command,
                             [](Call&) -> base::Result<json> { return base::fail("no stores are available"); });
        return;
    }
    auto resources = std::make_shared<Resources>(app, options.stores);

    // Opening reads the file on first use: not on the delivering thread.
    plugins.add_blocking(kKey, "load", [resources](Call& call) -> base::Result<json> {
        auto path = required_string(call, "path");
        if (!path) return base::fail(path.error());
        if (auto why = page_store_refusal(*path)) return base::fail(*why);
        auto store_options = load_options(call);
        if (!store_options) return base::fail(store_options.error());
        auto store = resources->stores()->open(*path, std::move(*store_options));
        if (!store) return base::fail(store.error());
        return json(resources->id_of(*store));
    });
    plugins.add_sync(kKey, "get_store", [resources](Call& call) -> base::Result<json> {
        auto path = required_string(call, "path");
        if (!path) return base::fail(path.error());
        if (auto why = page_store_refusal(*path)) return base::fail(*why);
        auto store = resources->stores()->find(*path);
        if (!store) return json();
        return json(resources->id_of(store));
    });

    auto key_of = [](Call& call) { return bounded_string(call, "key", kMaxKeyBytes); };
    plugins.add_sync(kKey, "get", on_store(resources, [key_of](Call& call, Store& store) -> base::Result<json> {
                         auto key = key_of(call);
                         if (!key) return base::fail(key.error());
                         auto value = store.get(*key);
                         return json::array({value.value_or(json()), value.has_value()});
                     }));
    plugins.add_sync(kKey, "set", on_store(resources, [key_of](Call& call, Store& store) -> base::Result<json> {
                         auto key = key_of(call);
                         if (!key) return base::fail(key.error());
                         // null is a value to store; only a missing key is an error.
                         auto value = call.args.find("value");
                         if (value == call.args.end()) return base::fail(required(call, "value").error());
                         const std::size_t bytes = member_bytes(*key, *value);
                         if (auto why = value_refusal(call, "value", bytes)) return base::fail(*why);
                         auto refused = store.set_checked(*key, *value, [&](const StoreMap& data) {
                             std::size_t total = 2 + bytes;
                             for (const auto& [other, held] : data) {
                                 if (other != *key) total += member_bytes(other, held);
                             }
                             return store_refusal(call, "value", total);
                         });
                         if (refused) return base::fail(*refused);
                         return json();
                     }));
    plugins.add_sync(kKey, "has", on_store(resources, [key_of](Call& call, Store& store) -> base::Result<json> {
                         auto key = key_of(call);
                         if (!key) return base::fail(key.error());
                         return json(store.has(*key));
                     }));
    plugins.add_sync(kKey, "delete", on_store(resources, [key_of](Call& call, Store& store) -> base::Result<json> {
                         auto key = key_of(call);
                         if (!key) return base::fail(key.error());
                         return json(store.remove(*key));
                     }));
    plugins.add_sync(kKey, "clear", on_store(resources, [](Call&, Store& store) -> base::Result<json> {
                         store.clear();
                         return json();
                     }));
    plugins.add_sync(kKey, "reset", on_store(resources, [](Call&, Store& store) -> base::Result<json> {
                         store.reset();
                         return json();
                     }));
    plugins.add_sync(kKey, "keys", on_store(resources, [](Call&, Store& store) -> base::Result<json> {
                         return json(store.keys());
                     }));
    plugins.add_sync(kKey, "values", on_store(resources, [](Call&, Store& store) -> base::Result<json> {
                         return json(store.values());
                     }));
    plugins.add_sync(kKey, "entries", on_store(resources, [](Call&, Store& store) -> base::Result<json> {
                         json out = json::array();
                         for (auto& [key, value] : store.entries()) out.push_back(json::array({key, value}));
                         return out;
                     }));
    plugins.add_sync(kKey, "length", on_store(resources, [](Call&, Store& store) -> base::Result<json> {
                         return json(store.length());
                     }));
    // These touch the disk.
    plugins.add_blocking(kKey, "save", on_store(resources, [](Call&, Store& store) -> base::Result<json> {
                             auto saved = store.save();
                             if (!saved) return base::fail(saved.error());
                             return json();
                         }));
    plugins.add_blocking(kKey, "reload", on_store(resources, [](Call&, Store& store) -> base::Result<json> {
                             auto reloaded = store.reload();
                             if (!reloaded) return base::fail(reloaded.error());
                             return json();
                         }));
}

}  // namespace shell::plugin
