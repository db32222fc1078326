/*
 * Holds each store's JSON members in memory and writes them to its file from a saver thread. A
 * change is made under mutex_, marks the store dirty, sets the time the save is due and wakes the
 * saver; listeners are told after the lock is released. save() copies the members under the lock
 * and writes without it, and a failure marks them dirty again with a later due time. Where both
 * locks are needed, save_mutex_ is taken before mutex_; the reverse order could deadlock.
 * StoreCollection hands out one shared Store per file name.
 */
#include "shell/store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/log.h"
#include "shell/store_change.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace shell {
namespace {

constexpr std::string_view kTarget = "shell::store";
// A hostile or damaged file must not exhaust the stack of whoever walks the document later.
constexpr int kMaxDepth = 512;

// Going through u8string marks the bytes as UTF-8; a path made from plain chars would be read in
// the system code page on Windows.
std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Added and changed keys come first, then removed ones without a value. From {a:1, b:2} to {b:3,
// c:4} it gives b=3, c=4, then a with nullopt.
std::vector<StoreChange> diff(const std::string& store, const StoreMap& before,
                              const StoreMap& after) {
    std::vector<StoreChange> changes;
    for (const auto& [key, value] : after) {
        auto old = before.find(key);
        if (old == before.end() || old->second != value) changes.push_back({store, key, value});
    }
    for (const auto& [key, value] : before) {
        if (!after.contains(key)) changes.push_back({store, key, std::nullopt});
    }
    return changes;
}

// Writes text to path and forces it to the disk, so that the rename that follows never exposes
// a file whose blocks are not there yet.
base::Result<void> write_durably(const std::filesystem::path& path, const std::string& text) {
#ifdef _WIN32
    FILE* file = _wfopen(path.c_str(), L"wb");
#else
    FILE* file = std::fopen(path.c_str(), "wb");
#endif
    // The system's own text says why (a full disk, a file another program holds).
    const auto system_text = [] { return std::generic_category().message(errno); };
    if (!file) return base::fail("cannot create " + path_text(path) + ": " + system_text());
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    errno = 0;
    bool ok =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
#ifdef _WIN32
    ok = ok && _commit(_fileno(file)) == 0;
#else
    ok = ok && fsync(fileno(file)) == 0;
#endif
    // Kept before fclose, which can overwrite errno.
    const int write_error = errno;
    // fclose stands first so that it runs after a failed write too; otherwise the file would stay
    // open. Its own failure counts, as buffered data can fail that late.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        const int error = write_error ? write_error : errno;
        return base::fail("cannot write " + path_text(path) +
                          (error ? ": " + std::generic_category().message(error) : std::string()));
    }
    return {};
}

}  // namespace

// With 1000 ms and 60000 ms, failures 1, 2 and 3 give 1000, 2000 and 4000; failure 7 reaches 64000
// and is cut to 60000. Doubling stops once the longest is reached, so a large count cannot
// overflow.
std::chrono::milliseconds retry_pause(int failures, std::chrono::milliseconds first,
                                      std::chrono::milliseconds longest) {
    std::chrono::milliseconds pause = first;
    for (int i = 1; i < failures && pause < longest; ++i) pause *= 2;
    return std::min(pause, longest);
}

std::optional<std::string> invalid_store_name(std::string_view name) {
    if (name.empty()) return "empty store name";
    if (name.size() > 255) return "store name too long";
    if (name == "." || name == "..") return "store name is not a file name";
    // Unsigned, because the bytes of non-ASCII UTF-8 text would be negative as signed chars and be
    // taken for control characters.
    for (unsigned char c : name) {
        if (c < 0x20 ||
            std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
            return "store name is not a plain file name: " + std::string(name);
        }
    }
    // Windows drops trailing dots and spaces, so "a.json." would open the same file as "a.json"
    // under another store name.
    if (name.back() == '.' || name.back() == ' ')
        return "store name is not a plain file name: " + std::string(name);
    // Windows device names open the device whatever the extension.
    std::string stem(name.substr(0, name.find('.')));
    for (auto& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 4> devices{"CON", "PRN", "AUX", "NUL"};
    bool device = std::find(devices.begin(), devices.end(), stem) != devices.end();
    // Only a single digit from 1 to 9 makes a device: "com1.json" is refused, while "com10.json"
    // has a stem of five characters and passes.
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
        stem[3] >= '1' && stem[3] <= '9') {
        device = true;
    }
    if (device) return "store name is a device name: " + std::string(name);
    return std::nullopt;
}

