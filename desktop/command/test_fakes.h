/*
 * In-memory implementations of the command layer's ports, which let tests see what a command asked
 * for without real windows, hotkeys or cursors. A fake typically writes one text line to the
 * Journal it was given and then returns a canned answer, so refused calls leave an entry too.
 * Refusals depend on simple inputs, such as a caller's label or a number out of range, so tests
 * can reach both outcomes. The Journal is held by reference and must outlive the fakes that use
 * it. The screen-zoom close is the one call that blocks, until another call confirms it.
 */
#pragma once
// Recording stand-ins of the ports for the command layer's tests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cursor_protocol/types.h"
#include "desktop/command/ports.h"
#include "desktop/command/trial_records.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::command::testing {

// What the fakes were asked, in order, and whether each call ran on the main thread (and on which).
class Journal {
public:
    // Callers without an App pass nullptr, and the main-thread flag is then false whatever thread
    // they run on. For such entries only the recorded thread id tells where the call ran.
    void add(App* app, std::string entry) {
        std::lock_guard lock(mutex_);
        // The three vectors grow together under one lock, so index i means the same call in each
        // of them. A push added outside this lock, or to only one vector, would break that
        // pairing.
        entries_.push_back(std::move(entry));
        on_main_.push_back(app != nullptr && app->on_main_thread());
        threads_.push_back(std::this_thread::get_id());
    }
    // Returns a copy, as the other getters do. Each getter locks on its own, so while calls are
    // still arriving two getters can return different lengths; compare them by index only once the
    // calls are done.
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<bool> on_main() const {
        std::lock_guard lock(mutex_);
        return on_main_;
    }
    // Matches the whole entry, arguments included: "end settings 7" is found, "end settings" is
    // not.
    bool contains(const std::string& entry) const {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (e == entry) return true;
        }
        return false;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    std::vector<bool> on_main_;
    std::vector<std::thread::id> threads_;
};

inline std::string flag(bool v) { return v ? "true" : "false"; }
// An absent value and the literal text "none" look the same in an entry, so tests that tell them
// apart should not pass "none" as a value.
inline std::string opt_text(const std::optional<std::string>& v) { return v ? *v : "none"; }
inline std::string opt_flag(std::optional<bool> v) { return v ? flag(*v) : "none"; }

struct FakeOnboarding : OnboardingPort {
    explicit FakeOnboarding(Journal& j) : journal(j) {}
    Journal& journal;
    Result<std::uint64_t> begin(App& app, const Caller& c) override {
        // Recorded before the label check, so a refused begin from another window still appears in
        // the journal.
        journal.add(&app, "begin " + c.label);
        if (c.label != "settings") return base::fail("Tutorial actions require the settings window");
        // The fixed session number that a successful begin hands out. The other methods record or
        // ignore the session they are given and never compare it with this one.
        return 7;
    }
    Status end(App& app, const Caller& c, std::uint64_t s) override {
        journal.add(&app, "end " + c.label + " " + std::to_string(s));
        return {};
    }
    Status page(App& app, const Caller& c, std::uint64_t s, std::uint8_t p) override {
        journal.add(&app, "page " + c.label + " " + std::to_string(s) + " " + std::to_string(p));
        // Pages 0 to 6 are accepted and 7 is the first one refused. The session and the caller's
        // label play no part in the decision.
        if (p >= 7) return base::fail("Invalid tutorial page");
        return {};
    }
    Status preview_skin(App& app, const Caller&, std::uint64_t, std::uint64_t i) override {
        journal.add(&app, "preview_skin " + std::to_string(i));
        return {};
    }
    Status clear_skin_preview(App& app, const Caller&, std::uint64_t) override {
        journal.add(&app, "clear_skin_preview");
        return {};
    }
    Result<bool> stop_tool(App& app, const Caller&) override {
        journal.add(&app, "stop_tool");
        // A successful result that carries false, which is different from a failed one.
        return false;
    }
    Status trial_ready(App& app, const Caller&, std::uint64_t, std::uint64_t) override {
        journal.add(&app, "trial_ready");
        return {};
    }
    std::optional<GuideState> guide_state() override {
        // The port passes no App here, so this entry is flagged as off the main thread even when
        // it ran there.
        journal.add(nullptr, "guide_state");
        return guide;
    }
    std::optional<TrialRequest> trial_state() override { return std::nullopt; }
    Status start_tool(App& app, const Caller& c, std::uint64_t s, const std::string& tool,
                      const std::optional<std::string>& geo, const std::optional<std::string>& bg) override {
        // Absent geo and bg are both written as "none", so a start without them for session 7 from
        // settings reads "start_tool settings 7 pen none none" when the tool is "pen".
        journal.add(&app, "start_tool " + c.label + " " + std::to_string(s) + " " + tool + " " + opt_text(geo) + " " +
                              opt_text(bg));
        // Called after the entry is written and with no journal lock held, so the hook can look at
        // the journal or call other fakes. The check matters because calling an empty
        // std::function throws.
        if (during_start) during_start();
        return {};
    }
    Status toolbar_tool(App& app, const Caller&, std::uint64_t, const std::string& tool,
                        const std::optional<std::string>&, const std::optional<nlohmann::json>& style) override {
        // dump() without arguments writes compact JSON, so an expected entry must have no spaces
        // after colons or commas, as in {"size":3}. The third argument is left out of the entry.
        journal.add(&app, "toolbar_tool " + tool + " " + (style ? style->dump() : "none"));
        return {};
    }
    std::optional<GuideState> guide;
    // Runs inside start_tool: a start that waits, as one for the last try-out's closing window does.
    std::function<void()> during_start;
};

