/*
 * Saves the monitor under the pointer as a new PNG and keeps the setting for the folder it goes
 * to. save_screenshot picks the notice language, runs save_into_folder and turns a failure into a
 * notification. save_into_folder finds the monitor, settles on a folder, reserves a file name and
 * only then captures into that file. choose_directory_job writes the same setting that
 * save_directory reads at the next save, both through open_store.
 */
#include "desktop/screenshot/screenshot.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/command/codec.h"
#include "shell/plugin/folders.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::screenshot {

namespace fs = std::filesystem;

// A `lang` that is no string (a number, null) counts as absent. The match is exact: "zh" gives
// Chinese, while "zh-CN" gives English.
Language notice_language(const std::optional<nlohmann::json>& lang, std::string_view identifier) {
    if (lang && lang->is_string())
        return lang->get_ref<const std::string&>() == "zh" ? Language::Chinese : Language::English;
    // The marker includes a dot on both sides, so it matches only as a whole inner part of the
    // identifier, not at its start or end.
    return identifier.find(".zovudivide.") != std::string_view::npos ? Language::English
                                                                     : Language::Chinese;
}

Language notice_language(shell::StoreCollection& stores, std::string_view identifier) {
    auto config = stores.open("config.json");
    // A config store that cannot be opened counts as one without `lang`, so the choice of language
    // cannot fail.
    return notice_language(config ? (*config)->get("lang") : std::nullopt, identifier);
}

// The pointers refer to string literals and stay valid for the whole run.
Notices notices(Language language) {
    if (language == Language::Chinese)
        return {"\xe6\x88\xaa\xe5\x9b\xbe\xe5\xb7\xb2\xe4\xbf\x9d\xe5\xad\x98",
                "\xe6\x88\xaa\xe5\x9b\xbe\xe4\xbf\x9d\xe5\xad\x98\xe5\xa4\xb1\xe8\xb4\xa5"};
    return {"Screenshot saved", "Could not save screenshot"};
}

LocalTime local_now() {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
#ifdef _WIN32
    // localtime_s takes the result first, the reverse of localtime_r.
    localtime_s(&tm, &seconds);
#else
    localtime_r(&seconds, &tm);
#endif
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

std::string file_stem(const LocalTime& t) {
    char stamp[32];
    // Zero padding keeps the width fixed, so names sort by time: hour 7, minute 8, second 9 and
    // millisecond 42 end the stamp in 070809_042.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d_%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return std::string(kFilePrefix) + stamp;
}

std::string candidate_name(std::string_view stem, std::uint64_t n) {
    std::string name(stem);
    if (n > 0) name += "_" + std::to_string(n);
    return name + ".png";
}

// Compares the text alone and never asks the disk, so links, ".." and letter case still make two
// paths differ.
bool same_folder(const fs::path& a, const fs::path& b) {
    // Components only: a trailing separator or a "." changes nothing.
    auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const auto& part : p) {
            if (!part.empty() && part != ".") out.push_back(part);
        }
        return out;
    };
    return parts(a) == parts(b);
}