Store::Store(std::string name, std::filesystem::path path, StoreOptions options)
    : name_(std::move(name)),
      path_(std::move(path)),
      defaults_(std::move(options.defaults)),
      delay_(options.auto_save_delay),
      first_retry_(options.first_retry_pause),
      longest_retry_(options.longest_retry_pause),
      write_(std::move(options.write)),
      auto_save_(options.auto_save) {
    // Must come before the saver starts, or it could delete the temporary file of a running save.
    remove_stale_temp();
    data_ = load_file();
    // Started last: the saver reads the members set above, and until it runs no lock is needed for
    // them.
    saver_ = std::thread([this] { saver_loop(); });
}

Store::~Store() {
    bool flush;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        flush = dirty_ && auto_save_;
    }
    wake_.notify_all();
    // Joined without mutex_, which the saver needs to see stopping_. After this no automatic save
    // can run beside the last one.
    saver_.join();
    // One last try on this thread; if it fails, nothing retries it.
    if (flush) (void)save();
}

void Store::remove_stale_temp() {
    // A save that died before its rename leaves "<name>.tmp"; this instance is the file's only
    // writer, so one found at open is stale. Only a file (or a link itself) of that name goes.
    std::error_code ec;
    auto temp = path_;
    temp += ".tmp";
    // Does not follow links, so a link is judged, and removed, as itself and not as its target.
    auto status = std::filesystem::symlink_status(temp, ec);
    if (ec || !(std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)))
        return;
    if (std::filesystem::remove(temp, ec))
        base::log::info(kTarget, "removed the stale " + path_text(temp));
}

// The file's members are laid over the defaults: {lang:"en", zoom:1} with a file of {zoom:2} gives
// lang "en" and zoom 2. Touches no guarded member, so callers need not hold mutex_.
StoreMap Store::load_file() {
    StoreMap result = defaults_;
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return result;

    // An unreadable file (an I/O error, a folder of that name) is kept aside like a corrupt one:
    // the defaults are saved over its name later, and its contents must not go with it.
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    bool readable = in.is_open();
    if (readable) {
        text << in.rdbuf();
        // Copying an empty file inserts no characters, which marks the text stream as failed. The
        // size check tells that from a real read error; the empty text then fails to parse and is
        // kept aside below.
        readable = !in.bad() && (text.good() || std::filesystem::file_size(path_, ec) == 0);
    }
    if (!readable) {
        keep_aside("cannot be read");
        return result;
    }

    nlohmann::json doc;
    try {
        // The callback throws as soon as nesting passes kMaxDepth, and the catch below treats that
        // like a syntax error.
        doc = nlohmann::json::parse(
            text.str(), [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                if (depth > kMaxDepth)
                    throw nlohmann::json::out_of_range::create(406, "nesting too deep", nullptr);
                return true;
            });
    } catch (const nlohmann::json::exception&) {
        doc = nlohmann::json::value_t::discarded;
    }
    if (doc.is_object()) {
        for (auto& [key, value] : doc.items()) result[key] = value;
        return result;
    }
    keep_aside("is not a JSON object");
    return result;
}

void Store::keep_aside(std::string_view why) {
    // Keep the file for the user instead of losing it at the next save.
    std::error_code ec;
    auto backup = path_;
    backup += ".bak";
    // The older backup may be a folder, which a rename could not replace, so it is removed whole.
    // Only the newest backup is kept.
    std::filesystem::remove_all(backup, ec);
    // Overwrites ec, so the log reports the result of the rename and not of the removal.
    std::filesystem::rename(path_, backup, ec);
    std::string where = ec ? " (could not keep it aside: " + ec.message() + ")"
                           : " (kept as " + path_text(backup) + ")";
    base::log::warn(kTarget,
                    path_text(path_) + " " + std::string(why) + "; starting from defaults" + where);
}

