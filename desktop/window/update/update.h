#pragma once
// The update window (label `update`), the update check at start-up, the store saving before the
// installer takes over and the hand-over itself.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace shell {
class StoreCollection;
}

namespace shell::updater {
struct Update;
struct Setup;
}

namespace tamberlo_desktop_lib::context {
struct Version;
struct AppContext;
}

namespace tamberlo_desktop_lib::window::update {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::update";
inline constexpr char kLabel[] = "update";
inline constexpr char kTrayId[] = "tray";

shell::webview::WindowOptions options();

// Creates and centres the update window unless it exists; an existing one is left as it is.
void open(shell::App& app);

// Semantic-version precedence: <0, 0 or >0. Build metadata is ignored; a pre-release is below its
// release; pre-release parts compare numerically when both are numbers, else as text.
int compare_versions(const context::Version& a, const context::Version& b);
// True when candidate is a later version than current; an error names an unreadable version.
base::Result<bool> is_newer(const std::string& candidate, const std::string& current);

// The updater's settings from the application context.
shell::updater::Setup updater_setup(const context::AppContext& ctx);
// Registers the updater the page commands use, with the hand-over below. Windows only has a
// launcher and a client; elsewhere its downloads say they are not available.
void use_updater(shell::App& app);

// The installers that earlier runs handed over (their folders below `downloads`), removed at
// start-up; true when none is left. What is still in use stays (logged unless quiet).
bool remove_handed_over_installers(const std::filesystem::path& downloads, bool quiet = false);
// Tries again with a growing pause on the main loop until none is left: the installer that
// started this program still runs at first, and its file cannot go meanwhile.
void remove_later(shell::App& app, const std::filesystem::path& downloads, int tries);

// The start-up check: logs its outcome, opens the update window when a later version exists.
base::Status check_for_update(shell::App& app);

// Saves every open store, in order, stopping at the first that fails, whose error it answers.
base::Status save_before_installer(shell::App& app, shell::StoreCollection& stores);

// Only the update window may ask. Runs save on the blocking pool and waits, so it must not be
// called on the main thread.
base::Status prepare_update(shell::App& app, const std::string& caller_label, std::function<base::Status()> save);

// The updater's before-exit hook: takes the tray icon off the notification area.
void remove_tray_icon(shell::App& app);

// After the installer has started: the log line, the flush, the before-exit hook, exit code 0.
// `end` ends the process (tests pass their own).
void hand_over(shell::App& app, const shell::updater::Update& started, const std::function<void(int)>& end);

// The page's error for an installer that could not be started:
// {"kind":"windowsInstallerLaunch","code":N|null,"message":"Failed to start the Windows installer: ..."}.
nlohmann::ordered_json update_error(std::optional<long> code, const std::string& description);

// The command `open_update_window` {}.
base::Result<nlohmann::json> open_update_window(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::update