namespace {

// Whether path is folder or lies below it, components compared as Windows compares file names.
bool lies_in(const fs::path& path, const fs::path& folder) {
    // The normal form resolves ".." first, so a path that climbs out of a folder and into another
    // is judged by where it ends.
    auto parts = [](const fs::path& p) {
        std::vector<std::string> out;
        for (const auto& part : p.lexically_normal()) {
            auto text = shell::plugin::path_to_text(part);
            if (!text.empty() && text != "." && text != "/" && text != "\\") out.push_back(shell::store_name_key(text));
        }
        return out;
    };
    const auto inner = parts(path);
    const auto outer = parts(folder);
    // An empty outer list would be a prefix of everything, hence the first test; the size test
    // keeps std::equal from reading past inner. Whole components are compared, so "database" does
    // not lie in "data".
    return !outer.empty() && outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

}  // namespace

std::optional<std::string> refused_folder(const fs::path& folder, const std::vector<fs::path>& protected_folders) {
    std::error_code ec;
    // symlink_status does not follow the last link, so a folder that is itself a link is refused
    // here; links higher up are resolved by canonical below.
    const auto status = fs::symlink_status(folder, ec);
    if (ec || !fs::is_directory(status)) return "is not a plain folder";
    fs::path real = fs::canonical(folder, ec);
    if (ec) real = folder;
    for (const auto& guarded : protected_folders) {
        if (guarded.empty()) continue;
        // weakly_canonical also accepts a guarded folder that does not exist, where canonical
        // would fail.
        fs::path guarded_real = fs::weakly_canonical(guarded, ec);
        if (ec) guarded_real = guarded;
        // Both the paths as written and the resolved ones are tested, so a link among the parents
        // of either does not hide the match.
        if (lies_in(folder, guarded) || lies_in(real, guarded_real))
            return "lies in " + shell::plugin::path_to_text(guarded);
    }
    return std::nullopt;
}

base::Result<std::shared_ptr<shell::Store>> open_store(shell::StoreCollection& stores) {
    shell::StoreOptions options;
    // Changes reach the disk only through save(), which lets choose_directory_job see a failed
    // write and undo the change.
    options.auto_save = false;
    return stores.open(kStoreName, options);
}

base::Result<fs::path> save_directory(const Deps& deps) {
    auto store = open_store(*deps.stores);
    if (!store) return std::unexpected(store.error());
    if (auto value = (*store)->get(kSaveDirectoryKey); value && value->is_string()) {
        fs::path folder = shell::plugin::path_from_text(value->get_ref<const std::string&>());
        // A relative text would depend on the process's working directory, so it is passed over
        // like a missing value.
        if (folder.is_absolute()) return folder;
    }
    return deps.desktop_folder();
}

namespace {

// Steps 2 to 9 of a save; the failure text is the notice's body.
base::Status save_into_folder(const Deps& deps, const char* saved_text) {
    auto pointer = deps.screen->cursor_position();
    if (!pointer) return std::unexpected(pointer.error());
    auto monitor = deps.screen->monitor_from_point(*pointer);
    if (!monitor) return std::unexpected(monitor.error());
    // The query has two layers: a failure passes on its own error above, while a successful answer
    // without a monitor gets this text.
    if (!*monitor) return base::fail(kNoScreen);

    auto folder = save_directory(deps);
    if (!folder) return std::unexpected(folder.error());
    // An error in this check gives a type other than not_found, so a folder that cannot be
    // examined goes to refused_folder too.
    std::error_code ec;
    // A folder that went fails below; one that is there but no place for pictures gives the Desktop.
    if (fs::symlink_status(*folder, ec).type() != fs::file_type::not_found) {
        if (auto why = refused_folder(*folder, deps.protected_folders())) {
            base::log::warn(kTarget, "screenshot folder " + shell::plugin::path_to_text(*folder) + " " + *why +
                                         "; saving to the Desktop");
            folder = deps.desktop_folder();
            if (!folder) return std::unexpected(folder.error());
        }
    }
    // A missing chosen folder passes through unmade, so create_new_file fails below and its system
    // text becomes the notice.
    if (!fs::is_directory(*folder, ec)) {
        // Only the Desktop comes back by itself; a chosen folder that went stays gone.
        auto desktop = deps.desktop_folder();
        if (desktop && same_folder(*folder, *desktop)) {
            auto made = create_folders(*folder);
            if (!made) return made;
        }
    }

    // Taken once, so that the tries below differ only in their suffix.
    const std::string stem = file_stem(deps.now());
    fs::path file;
    // Creating the file is what claims the name, so two saves within one millisecond get stem.png
    // and stem_1.png. An error other than an existing file ends the loop.
    for (std::uint64_t n = 0;; ++n) {
        file = *folder / shell::plugin::path_from_text(candidate_name(stem, n));
        auto reserved = create_new_file(file);
        if (!reserved) return std::unexpected(reserved.error());
        if (*reserved == Reserved::Created) break;
    }

    auto captured = deps.capture_png(**monitor, file);
    if (!captured) {
        // Takes away the reserved file, which would otherwise stay behind empty. A failed removal
        // is ignored so that the capture's error is the one returned.
        fs::remove(file, ec);
        return captured;
    }
    base::log::info(kTarget, "saved screenshot: " + shell::plugin::path_to_text(file));
    deps.toast(**monitor, saved_text);
    return {};
}

}  // namespace

base::Status save_screenshot(const Deps& deps) {
    const Notices texts = notices(notice_language(*deps.stores, deps.identifier));
    auto saved = save_into_folder(deps, texts.saved);
    if (saved) return saved;
    base::log::warn(kTarget, "screenshot save failed: " + saved.error());
    // A notification that fails is only logged; the caller still gets the save's own error.
    auto shown = deps.notify(texts.failed_title, saved.error());
    if (!shown) base::log::warn(kTarget, "screenshot notification failed: " + shown.error());
    return saved;
}

base::Result<std::optional<std::string>> choose_directory_job(const Deps& deps,
                                                              const std::string& owner_label) {
    auto current = save_directory(deps);
    if (!current) return std::unexpected(current.error());
    std::error_code ec;
    std::optional<fs::path> start;
    // The picker gets a start folder only when the current one exists, as a saved folder may have
    // gone since.
    if (fs::is_directory(*current, ec)) start = *current;

    auto picked = deps.pick_folder(owner_label, start);
    if (!picked) return std::unexpected(picked.error());
    // Cancelling is a success without a value, and the setting stays as it was.
    if (!*picked) return std::optional<std::string>{};
    const fs::path& folder = **picked;
    if (!folder.is_absolute() || !fs::is_directory(folder, ec))
        return base::fail(kFolderUnavailable);

    auto store = open_store(*deps.stores);
    if (!store) return std::unexpected(store.error());
    // Converted before the store is touched, so a path that has no text form leaves the setting
    // alone.
    auto text = command::path_text(folder);
    if (!text) return std::unexpected(text.error());
    // set changes the store in memory before save writes it. If the write fails, the old value is
    // put back, or the key removed when there was none, so later saves do not use a folder that
    // was reported as failed.
    const auto old = (*store)->get(kSaveDirectoryKey);
    (*store)->set(kSaveDirectoryKey, *text);
    auto written = (*store)->save();
    if (!written) {
        if (old) {
            (*store)->set(kSaveDirectoryKey, *old);
        } else {
            (*store)->remove(kSaveDirectoryKey);
        }
        return std::unexpected(written.error());
    }
    return std::optional<std::string>(*text);
}

}  // namespace tamberlo_desktop_lib::screenshot