struct FakeHotkeys : HotkeyPort {
    explicit FakeHotkeys(Journal& j) : journal(j) {}
    Journal& journal;
    Result<std::vector<Hotkey>> list(App& app) override {
        journal.add(&app, "list");
        // The same two rows whatever was registered or removed before: one with a key combination,
        // one without any and with its last flag set. The fake keeps no hotkey state.
        return std::vector<Hotkey>{{"hotkey_tool_darw", "Alt+1", false}, {"hotkey_screenshot", std::nullopt, true}};
    }
    Result<Hotkey> get(App& app, const std::string& name) override {
        journal.add(&app, "get " + name);
        return Hotkey{name, std::nullopt, false};
    }
    Result<Hotkey> register_hotkey(App& app, const std::string& name, const std::string& value) override {
        journal.add(&app, "register " + name + " " + value);
        // Registration succeeds for any value; only the exact text "Ctrl+Taken" sets the last
        // flag. A test for that case must look at the returned Hotkey and not at a failed result.
        return Hotkey{name, value, value == "Ctrl+Taken"};
    }
    Status unregister(App& app, const std::string& name) override {
        journal.add(&app, "unregister " + name);
        return {};
    }
    Result<std::vector<Hotkey>> reset(App& app, const std::optional<std::vector<Hotkey>>& hotkeys) override {
        // No list and an empty list both return an empty vector, but the entries differ: "reset
        // none" against "reset 0".
        journal.add(&app, "reset " + (hotkeys ? std::to_string(hotkeys->size()) : std::string("none")));
        return hotkeys.value_or(std::vector<Hotkey>{});
    }
    Status set_smart_shape_enabled(App& app, bool enabled) override {
        journal.add(&app, "smart_shape " + flag(enabled));
        return {};
    }
};

struct FakeShellWindows : ShellWindowsPort {
    explicit FakeShellWindows(Journal& j) : journal(j) {}
    Journal& journal;
    Status open_settings_window(App& app, const std::optional<std::string>& path) override {
        journal.add(&app, "open_settings " + opt_text(path));
        return {};
    }
    Status open_update_window(App& app) override {
        journal.add(&app, "open_update");
        return {};
    }
    Status prepare_update(App& app, const Caller& c) override {
        journal.add(&app, "prepare_update " + c.label);
        // Only the caller labelled "update" gets through; the journal keeps the label of those
        // turned away.
        if (c.label != "update") return base::fail("Update preparation must be requested by the update window");
        return {};
    }
    Status update_tray_menu(App& app) override {
        journal.add(&app, "update_tray_menu");
        return {};
    }
    Status open_path(const std::string& target) override {
        journal.add(nullptr, "open_path " + target);
        // A "bad:" prefix selects the failure path: "bad:x" is recorded as "open_path bad:x" and
        // then fails with "failed to open target: bad:x".
        if (target.starts_with("bad:")) return base::fail("failed to open target: " + target);
        return {};
    }
};

