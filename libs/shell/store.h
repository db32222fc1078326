#pragma once
// JSON key-value stores: one file per name in one folder, one shared Store per file in the process.
//
//   shell::StoreCollection stores(app_data_folder);
//   auto store = stores.open("config.json");          // Result<std::shared_ptr<Store>>
//   (*store)->set("lang", "en");                       // saved by itself a little later
//   auto lang = (*store)->get("lang");                 // std::optional<nlohmann::json>
//
// Every single operation is atomic. update() runs a read-modify-write under the store's lock.
// Saves write "<name>.tmp" and rename it over "<name>", so a crash never leaves a torn file (a
// "<name>.tmp" left by one is removed when the store is next opened); a file
// that cannot be read or does not parse as a JSON object is moved to "<name>.bak" (logged at Warn)
// and the store starts from its defaults. A failed automatic save keeps the changes and is tried
// again with a growing pause until it succeeds; each new reason is logged once at Warn.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace shell {

// Members of a store, ordered by key so that the file text is stable.
using StoreMap = std::map<std::string, nlohmann::json, std::less<>>;

// How a save puts its text in a file (the default writes it and forces it to the disk); tests
// give one that fails.
using StoreWrite =
    std::function<base::Result<void>(const std::filesystem::path&, const std::string&)>;

struct StoreOptions {
    // Members the store starts from when the file has none of them; reset() returns to them.
    StoreMap defaults;
    // Save by itself after a change, once no change came for auto_save_delay.
    bool auto_save = true;
    std::chrono::milliseconds auto_save_delay{100};
    // A failed automatic save is tried again after a pause that doubles from the first to the
    // longest (see retry_pause); the changes stay unsaved in memory meanwhile.
    std::chrono::milliseconds first_retry_pause{1000};
    std::chrono::milliseconds longest_retry_pause{60000};
    StoreWrite write{};  // empty: the durable write
};

// The pause before try number `failures` + 1: first, twice that, ... at most longest.
std::chrono::milliseconds retry_pause(int failures, std::chrono::milliseconds first,
                                      std::chrono::milliseconds longest);

// Saves of a store that keep failing, told once they have failed kSaveTroubleAfter times in a row
// (the first retry failed as well), and told again once the store is saved.
inline constexpr int kSaveTroubleAfter = 2;
struct SaveTrouble {
    std::string store;  // "config.json"
    std::string path;
    std::string reason;  // the last failure's text; empty once saved
    bool saved = false;  // false: still failing; true: saved at last
};
using SaveTroubleListener = std::function<void(const SaveTrouble&)>;

// One change, told to every listener (shell/store_change.h: it holds a value).
struct StoreChange;

// Points at which a save can be interrupted; tests use them to simulate a crash.
enum class SaveStage { TempWritten, Renamed };

class Store {
public:
    using Listener = std::function<void(const StoreChange&)>;
    using ListenerId = std::uint64_t;
    // Returning false at a stage stops the save there as if the process had died.
    using SaveHook = std::function<bool(SaveStage)>;

    // Loads path at once (see the file comment). Use StoreCollection::open to share instances.
    Store(std::string name, std::filesystem::path path, StoreOptions options);
    ~Store();  // flushes a pending automatic save
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& name() const { return name_; }
    const std::filesystem::path& path() const { return path_; }

    std::optional<nlohmann::json> get(std::string_view key) const;
    bool has(std::string_view key) const;
    void set(std::string_view key, nlohmann::json value);
    // set() unless refuse, called under the store's lock with the members before the change, gives
    // a reason; then nothing changes and the reason is returned. Do not call the store from refuse.
    using SetCheck = std::function<std::optional<std::string>(const StoreMap& data)>;
    std::optional<std::string> set_checked(std::string_view key, nlohmann::json value,
                                           const SetCheck& refuse);
    bool remove(std::string_view key);  // "delete"; true when the key was there
    std::vector<std::string> keys() const;
    std::vector<nlohmann::json> values() const;
    std::vector<std::pair<std::string, nlohmann::json>> entries() const;
    std::size_t length() const;
    StoreMap snapshot() const;
    void clear();  // no members at all
    void reset();  // the defaults given when the store was opened, nothing else