// Returns a copy, since a reference could be changed or freed by another thread once the lock is
// gone.
std::optional<nlohmann::json> Store::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return it->second;
}

bool Store::has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return data_.contains(key);
}

void Store::set(std::string_view key, nlohmann::json value) {
    (void)set_checked(key, std::move(value), nullptr);
}

std::optional<std::string> Store::set_checked(std::string_view key, nlohmann::json value,
                                              const SetCheck& refuse) {
    // Only the one member is compared and told: a copy of every member for each set would double a
    // large store in memory.
    std::unique_lock lock(mutex_);
    // Asked before the comparison with the old value, so a refusal is returned even when the set
    // would change nothing. set() passes an empty check and skips this.
    if (refuse) {
        if (auto why = refuse(data_)) return why;
    }
    auto it = data_.find(key);
    // Setting an equal value neither schedules a save nor tells listeners.
    if (it != data_.end() && it->second == value) return std::nullopt;
    // Takes its copy of value before the moves below empty it.
    std::vector<StoreChange> changes{{name_, std::string(key), value}};
    if (it != data_.end()) {
        it->second = std::move(value);
    } else {
        data_.emplace(std::string(key), std::move(value));
    }
    dirty_ = true;
    schedule_save_locked();
    changed(lock, std::move(changes));
    return std::nullopt;
}

bool Store::remove(std::string_view key) {
    std::unique_lock lock(mutex_);
    auto it = data_.find(key);
    if (it == data_.end()) return false;
    data_.erase(it);
    dirty_ = true;
    schedule_save_locked();
    changed(lock, {{name_, std::string(key), std::nullopt}});
    return true;
}

std::vector<std::string> Store::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : data_) out.push_back(entry.first);
    return out;
}

std::vector<nlohmann::json> Store::values() const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& entry : data_) out.push_back(entry.second);
    return out;
}

std::vector<std::pair<std::string, nlohmann::json>> Store::entries() const {
    std::lock_guard lock(mutex_);
    return {data_.begin(), data_.end()};
}

std::size_t Store::length() const {
    std::lock_guard lock(mutex_);
    return data_.size();
}

StoreMap Store::snapshot() const {
    std::lock_guard lock(mutex_);
    return data_;
}

void Store::clear() {
    // Going through update() tells listeners of every removed key.
    update([](StoreMap& data) { data.clear(); });
}

void Store::reset() {
    // Keys outside the defaults are reported as removed, and differing ones with their default
    // value.
    update([this](StoreMap& data) { data = defaults_; });
}

// Called with the lock held. Without a difference it returns with the lock still held; otherwise
// changed() has released it, so callers must not touch data_ afterwards.
void Store::finish_update(std::unique_lock<std::mutex>& lock, const StoreMap& before) {
    auto changes = diff(name_, before, data_);
    if (changes.empty()) return;
    dirty_ = true;
    schedule_save_locked();
    changed(lock, std::move(changes));
}

// Releases the caller's lock and calls a copy of the listener list, so a listener may read or set
// members and add or remove listeners without a deadlock. One removed meanwhile can still hear of
// this change.
void Store::changed(std::unique_lock<std::mutex>& lock, std::vector<StoreChange> changes) {
    lock.unlock();
    std::vector<Listener> listeners;
    {
        std::lock_guard guard(listeners_mutex_);
        for (const auto& entry : listeners_) listeners.push_back(entry.second);
    }
    for (const auto& change : changes) {
        for (const auto& listener : listeners) listener(change);
    }
}