// The screen-zoom close waits, on whatever thread runs it, until the canvas confirms.
struct FakeOverlay : OverlayPort {
    explicit FakeOverlay(Journal& j) : journal(j) {}
    Journal& journal;
    // Counts closes that have been entered, and finished_closes those whose wait is over. A test
    // can poll the two from another thread to see that a close is pending, without taking the
    // mutex.
    std::atomic<int> closing{0};
    std::mutex mutex;
    std::condition_variable confirmed_cv;
    // Guarded by mutex. Nothing here sets it back to false, so after one confirmation later closes
    // return without waiting unless the test resets it.
    bool confirmed = false;
    std::atomic<int> finished_closes{0};

    std::optional<ScreenZoomCanvasState> screenzoom_canvas_state(App& app) override {
        journal.add(&app, "canvas_state");
        return ScreenZoomCanvasState{3, 4, ScreenZoomView{2, 1, 1, 0, 0, 0, 0, 1.5}, false};
    }
    void screenzoom_canvas_wheel(App& app, std::uint64_t s, std::int32_t steps) override {
        journal.add(&app, "wheel " + std::to_string(s) + " " + std::to_string(steps));
    }
    void screenzoom_open_prepared(const Caller& c, std::uint64_t r, bool e) override {
        journal.add(nullptr, "open_prepared " + c.label + " " + std::to_string(r) + " " + flag(e));
    }
    void desktop_brush_cursor_ready(const Caller&, const std::string& id, bool v) override {
        journal.add(nullptr, "brush_cursor_ready " + id + " " + flag(v));
    }
    Result<bool> close_spotlight_if_open(App& app) override {
        journal.add(&app, "close_spotlight_if_open");
        return false;
    }
    // std::to_string writes a float with six decimals, so a size of 120 is recorded as
    // "spotlight_size 120.000000". The opacity entry has the same form.
    void set_spotlight_size(float size) override { journal.add(nullptr, "spotlight_size " + std::to_string(size)); }
    void set_spotlight_opacity(float o) override { journal.add(nullptr, "spotlight_opacity " + std::to_string(o)); }
    void set_spotlight_shape(LensShape s) override {
        journal.add(nullptr, "spotlight_shape " + std::string(config::lens_shape_name(s)));
    }
    void set_spotlight_middle_button_enabled(bool e) override { journal.add(nullptr, "middle_button " + flag(e)); }
    Status open_spotlight_window(App& app, std::optional<bool> r) override {
        journal.add(&app, "open_spotlight " + opt_flag(r));
        return {};
    }
    Status open_magnifier_window(App& app) override {
        journal.add(&app, "open_magnifier");
        return {};
    }
    Status close_magnifier_window(App& app) override {
        journal.add(&app, "close_magnifier");
        return {};
    }
    Result<bool> dismiss_zoom_on_escape(App& app) override {
        journal.add(&app, "dismiss_zoom_on_escape");
        return false;
    }
    Status screenzoom_close(App& app, std::optional<bool> clear_ink) override {
        journal.add(&app, "screenzoom_close " + opt_flag(clear_ink));
        // Raised before the lock is taken, so a count of 1 means that the close has begun, not
        // that it is already waiting. A confirmation arriving in between is not lost, because the
        // wait checks confirmed first.
        ++closing;
        std::unique_lock lock(mutex);
        // The wait releases the mutex, which lets screenzoom_canvas_ready set the flag from
        // another thread. If the thread that should confirm is the one blocked here, the wait runs
        // its full 20 seconds and the close fails. The predicate also covers spurious wake-ups.
        const bool ok = confirmed_cv.wait_for(lock, std::chrono::seconds(20), [this] { return confirmed; });
        // Counted before the result is examined, so a close that timed out is included.
        ++finished_closes;
        if (!ok) return base::fail("SCREENZOOM_RESTORE_TIMEOUT");
        return {};
    }
    Status screenzoom_canvas_ready(App& app, std::uint64_t, std::uint64_t, bool active) override {
        // The active value is only recorded; a call with false confirms the close just the same.
        journal.add(&app, "canvas_ready " + flag(active));
        {
            std::lock_guard lock(mutex);
            confirmed = true;
        }
        // Wakes every waiting close, since one confirmation serves them all. The lock is released
        // first so that a woken thread does not block on it at once.
        confirmed_cv.notify_all();
        return {};
    }
    Status sample_brush_resources(const std::string& session) override {
        journal.add(nullptr, "sample " + session);
        return {};
    }
    Status set_canvas_visible(App& app, bool v, const std::optional<std::string>& trace,
                              std::optional<CanvasVisibilitySource> source) override {
        // A present source other than DesktopEscape is written as "hotkey", and an absent one as
        // "none". Showing the canvas on escape without a trace gives "canvas_visible true none
        // escape".
        journal.add(&app, "canvas_visible " + flag(v) + " " + opt_text(trace) + " " +
                              (source ? (*source == CanvasVisibilitySource::DesktopEscape ? "escape" : "hotkey")
                                      : "none"));
        return {};
    }
    Status set_canvas_ignore_cursor_events(App& app, bool i) override {
        journal.add(&app, "ignore " + flag(i));
        return {};
    }
// Defines a method that records its own name and succeeds. Because of #name the entry is exactly
// the method's name, so renaming one changes what tests must expect; override makes the compiler
// reject a name the port does not have.
#define FAKE_WINDOW_OP(name)                  \
    Status name(App& app) override {          \
        journal.add(&app, #name);             \
        return {};                            \
    }
    FAKE_WINDOW_OP(open_whiteboard_window)
    FAKE_WINDOW_OP(close_whiteboard_window)
    FAKE_WINDOW_OP(whiteboard_snap_to_aspect_16_9)
    FAKE_WINDOW_OP(open_countdown_window)
    FAKE_WINDOW_OP(focus_countdown_window)
    FAKE_WINDOW_OP(enter_countdown_floating_mode)
    FAKE_WINDOW_OP(exit_countdown_floating_mode)
    FAKE_WINDOW_OP(show_countdown_floating_window)
    FAKE_WINDOW_OP(hide_countdown_floating_window)
    FAKE_WINDOW_OP(open_quick_draw_window)
#undef FAKE_WINDOW_OP
    Status set_whiteboard_fullscreen(App& app, bool f) override {
        journal.add(&app, "fullscreen " + flag(f));
        return {};
    }
    Status set_whiteboard_aspect_lock(App& app, bool l) override {
        journal.add(&app, "aspect_lock " + flag(l));
        return {};
    }
};

struct FakeScreenshots : ScreenshotPort {
    explicit FakeScreenshots(Journal& j) : journal(j) {}
    Journal& journal;
    // Public so that a test can point it at a directory of its own before running the command.
    std::filesystem::path directory = "/tmp/shots";