    // Read-modify-write under the store's lock; fn gets the members and may change them. Listeners
    // hear of every key whose value changed. Do not call the store from inside fn.
    template <class Fn>
    auto update(Fn&& fn) {
        std::unique_lock lock(mutex_);
        StoreMap before = data_;
        if constexpr (std::is_void_v<decltype(fn(data_))>) {
            fn(data_);
            finish_update(lock, before);
        } else {
            auto result = fn(data_);
            finish_update(lock, before);
            return result;
        }
    }

    // Writes every member to the file now. A failure is logged at Warn and returned.
    base::Result<void> save();
    // Reads the file again; a missing file gives the defaults. Listeners hear of changed keys.
    base::Result<void> reload();

    void set_auto_save(bool on);
    bool auto_save() const;

    ListenerId on_change(Listener listener);
    void off_change(ListenerId id);

    void set_save_hook(SaveHook hook);  // tests only
    // Called outside the store's lock, on the thread whose save failed or succeeded.
    void set_trouble_listener(SaveTroubleListener listener);

private:
    void finish_update(std::unique_lock<std::mutex>& lock, const StoreMap& before);
    void changed(std::unique_lock<std::mutex>& lock, std::vector<StoreChange> changes);
    void schedule_save_locked();
    void saver_loop();
    void remove_stale_temp();
    StoreMap load_file();
    void keep_aside(std::string_view why);
    base::Result<void> write_file(const std::string& text);

    const std::string name_;
    const std::filesystem::path path_;
    const StoreMap defaults_;
    const std::chrono::milliseconds delay_;
    const std::chrono::milliseconds first_retry_, longest_retry_;
    const StoreWrite write_;

    mutable std::mutex mutex_;
    StoreMap data_;
    bool auto_save_;
    bool dirty_ = false;
    std::chrono::steady_clock::time_point due_{};
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread saver_;

    std::mutex save_mutex_;  // one save at a time, each writing the newest members
    SaveHook save_hook_;
    // Failed saves in a row, the reason last logged, and whether the listener was told.
    int failures_ = 0;
    std::string logged_reason_;
    bool told_ = false;
    SaveTroubleListener trouble_;

    std::mutex listeners_mutex_;
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    ListenerId next_listener_ = 1;
};

// The stores of one folder, one shared instance per file name.
class StoreCollection {
public:
    explicit StoreCollection(std::filesystem::path folder);
    StoreCollection(const StoreCollection&) = delete;
    StoreCollection& operator=(const StoreCollection&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // The one store of file_name, loaded on first open with these options; later opens (of the
    // same name in any case) return it unchanged and ignore their options. file_name is a plain
    // file name ("config.json"): paths,
    // "..", empty names and names with characters Windows does not allow are refused.
    base::Result<std::shared_ptr<Store>> open(std::string_view file_name, StoreOptions options);
    // With no options (a default argument would need json's definition wherever this is named).
    base::Result<std::shared_ptr<Store>> open(std::string_view file_name);
    // The store of file_name if it is open.
    std::shared_ptr<Store> find(std::string_view file_name) const;
    // Names of the open stores in the order they were opened.
    std::vector<std::string> names() const;
    // Saves every open store in opening order, also after a failure; returns the first failure's
    // text.
    base::Result<void> save_all();
    // The listener of every store of the collection, those open now and those opened later.
    void on_save_trouble(SaveTroubleListener listener);

private:
    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Store>> stores_;
    SaveTroubleListener trouble_;
};

// Names are compared as Windows compares file names (case ignored), so "Config.Json" is the
// store of "config.json". store_name_key is the form compared.
std::string store_name_key(std::string_view name);
bool same_store_name(std::string_view a, std::string_view b);

// Why a file name cannot name a store, or nothing when it can.
std::optional<std::string> invalid_store_name(std::string_view file_name);

}  // namespace shell