void Store::schedule_save_locked() {
    if (!auto_save_) return;
    // While saves fail, a change does not cut the pause short: it would only fail again sooner.
    const auto due = std::chrono::steady_clock::now() + delay_;
    // Each change moves the save back: with a delay of 100 ms, changes at 0, 60 and 120 ms are
    // saved together at 220 ms. After a failure the time can only move later, so a retry four
    // seconds away stays there.
    if (failures_ == 0 || due > due_) due_ = due;
    wake_.notify_all();
}

// Every wake-up checks all conditions again under the lock, so spurious wakes and a due time that
// moved do no harm.
void Store::saver_loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!dirty_ || !auto_save_) {
            wake_.wait(lock);
        } else if (std::chrono::steady_clock::now() < due_) {
            wake_.wait_until(lock, due_);
        } else {
            // save() takes mutex_ itself and the mutex is not recursive; releasing it also lets
            // sets go on during the write.
            lock.unlock();
            (void)save();
            lock.lock();
        }
    }
}

base::Result<void> Store::save() {
    std::lock_guard serial(save_mutex_);
    // The text is made from a copy taken under the lock: sets go on meanwhile, and a document read
    // while another thread changes it is read through freed memory.
    nlohmann::json doc = nlohmann::json::object();
    SaveHook hook;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : data_) doc.emplace(key, value);
        // Cleared with the copy and not after the write: a set made during the write marks the
        // store dirty again and is saved next time.
        dirty_ = false;
        hook = save_hook_;
    }
    // Invalid UTF-8 in a string is written as the replacement character; the default handling
    // would throw and stop the save.
    std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';

    // Every failure below returns through here, so the count, the next due time, the log and the
    // listener stay in step.
    auto fail = [&](std::string why) -> base::Result<void> {
        std::string message = "failed to save " + path_text(path_) + ": " + why;
        SaveTroubleListener tell;
        bool log;
        int failures;
        {
            // The changes are still not on the disk: keep them due, after a pause that grows.
            std::lock_guard lock(mutex_);
            dirty_ = true;
            failures = ++failures_;
            due_ = std::chrono::steady_clock::now() +
                   retry_pause(failures_, first_retry_, longest_retry_);
            // The same message in a row is logged once; a new reason, or a failure after a
            // success, is logged again.
            log = message != logged_reason_;
            if (log) logged_reason_ = message;
            // The first failure is silent, the second tells the listener, and later ones stay
            // silent because of told_. With no listener set told_ stays false, so one added later
            // hears at the next failure.
            if (failures_ >= kSaveTroubleAfter && !told_ && trouble_) {
                told_ = true;
                tell = trouble_;
            }
        }
        if (log)
            base::log::warn(kTarget, message + " (" + std::to_string(failures) +
                                         " failed in a row; the changes are kept)");
        // mutex_ is free here but save_mutex_ is still held: the listener may set members but must
        // not save or reload this store.
        if (tell) tell({name_, path_text(path_), why, false});
        return base::fail(message);
    };
    std::error_code ec;
    // A bare file name has no parent, and there is nothing to create.
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path(), ec);
        if (ec) return fail(ec.message());
    }
    auto temp = path_;
    temp += ".tmp";
    if (auto written = write_ ? write_(temp, text) : write_durably(temp, text); !written)
        return fail(written.error());
    // Stopping here leaves the temporary file behind, as a crash would; the next open removes it.
    if (hook && !hook(SaveStage::TempWritten)) return fail("interrupted");
    std::filesystem::rename(temp, path_, ec);
    if (ec) {
        // The text is taken first, because removing the temporary file reuses ec.
        const std::string system_text = ec.message();
        std::filesystem::remove(temp, ec);
        return fail("cannot replace the file: " + system_text);
    }
    // The new file is already in place here, yet the save counts as failed, so the members are
    // written again.
    if (hook && !hook(SaveStage::Renamed)) return fail("interrupted");
    SaveTroubleListener tell;
    int failures;
    {
        std::lock_guard lock(mutex_);
        failures = std::exchange(failures_, 0);
        logged_reason_.clear();
        // The recovery is told only if the trouble was, so listeners get the two in pairs.
        if (std::exchange(told_, false)) tell = trouble_;
    }
    if (failures > 0)
        base::log::info(kTarget, "saved " + path_text(path_) + " after " +
                                     std::to_string(failures) + " failed tries");
    if (tell) tell({name_, path_text(path_), "", true});
    return {};
}