    Result<std::filesystem::path> screenshot_directory(App& app) override {
        journal.add(&app, "screenshot_directory");
        return directory;
    }
    Status screenshot_save(App& app) override {
        journal.add(&app, "screenshot_save");
        // Saving always fails, after the entry is written, so a test can follow how the error text
        // reaches the caller.
        return base::fail("Could not find the screen under the pointer");
    }
    Result<std::optional<std::string>> screenshot_choose_directory(App& app, const Caller& c) override {
        journal.add(&app, "choose_directory " + c.label);
        // Success with no path inside. Callers have to handle this apart from a failed result.
        return std::optional<std::string>{};
    }
};

struct FakeToolbar : ToolbarPort {
    explicit FakeToolbar(Journal& j) : journal(j) {}
    Journal& journal;
    // Atomic because it is set and read through separate calls that may run on different threads.
    std::atomic<bool> expanded{false};
    // Holds the last opened menu and has no lock, so a test must not touch it while another thread
    // opens a menu.
    std::optional<ContextMenuPayload> payload;

    Status dismiss_floating_ball_hover_guide(const Caller& c) override {
        journal.add(nullptr, "dismiss_guide " + c.label);
        return {};
    }
    Status refresh_floating_ball_hover_guide(const Caller&, std::int32_t w) override {
        journal.add(nullptr, "refresh_guide " + std::to_string(w));
        return {};
    }
    Status refresh_context_menu(const Caller& c, std::int32_t w) override {
        journal.add(nullptr, "refresh_menu " + c.label + " " + std::to_string(w));
        return {};
    }
    Status set_toolbar_ball_size(App& app, std::uint64_t size) override {
        journal.add(&app, "ball_size " + std::to_string(size));
        // Both ends are allowed: 55 and 100 pass, 54 and 101 are refused.
        if (size < 55 || size > 100) return base::fail("invalid toolbar size percentage");
        return {};
    }
    void set_toolbar_hit_regions(std::vector<ToolbarHitRegion> regions) override {
        std::string e = "hit_regions";
        // Keeps only the whole part of left, with "e" appended for an ellipse. A rectangle at 10
        // followed by an ellipse at 20 gives "hit_regions 10 20e", and an empty list gives just
        // "hit_regions".
        for (const auto& r : regions) e += " " + std::to_string(int(r.left)) + (r.ellipse ? "e" : "");
        journal.add(nullptr, e);
    }
    void set_toolbar_tool_metrics(App& app, std::int32_t w, bool f, bool o) override {
        journal.add(&app, "metrics " + std::to_string(w) + " " + flag(f) + " " + flag(o));
    }
    Status start_toolbar_touch_drag(App& app, std::uint32_t p, std::uint64_t d) override {
        journal.add(&app, "start_drag " + std::to_string(p) + " " + std::to_string(d));
        return {};
    }
    Result<bool> set_toolbar_drag_position(App& app, std::int32_t x, std::int32_t y, std::uint64_t, std::uint64_t seq,
                                           double) override {
        // The drag id and the final double are left out of the entry, so a test on those values
        // would see no difference here.
        journal.add(&app, "drag " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(seq));
        return true;
    }
    void stop_toolbar_touch_drag(App& app, std::uint64_t d) override { journal.add(&app, "stop_drag " + std::to_string(d)); }
    void notify_toolbar_touch_interaction(App& app) override { journal.add(&app, "touch"); }
    void set_toolbar_dragging(App& app, bool d) override { journal.add(&app, "dragging " + flag(d)); }
    void set_toolbar_expanded(App& app, bool e) override {
        // Set before the entry is written, so whoever finds the entry in the journal also reads
        // the new state.
        expanded = e;
        journal.add(&app, "expanded " + flag(e));
    }
    bool is_toolbar_expanded() override { return expanded; }
    void set_toolbar_layout(App& app, const std::string& o, const std::string& n) override {
        journal.add(&app, "layout " + o + " -> " + n);
    }
    void set_toolbar_direction(App& app, const std::string& d) override { journal.add(&app, "direction " + d); }
    void set_toolbar_visible(App& app, bool v) override { journal.add(&app, "visible " + flag(v)); }
    Status set_toolbar_protected(App& app, bool e) override {
        journal.add(&app, "protected " + flag(e));
        return {};
    }
    // Answers true only for the toolbar's own label and writes no entry, so a test has to check
    // the returned value.
    Result<bool> show_floating_ball_hover_guide(const Caller& c) override { return c.label == "toolbar"; }
    void set_toolbar_bookmark_hover(App& app, bool h, const std::optional<std::string>& m) override {
        journal.add(&app, "bookmark_hover " + flag(h) + " " + opt_text(m));
    }
    Status refresh_toolbar_logo(App& app) override {
        journal.add(&app, "refresh_logo");
        return {};
    }
    std::optional<ContextMenuPayload> get_context_menu_payload() override { return payload; }
    // Leaves payload as it is: get_context_menu_payload still returns the last menu after a hide.
    void hide_context_menu(App& app) override { journal.add(&app, "hide_menu"); }
    Status open_context_menu(App& app, const Caller& c, const ContextMenuPayload& p) override {
        journal.add(&app, "open_menu " + c.label + " " + std::to_string(p.items.size()));
        payload = p;
        return {};
    }
    Result<std::optional<std::string>> get_website_favicon_cached(App&, const std::string&) override {
        return std::optional<std::string>{};
    }
    Result<std::optional<std::string>> get_local_file_icon(const std::string& path) override {
        // The path is appended as plain text, not encoded, so the result shows which path arrived.
        return std::optional<std::string>("data:image/png;base64," + path);
    }
    // Refuses every target, as a toolbar.json without bookmarks does; the toolbar's own rule is
    // tested with the command in window/toolbar/toolbar_bookmark_open_test.cpp.
    Status check_toolbar_bookmark(App&, const std::string& target) override {
        return base::fail("failed to open target: " + target);
    }
    Status open_toolbar_bookmark(const std::string& target) override {
        // Since check_toolbar_bookmark refuses every target, a command that respects it never gets
        // as far as writing this entry.
        journal.add(nullptr, "open_bookmark " + target);
        return {};
    }
};

struct FakeCursor : CursorPort {
    explicit FakeCursor(Journal& j) : journal(j) {}
    Journal& journal;
    // A plain bool read before the lock is taken, so set it before other threads start sending.
    bool closed = false;
    std::mutex mutex;
    std::vector<cursor_protocol::Action> actions;
    std::vector<cursor_protocol::NativeSkinRequest> native;

