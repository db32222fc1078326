/*
 * Compares versions, looks for a later release at start-up and hands the process over to an
 * installer. use_updater registers a shell::updater::Service on the app and check_for_update looks
 * it up there, so the registration has to come first; otherwise the check answers an error. Before
 * the hand-over, prepare_update runs the given save on the blocking pool and waits for its answer.
 * hand_over then logs, flushes, takes the tray icon away and ends the process. Download folders
 * left by earlier runs are deleted at registration, with retries from main-loop timers for those
 * still held.
 */
#include "desktop/window/update/update.h"

#include <future>

#include "base/log.h"
#include "desktop/context/app_context.h"
#include "desktop/app/lib.h"
#include "desktop/window/settings/settings_shared.h"
#include "shell/http.h"
#include "shell/reply_error.h"
#include "shell/store.h"
#include "shell/tray.h"
#include "shell/updater.h"

namespace tamberlo_desktop_lib::window::update {

namespace {

// An empty part counts as text, not as a number.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Walks both strings dot by dot and returns at the first part that differs. For beta.2 against
// beta.11 the first parts tie, then 2 and 11 are both numbers and the shorter one ranks lower, so
// the answer is -1.
int compare_pre_release(std::string_view a, std::string_view b) {
    // A version without a pre-release ranks above the same version with one.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    while (true) {
        const auto a_end = a.find('.'), b_end = b.find('.');
        const auto x = a.substr(0, a_end), y = b.substr(0, b_end);
        const bool x_num = all_digits(x), y_num = all_digits(y);
        int order = 0;
        // Length first, then text, orders numbers of any size without converting them, so nothing
        // can overflow. This relies on parts without leading zeros: 02 would rank above 3.
        if (x_num && y_num)
            order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        else if (x_num != y_num)
            order = x_num ? -1 : 1;  // numbers rank below words
        else
            order = x.compare(y);
        // compare may give any negative or positive number; callers get exactly -1 or 1.
        if (order) return order < 0 ? -1 : 1;
        // All parts so far are equal. When both strings end here they tie; otherwise the one that
        // ends first ranks lower, as alpha does below alpha.1.
        if (a_end == std::string_view::npos || b_end == std::string_view::npos)
            return a_end == b_end ? 0 : (a_end == std::string_view::npos ? -1 : 1);
        // Both strings have a dot here, so skipping one character past it stays within them.
        a.remove_prefix(a_end + 1);
        b.remove_prefix(b_end + 1);
    }
}

}  // namespace

shell::webview::WindowOptions options() { return dialog::options(kLabel, "/update"); }

void open(shell::App& app) {
    // Both the start-up check and the page command come through here, so a second request must not
    // create a second window.
    if (app.window(kLabel)) return;
    dialog::create_centred(app, options(), kTarget);
}

int compare_versions(const context::Version& a, const context::Version& b) {
    // The first number that differs decides: 2.5.10 against 2.5.9 ties twice, then 10 beats 9. The
    // pre-release counts only when all three are equal.
    for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}})
        if (x != y) return x < y ? -1 : 1;
    return compare_pre_release(a.pre, b.pre);
}

base::Result<bool> is_newer(const std::string& candidate, const std::string& current) {
    // The candidate is parsed first, so its error is the one answered when both are unreadable.
    auto offered = context::parse_version(candidate);
    if (!offered) return base::fail(offered.error());
    auto running = context::parse_version(current);
    if (!running) return base::fail(running.error());
    return compare_versions(*offered, *running) > 0;
}

shell::updater::Setup updater_setup(const context::AppContext& ctx) {
    shell::updater::Setup setup;
    setup.endpoints = ctx.config.updater.endpoints;
    setup.pubkey = ctx.config.updater.pubkey;
    setup.install_mode = ctx.config.updater.install_mode;
    setup.current_version = ctx.config.version;
    setup.is_newer = is_newer;
    return setup;
}

void use_updater(shell::App& app) {
    auto ctx = context::of(app);
    // Without a context no service is registered, and check_for_update then answers its error.
    if (!ctx) return;
    shell::updater::Service service;
    // An unknown data folder must stay an empty path: joined with "updates" it would become a
    // relative path, and the removal below would work in the current directory.
    const auto downloads = app.paths().local_app_data.empty() ? std::filesystem::path()
                                                              : app.paths().local_app_data / "updates";
    if (!remove_handed_over_installers(downloads)) remove_later(app, downloads, 1);
    service.updater = std::make_shared<shell::updater::Updater>(updater_setup(*ctx), shell::http::system_client(),
                                                                shell::updater::system_platform(downloads));
    service.hand_over = [&app](const shell::updater::Update& started) { hand_over(app, started, shell::end_process); };
    service.launch_failed = [](const shell::updater::LaunchError& error) {
        return shell::error_value(update_error(error.code, error.message));
    };
    app.manage<shell::updater::Service>(std::move(service));
}

// Deletes the entries of downloads, not the folder itself, and goes on after a failure so that one
// held file does not keep the others. For a missing folder the iterator only sets ec, the loop has
// no rounds and the answer is true.
bool remove_handed_over_installers(const std::filesystem::path& downloads, bool quiet) {
    if (downloads.empty()) return true;
    std::error_code ec;
    bool all = true;
    // Each download has a folder of its own; one still in use (the installer runs) stays.
    for (const auto& entry : std::filesystem::directory_iterator(downloads, ec)) {
        std::error_code removed;
        std::filesystem::remove_all(entry.path(), removed);
        if (!removed) continue;
        all = false;
        if (!quiet)
            base::log::info(kTarget, "old installer kept for now (" + removed.message() + "): " +
                                         entry.path().filename().string());
    }
    return all;
}