base::Result<void> Store::reload() {
    // Keeps a save from replacing the file while it is read. It stays held while listeners run, so
    // they must not save or reload this store.
    std::lock_guard serial(save_mutex_);
    StoreMap fresh = load_file();
    std::unique_lock lock(mutex_);
    StoreMap before = std::move(data_);
    data_ = std::move(fresh);
    // Members now match what was loaded; changes not yet saved give way to the file.
    dirty_ = false;
    auto changes = diff(name_, before, data_);
    if (!changes.empty()) changed(lock, std::move(changes));
    return {};
}

void Store::set_auto_save(bool on) {
    std::lock_guard lock(mutex_);
    auto_save_ = on;
    // Changes made while automatic saving was off are still marked dirty and get a due time now.
    if (on && dirty_) schedule_save_locked();
}

bool Store::auto_save() const {
    std::lock_guard lock(mutex_);
    return auto_save_;
}

Store::ListenerId Store::on_change(Listener listener) {
    std::lock_guard lock(listeners_mutex_);
    // Ids count up and are not reused, so an old id cannot remove a newer listener.
    ListenerId id = next_listener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Store::off_change(ListenerId id) {
    std::lock_guard lock(listeners_mutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Store::set_save_hook(SaveHook hook) {
    std::lock_guard lock(mutex_);
    save_hook_ = std::move(hook);
}

void Store::set_trouble_listener(SaveTroubleListener listener) {
    std::lock_guard lock(mutex_);
    trouble_ = std::move(listener);
}

StoreCollection::StoreCollection(std::filesystem::path folder) : folder_(std::move(folder)) {}

base::Result<std::shared_ptr<Store>> StoreCollection::open(std::string_view file_name) {
    return open(file_name, StoreOptions{});
}

base::Result<std::shared_ptr<Store>> StoreCollection::open(std::string_view file_name, StoreOptions options) {
    // Checked before the name is joined to the folder, so the path cannot lead out of it.
    if (auto why = invalid_store_name(file_name)) return base::fail(*why);
    // Held through the load, so two threads opening the same name get one Store and not two
    // writers of one file.
    std::lock_guard lock(mutex_);
    for (const auto& store : stores_) {
        if (same_store_name(store->name(), file_name)) return store;
    }
    auto store = std::make_shared<Store>(std::string(file_name), folder_ / utf8_path(file_name),
                                         std::move(options));
    if (trouble_) store->set_trouble_listener(trouble_);
    stores_.push_back(store);
    return store;
}

std::shared_ptr<Store> StoreCollection::find(std::string_view file_name) const {
    std::lock_guard lock(mutex_);
    for (const auto& store : stores_) {
        if (same_store_name(store->name(), file_name)) return store;
    }
    return nullptr;
}

std::vector<std::string> StoreCollection::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& store : stores_) out.push_back(store->name());
    return out;
}

base::Result<void> StoreCollection::save_all() {
    std::vector<std::shared_ptr<Store>> stores;
    {
        std::lock_guard lock(mutex_);
        // The list is copied so that slow disk writes do not block open() and find(); the shared
        // pointers keep the stores alive meanwhile.
        stores = stores_;
    }
    // One store that cannot be written must not cost the others their changes.
    base::Result<void> first{};
    for (const auto& store : stores) {
        // first is replaced only while it still holds success, so later failures do not hide the
        // first.
        if (auto saved = store->save(); !saved && first) first = std::move(saved);
    }
    return first;
}

void StoreCollection::on_save_trouble(SaveTroubleListener listener) {
    std::lock_guard lock(mutex_);
    // Kept for stores opened later. As open() takes the same lock, a store opened at the same
    // moment gets the listener either there or in the loop below.
    trouble_ = std::move(listener);
    for (const auto& store : stores_) store->set_trouble_listener(trouble_);
}

}  // namespace shell
