#pragma once
// What the shell takes from the operating system: the main loop, single instance, paths, the
// tray, opening paths, autostart and restart. Windows implementations live in *_win.cpp.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/open_path.h"
#include "shell/tray.h"

namespace shell {

// One running instance per identifier. The first process is primary and listens; a later one
// forwards its launch to it and ends.
class SingleInstance {
public:
    struct Launch {
        unsigned long pid = 0;
        std::vector<std::string> args;
        std::string cwd;
    };
    virtual ~SingleInstance() = default;
    virtual bool is_primary() const = 0;
    virtual base::Status forward(const Launch& launch) = 0;
    // Primary only: `on_launch` runs on the main thread for every forwarded launch.
    virtual void listen(std::function<void(const Launch&)> on_launch) = 0;
    // Gives up being the instance (main thread), so that a copy started next becomes it.
    virtual void release() {}
};

// Encoding of a forwarded launch: "pid\0cwd\0arg\0arg..." in UTF-8, at most kMaxLaunchBytes.
inline constexpr std::size_t kMaxLaunchBytes = 64 * 1024;
std::string encode_launch(const SingleInstance::Launch& launch);
base::Result<SingleInstance::Launch> decode_launch(std::string_view bytes);

#ifdef _WIN32
std::unique_ptr<MainLoop> make_windows_main_loop();
base::Result<std::unique_ptr<SingleInstance>> acquire_single_instance(const std::string& identifier);
base::Result<Paths> resolve_paths(const std::string& identifier);
std::unique_ptr<TrayHost> make_windows_tray(MainLoop& loop);
// The pixels of the icon a tray of make_windows_tray handed to the notification area, read back
// from the icon handle (GetIconInfo); none without an icon. For tests.
std::optional<RgbaImage> tray_icon_pixels(const TrayHost& host);
// The class name of the tray's hidden window; tests find the window by it.
inline constexpr wchar_t kTrayWindowClass[] = L"TamberloTrayWindow";
// The menu's command identifiers are 1 + the item's position among the non-separator items.
inline constexpr unsigned kFirstMenuCommand = 1;
// This process's arguments (without the program) and working folder, in UTF-8.
SingleInstance::Launch current_launch();
#endif

// Start at log-on through the current user's Run key, under the product name.
base::Status set_autostart(const std::string& name, bool enabled);
base::Result<bool> autostart_enabled(const std::string& name);

// The order of a restart: the log is flushed and the instance released before the copy starts,
// else the copy finds the instance still held, forwards its launch to us and ends. If the copy
// cannot start, the error is returned and this process goes on (no longer the instance).
base::Status restart_steps(SingleInstance* instance, const std::function<void()>& flush_log,
                           const std::function<base::Status()>& start_copy);

// Starts this program again through restart_steps and ends this process with 0.
base::Status restart_process(SingleInstance* instance, const std::function<void()>& flush_log);

}  // namespace shell