void remove_later(shell::App& app, const std::filesystem::path& downloads, int tries) {
    // The installer that started this program is still running when it starts (it ends after its
    // last step), and Windows keeps a running program's file: try again once it may have ended,
    // pausing 1 s, 2 s, ... 32 s, for about four minutes.
    constexpr int kTries = 10;
    // Try 1 waits 1 << 0 = 1 s and try 6 waits 1 << 5 = 32 s; the cap keeps later tries at 32 s.
    const auto pause = std::chrono::seconds(1 << std::min(tries - 1, 5));
    // downloads is captured by value because the timer fires after this call has returned.
    app.loop().start_timer(std::chrono::duration_cast<std::chrono::milliseconds>(pause), false,
                           [&app, downloads, tries] {
                               if (remove_handed_over_installers(downloads, true)) {
                                   base::log::info(kTarget, "old installer removed");
                               } else if (tries < kTries) {
                                   remove_later(app, downloads, tries + 1);
                               } else {
                                   base::log::warn(kTarget, "old installer not removed: still in use");
                               }
                           });
}

base::Status check_for_update(shell::App& app) {
    base::log::info(kTarget, "检查更新...");
    auto* service = app.try_state<shell::updater::Service>();
    if (!service || !service->updater) return base::fail("updates are not available in this build");
    auto update = service->updater->check();
    // The error is answered, not logged, so that the caller can report it once.
    if (!update) return base::fail(update.error());
    // A failed check has returned above; an empty value inside a successful one means there is no
    // later version.
    if (*update) {
        base::log::info(kTarget, "发现新版本: " + (*update)->release.version);
        open(app);
        // The update page asks the updater again by itself.
        service->updater->release((*update)->rid);
    } else {
        base::log::info(kTarget, "没有发现新版本, 当前版本 " + app.identity().version);
    }
    return {};
}

base::Status save_before_installer(shell::App& app, shell::StoreCollection& stores) {
    for (const auto& name : stores.names()) {
        auto store = stores.find(name);
        if (!store) continue;
        // Returning here also skips the log line below, which therefore appears only when no save
        // has failed.
        if (auto saved = store->save(); !saved) return base::fail(saved.error());
    }
    base::log::info(kTarget, "update pid=" + std::to_string(lib::current_pid()) + " version=" + app.identity().version +
                                 " settings saved before installer handoff");
    return {};
}

base::Status prepare_update(shell::App& app, const std::string& caller_label, std::function<base::Status()> save) {
    // Checked before anything is queued, so a refused caller triggers no save.
    if (caller_label != kLabel) return base::fail("Update preparation must be requested by the update window");
    auto done = std::make_shared<std::promise<base::Status>>();
    auto result = done->get_future();
    app.blocking().spawn([done, save = std::move(save)] {
        // Each path has to set the promise, as the caller waits for it below. The last handler
        // takes what is not a std::exception, such as a thrown int.
        try {
            done->set_value(save ? save() : base::Status(base::fail("the stores are not available")));
        } catch (const std::exception& e) {
            done->set_value(base::fail(e.what()));
        } catch (...) {
            done->set_value(base::fail("saving the settings failed"));
        }
    });
    // A pool that drops the task (it is shutting down) breaks the promise: an answer, not a throw.
    try {
        return result.get();
    } catch (const std::exception& e) {
        return base::fail(std::string("the settings could not be saved: ") + e.what());
    }
}

void remove_tray_icon(shell::App& app) {
    auto remove = [&app] {
        if (auto* tray = app.tray(); tray && tray->exists(kTrayId)) tray->remove(kTrayId);
    };
    // Waiting on the main thread for a task queued to that same thread would never end, so the
    // removal runs directly there.
    if (app.on_main_thread()) {
        remove();
        return;
    }
    try {
        // Waits until the icon is gone, as hand_over ends the process next. A failure is only a
        // warning and does not stop the hand-over.
        app.run_on_main(remove).get();
    } catch (const std::exception& e) {
        base::log::warn(kTarget, std::string("tray icon not removed: ") + e.what());
    }
}

void hand_over(shell::App& app, const shell::updater::Update& started, const std::function<void(int)>& end) {
    base::log::info(kTarget, "update pid=" + std::to_string(lib::current_pid()) + " installer launched: " +
                                 started.current_version + " -> " + started.release.version);
    lib::flush_log();
    remove_tray_icon(app);
    // Has to stay last: with shell::end_process nothing after it would run.
    end(0);
}

nlohmann::ordered_json update_error(std::optional<long> code, const std::string& description) {
    // ordered_json keeps the order of insertion, so the order of these assignments is the order of
    // the keys in the page's record.
    nlohmann::ordered_json error;
    error["kind"] = "windowsInstallerLaunch";
    error["code"] = code ? nlohmann::ordered_json(*code) : nlohmann::ordered_json(nullptr);
    error["message"] = "Failed to start the Windows installer: " + description;
    return error;
}

base::Result<nlohmann::json> open_update_window(shell::App& app) {
    open(app);
    return nlohmann::json(nullptr);
}

}  // namespace tamberlo_desktop_lib::window::update
