/*
 * Lets a test run start-up, menu and tray code against in-memory doubles and then read back what
 * was called and in which order. A test makes a FakeSet, sets result fields on its members, hands
 * services() to the code under test and compares journal->list() with the expected entries.
 * FakeTray and FakeWindow are not in the set: a test builds them itself, with the set's journal if
 * their entries are to fall into the same sequence.
 */
#pragma once
// Fakes of the neighbour services for tests: each call is written to one shared journal, and the
// results that start-up reacts to can be set.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/app/services/services.h"
#include "shell/app.h"
#include "shell/tray.h"

namespace tamberlo_desktop_lib::services::fakes {

// Entries keep the order in which the lock was taken, across all fakes sharing the journal. The
// mutex is needed because a call such as the update check can come from a worker.
struct Journal {
    mutable std::mutex mutex;
    std::vector<std::string> calls;
    void add(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Hands out a copy, so the caller can walk it while other threads still add. Reading does not
    // clear the entries.
    std::vector<std::string> list() const {
        std::lock_guard lock(mutex);
        return calls;
    }
};

struct FakeOverlay final : OverlayTools {
    explicit FakeOverlay(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    std::shared_ptr<Journal> journal;
    // Not counted up: two begin_screenzoom_session calls both give 1. Set it to nullopt to play a
    // session that is already active or pending.
    std::optional<std::uint64_t> next_session = 1;
    void register_states(shell::App&) override { journal->add("register_states"); }
    // The task's tail runs at once, so tests see its effect without waiting for a pool.
    void spawn_startup_report(shell::App&, std::function<void()> then) override {
        journal->add("spawn_startup_report");
        // Runs after the entry is written, so whatever the tail records comes later in the
        // journal. An empty function is skipped because calling it would throw
        // std::bad_function_call.
        if (then) then();
    }
    void create_canvas_window(shell::App&) override { journal->add("create_canvas_window"); }
    void install_spotlight_middle_click(shell::App&) override { journal->add("install_spotlight_middle_click"); }
    void open_spotlight(shell::App&) override { journal->add("open_spotlight"); }
    void open_magnifier(shell::App&) override { journal->add("open_magnifier"); }
    void toggle_countdown(shell::App&) override { journal->add("toggle_countdown"); }
    std::optional<std::uint64_t> begin_screenzoom_session(shell::App&) override {
        journal->add("begin_screenzoom_session");
        return next_session;
    }
    void open_prepared_screenzoom_session(shell::App&, std::uint64_t id) override {
        journal->add("open_prepared_screenzoom_session " + std::to_string(id));
    }
};

struct FakeToolbar final : Toolbar {
    explicit FakeToolbar(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    std::shared_ptr<Journal> journal;
    bool auto_expand = true;
    void create_toolbar_window(shell::App&) override { journal->add("create_toolbar_window"); }
    void create_context_menu_window(shell::App&) override { journal->add("create_context_menu_window"); }
    void set_toolbar_expanded(shell::App&, bool e) override {
        journal->add(std::string("set_toolbar_expanded ") + (e ? "true" : "false"));
    }
    void set_toolbar_visible(shell::App&, bool v) override {
        journal->add(std::string("set_toolbar_visible ") + (v ? "true" : "false"));
    }
    bool read_auto_expand(shell::App&) override { return auto_expand; }
    void switch_tool(shell::App&, const std::string& name, const std::optional<std::string>& source) override {
        // With name draw and no source the entry is "switch_tool draw"; with source menu it is
        // "switch_tool draw menu".
        journal->add("switch_tool " + name + (source ? " " + *source : ""));
    }
};

struct FakeCursor final : CursorSide {
    explicit FakeCursor(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    std::shared_ptr<Journal> journal;
    bool pipe_ready = true;
    // The timeout of the latest wait, kept here because the journal entry does not carry it; zero
    // until the first wait.
    std::chrono::milliseconds waited{};
    void start_pipe_server(shell::App&) override { journal->add("start_pipe_server"); }
    bool wait_pipe_ready(std::chrono::milliseconds timeout) override {
        waited = timeout;
        journal->add("wait_pipe_ready");
        return pipe_ready;
    }
    void start_overlay_program(shell::App&) override { journal->add("start_overlay_program"); }
};

struct FakePresentation final : Presentation {
    explicit FakePresentation(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    std::shared_ptr<Journal> journal;
    void init(shell::App&) override { journal->add("powerpoint_init"); }
};

struct FakeHotkeys final : Hotkeys {
    explicit FakeHotkeys(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    std::shared_ptr<Journal> journal;
    base::Status load_result;
    bool all_registered = true;
    base::Status load_defaults(shell::App&) override {
        journal->add("load_defaults");
        return load_result;
    }
    bool register_all(shell::App&) override {
        journal->add("register_all");
        return all_registered;
    }
    void unregister_all(shell::App&) override { journal->add("unregister_all"); }
};

struct FakeConfig final : Config {
    explicit FakeConfig(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    std::shared_ptr<Journal> journal;
    bool first_start = false;
    bool pending = false;
    std::optional<std::string> lang_value;
    bool init_first_start(shell::App&) override {
        journal->add("init_first_start");
        return first_start;
    }
    bool onboarding_pending(shell::App&) override {
        journal->add("onboarding_pending");
        return pending;
    }
    std::optional<std::string> lang(shell::App&) override { return lang_value; }
};

struct FakeWindows final : ShellWindows {
    explicit FakeWindows(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    std::shared_ptr<Journal> journal;
    base::Status update_result;
    std::function<void()> during_check;  // runs inside the check, on its worker
    void open_settings(shell::App&, const std::optional<std::string>& path) override {
        journal->add("open_settings" + (path ? " " + *path : std::string()));
    }
    void open_hotkey_conflict(shell::App&) override { journal->add("open_hotkey_conflict"); }
    base::Status check_for_update(shell::App&) override {
        journal->add("check_for_update");
        // The hook runs before update_result is read, so it can still change the outcome. The
        // journal's lock is already released, so the hook may add or list entries without a
        // deadlock.
        if (during_check) during_check();
        return update_result;
    }
};

struct FakeStores final : Stores {
    explicit FakeStores(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    std::shared_ptr<Journal> journal;
    void save_all() override { journal->add("save_all"); }
};

// Models a host with at most one icon, which lets a test run create_tray, then update_menu, and
// look at icon->menu afterwards.
struct FakeTray final : shell::TrayHost {
    std::shared_ptr<Journal> journal;
    explicit FakeTray(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    base::Status create_result;
    std::optional<shell::TrayIconSpec> icon;
    base::Status create(shell::TrayIconSpec spec) override {
        journal->add("tray_create");
        // A failure set in create_result leaves icon as it was, though the attempt is already in
        // the journal.
        if (!create_result) return create_result;
        icon = std::move(spec);
        return {};
    }
    bool exists(const std::string& id) const override { return icon && icon->id == id; }
    base::Status set_menu(const std::string& id, shell::Menu menu) override {
        // The check also covers an empty icon, which the next line would otherwise dereference.
        if (!exists(id)) return base::fail("no icon");
        icon->menu = std::move(menu);
        return {};
    }
    void remove(const std::string&) override { icon.reset(); }
};

struct FakeWindow final : shell::Window {
    FakeWindow(std::string l, std::shared_ptr<Journal> j, bool webview = true)
        : name(std::move(l)), journal(std::move(j)), webview(webview) {}
    std::string name;
    std::shared_ptr<Journal> journal;
    bool webview;
    std::string label() const override { return name; }
    bool is_webview() const override { return webview; }
    base::Status close() override { return note("close"); }
    base::Status show() override { return note("show"); }
    base::Status hide() override { return note("hide"); }
    base::Status unminimize() override { return note("unminimize"); }
    base::Status set_focus() override { return note("set_focus"); }
    bool is_visible() const override { return true; }
    // Puts the action before the label, so closing a window named settings gives "close settings".
    // It reports success each time and changes no state: is_visible stays true even after hide.
    base::Status note(const char* what) {
        journal->add(std::string(what) + " " + name);
        return {};
    }
};

struct FakeSet {
    // Must stay the first member: default initialisers run in declaration order, and each fake
    // below copies this pointer when it is built.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>(journal);
    std::shared_ptr<FakeToolbar> toolbar = std::make_shared<FakeToolbar>(journal);
    std::shared_ptr<FakeCursor> cursor = std::make_shared<FakeCursor>(journal);
    std::shared_ptr<FakePresentation> presentation = std::make_shared<FakePresentation>(journal);
    std::shared_ptr<FakeHotkeys> hotkeys = std::make_shared<FakeHotkeys>(journal);
    std::shared_ptr<FakeConfig> config = std::make_shared<FakeConfig>(journal);
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>(journal);
    std::shared_ptr<FakeStores> stores = std::make_shared<FakeStores>(journal);
    // The braces fill Services by position, so this order has to follow its field order. The
    // objects are shared, so a result changed on the set after this call is still seen by code
    // holding the Services.
    Services services() const { return {overlay, toolbar, cursor, presentation, hotkeys, config, windows, stores}; }
};

}  // namespace tamberlo_desktop_lib::services::fakes
