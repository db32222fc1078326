#pragma once
// What start-up, the menu handler and the tray call in the other subsystems. Each subsystem
// provides its implementation when it lands; until then missing_services() stands in, and every
// call into it logs one line saying what is not there and does nothing else.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::services {

// Overlay tools.
class OverlayTools {
public:
    virtual ~OverlayTools() = default;
    // Registers, in this order, WhiteboardAspectState and the State of the screen zoom, the
    // spotlight and the magnifier, each at its empty value.
    virtual void register_states(shell::App& app) = 0;
    // Starts the diagnostics task on the blocking pool; once it has logged the environment report
    // it runs `then` there (start-up prunes the rotated logs with it).
    virtual void spawn_startup_report(shell::App& app, std::function<void()> then) = 0;
    virtual void create_canvas_window(shell::App& app) = 0;
    virtual void install_spotlight_middle_click(shell::App& app) = 0;
    virtual void open_spotlight(shell::App& app) = 0;
    virtual void open_magnifier(shell::App& app) = 0;
    virtual void toggle_countdown(shell::App& app) = 0;
    // A new screen-zoom session id, or none while one is active or pending.
    virtual std::optional<std::uint64_t> begin_screenzoom_session(shell::App& app) = 0;
    virtual void open_prepared_screenzoom_session(shell::App& app, std::uint64_t session_id) = 0;
};

// Toolbar and floating ball.
class Toolbar {
public:
    virtual ~Toolbar() = default;
    virtual void create_toolbar_window(shell::App& app) = 0;
    virtual void create_context_menu_window(shell::App& app) = 0;
    virtual void set_toolbar_expanded(shell::App& app, bool expanded) = 0;
    virtual void set_toolbar_visible(shell::App& app, bool visible) = 0;
    // The toolbar-toggle hotkey.
    virtual void toggle_toolbar_visible(shell::App& app);
    virtual bool read_auto_expand(shell::App& app) = 0;
    virtual void switch_tool(shell::App& app, const std::string& name, const std::optional<std::string>& source) = 0;
};

// Cursor side. Start-up waits for the pipe itself, for a bounded time.
class CursorSide {
public:
    virtual ~CursorSide() = default;
    // Reads cursor.json, registers CursorState and starts the pipe-server thread.
    virtual void start_pipe_server(shell::App& app) = 0;
    // True once the pipe exists; false when `timeout` passed first.
    virtual bool wait_pipe_ready(std::chrono::milliseconds timeout) = 0;
    // Starts tamberlo-topcursor or tamberlo-cursor beside the caller (it may return before the
    // process exists); logs its own failures.
    virtual void start_overlay_program(shell::App& app) = 0;
};

// Presentation integration.
class Presentation {
public:
    virtual ~Presentation() = default;
    virtual void init(shell::App& app) = 0;  // registers the Bridge state
};

// Global hotkeys and their store.
class Hotkeys {
public:
    virtual ~Hotkeys() = default;
    // Creates or completes hotkeys.json with the defaults and saves it; an error ends start-up.
    virtual base::Status load_defaults(shell::App& app) = 0;
    // True when every hotkey was registered.
    virtual bool register_all(shell::App& app) = 0;
    virtual void unregister_all(shell::App& app) = 0;
};

// config.json, read through its accessors.
class Config {
public:
    virtual ~Config() = default;
    // True on the first start; copies the stored spotlight settings into the spotlight state.
    virtual bool init_first_start(shell::App& app) = 0;
    virtual bool onboarding_pending(shell::App& app) = 0;
    // The `lang` value when it is a string; none when absent, not a string or unreadable.
    virtual std::optional<std::string> lang(shell::App& app) = 0;
};

// The shell's own windows and the update check.
class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    virtual void open_settings(shell::App& app, const std::optional<std::string>& path) = 0;
    // Does nothing when the user chose to ignore conflicts.
    virtual void open_hotkey_conflict(shell::App& app) = 0;
    // Runs on a worker; an error is the check's description.
    virtual base::Status check_for_update(shell::App& app) = 0;
};

// The stores of the process: saved before it exits.
class Stores {
public:
    virtual ~Stores() = default;
    virtual void save_all() = 0;
};

struct Services {
    std::shared_ptr<OverlayTools> overlay;
    std::shared_ptr<Toolbar> toolbar;
    std::shared_ptr<CursorSide> cursor;
    std::shared_ptr<Presentation> presentation;
    std::shared_ptr<Hotkeys> hotkeys;
    std::shared_ptr<Config> config;
    std::shared_ptr<ShellWindows> windows;
    std::shared_ptr<Stores> stores;
};

// Every service as "not available yet": each call logs one Warn line naming the operation.
Services missing_services();

}  // namespace tamberlo_desktop_lib::services