    Status send_cursor_action(cursor_protocol::Action action) override {
        // A closed channel fails before anything is stored, so actions holds only those that were
        // accepted.
        if (closed) return base::fail("sending on a closed channel");
        std::lock_guard lock(mutex);
        actions.push_back(std::move(action));
        return {};
    }
    Status request_native_skin(cursor_protocol::NativeSkinRequest request) override {
        std::lock_guard lock(mutex);
        // Stored even though the call then always fails, so a test can check both the request and
        // how the command handles the refusal.
        native.push_back(std::move(request));
        return base::fail("The Windows cursor replacement mode is inactive");
    }
    Status set_permanent_always_visible(bool v) override {
        journal.add(nullptr, "always_visible " + flag(v));
        return {};
    }
    Status set_temporary_always_visible(const std::string& w, const std::string& s, bool v) override {
        journal.add(nullptr, "temporary " + w + ":" + s + " " + flag(v));
        return {};
    }
};

// Lets every path through: the cursor side's rule is tested with the commands in
// window/cursor/cursor_paths_test.cpp, which registers the real one.
struct FakeCursorPaths : CursorPathPort {
    // Writes no entry, so the journal cannot show whether a command asked for the check.
    Status check_cursor_path(App&, std::string_view) override { return {}; }
    Status check_skin_paths(App&, const std::optional<SkinData>&) override { return {}; }
};

struct FakeCursorPacks : CursorPackPort {
    explicit FakeCursorPacks(Journal& j) : journal(j) {}
    Journal& journal;
    Result<std::vector<NativePack>> list(App&) override { return std::vector<NativePack>{}; }
    Status discard_draft(App&, const std::string& id) override {
        // Recorded without the App although one is passed in, so its main-thread flag is false on
        // any thread.
        journal.add(nullptr, "discard " + id);
        return {};
    }
    // Skins named "builtin-*" map to the catalog's pack of that id; others are kept.
    Result<std::optional<SkinData>> resolve_builtin_skin(App& app, const std::optional<SkinData>& skin) override {
        if (!skin) return std::optional<SkinData>{};
        // Tested before encrypted, so an encrypted skin with this prefix is still mapped. Only
        // normal changes in the copy: "builtin-x" becomes
        // resources/native-cursors/builtin-x/arrow.cur below the app's resources path.
        if (skin->normal.starts_with("builtin-")) {
            SkinData out = *skin;
            out.normal = (app.paths().resources / "resources/native-cursors" / skin->normal / "arrow.cur").string();
            return std::optional<SkinData>(out);
        }
        // Any other encrypted skin resolves to no skin, as a success and not as an error.
        if (skin->encrypted) return std::optional<SkinData>{};
        return skin;
    }
    Result<NativeCursorDraft> read(App&, const std::vector<std::string>& paths, const std::optional<std::string>&) override {
        // 96 paths are accepted and 97 are refused. The paths are only counted, never opened.
        if (paths.size() > 96) return base::fail("Too many files selected");
        return NativeCursorDraft{"d1", false, {}, {}, {}};
    }
    Result<NativePack> save(App&, const std::optional<std::string>&, const std::string& name,
                            const std::map<std::string, std::string>& roles,
                            const std::optional<std::map<std::string, CursorHotspot>>& hotspots,
                            const std::optional<std::string>&) override {
        // Records counts, not contents: two roles without hotspots give "save Blue roles=2
        // hotspots=none" for a pack named Blue. An empty hotspot map gives 0 instead of "none".
        journal.add(nullptr, "save " + name + " roles=" + std::to_string(roles.size()) +
                                 " hotspots=" + (hotspots ? std::to_string(hotspots->size()) : "none"));
        // The key is matched exactly, capital letter included. A refused save has already left its
        // entry.
        if (!roles.contains("Arrow")) return base::fail("A normal cursor is required");
        return NativePack{"p1", name, "", SkinData{}, false};
    }
    Result<NativeCursorDraft> read_saved(App&, const std::string&) override { return NativeCursorDraft{}; }
    Status delete_pack(App&, const std::string&) override { return {}; }
};

}  // namespace tamberlo_desktop_lib::command::testing
