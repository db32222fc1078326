#pragma once
// What the page commands need of each feature subsystem: one small interface per subsystem.
//
// How a subsystem plugs in: implement the interface in your own folder and register one instance
// on the app during start-up wiring (main_win.cpp's wire_services), for example
//
//     command::ports(app).set(std::make_shared<MyCursorPort>(...));
//
// `ports(app)` is a managed state created on first use, so the order of registration against the
// dispatcher's installation does not matter. A port that has not been registered answers every
// command that needs it with "<subsystem> is not available yet", never with success.
//
// Threads: methods are called on the thread that runs the command. The synchronous commands'
// methods (marked "main thread") run inside the dispatcher on the main thread and must not wait;
// the others run on a worker of app.workers(), or on app.blocking() where marked "may wait"; they
// may post window work with app.run_on_main and wait for it. Every method may be called
// concurrently with itself and with the others; locks are the implementation's own.
//
// Arguments arrive exactly as the page sent them (already type-checked by the command layer);
// an error text returned here is the page's rejection text, unchanged.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "desktop/command/hotkey_types.h"
#include "desktop/command/records.h"

namespace cursor_protocol {
struct Action;
struct NativeSkinRequest;
}  // namespace cursor_protocol

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::command {

// trial_records.h
struct GuideState;
struct TrialRequest;

using base::Result;
using base::Status;
using shell::App;

// Tutorial session and try-outs (onboarding).
class OnboardingPort {
public:
    virtual ~OnboardingPort() = default;
    // Main thread.
    virtual Result<std::uint64_t> begin(App& app, const Caller& caller) = 0;
    virtual Status end(App& app, const Caller& caller, std::uint64_t session_id) = 0;
    virtual Status page(App& app, const Caller& caller, std::uint64_t session_id, std::uint8_t page) = 0;
    virtual Status preview_skin(App& app, const Caller& caller, std::uint64_t session_id, std::uint64_t index) = 0;
    virtual Status clear_skin_preview(App& app, const Caller& caller, std::uint64_t session_id) = 0;
    virtual Result<bool> stop_tool(App& app, const Caller& caller) = 0;
    virtual Status trial_ready(App& app, const Caller& caller, std::uint64_t session_id, std::uint64_t request_id) = 0;
    virtual std::optional<GuideState> guide_state() = 0;
    virtual std::optional<TrialRequest> trial_state() = 0;
    // Worker.
    virtual Status start_tool(App& app, const Caller& caller, std::uint64_t session_id, const std::string& tool,
                              const std::optional<std::string>& geo, const std::optional<std::string>& background) = 0;
    virtual Status toolbar_tool(App& app, const Caller& caller, std::uint64_t session_id, const std::string& tool,
                                const std::optional<std::string>& geo, const std::optional<nlohmann::json>& style) = 0;
};

// Global hotkeys and hotkeys.json. Worker.
class HotkeyPort {
public:
    virtual ~HotkeyPort() = default;
    virtual Result<std::vector<Hotkey>> list(App& app) = 0;
    virtual Result<Hotkey> get(App& app, const std::string& name) = 0;
    virtual Result<Hotkey> register_hotkey(App& app, const std::string& name, const std::string& value) = 0;
    virtual Status unregister(App& app, const std::string& name) = 0;
    virtual Result<std::vector<Hotkey>> reset(App& app, const std::optional<std::vector<Hotkey>>& hotkeys) = 0;
    virtual Status set_smart_shape_enabled(App& app, bool enabled) = 0;
};

// The shell's own windows, the tray menu and the system shell. Worker.
class ShellWindowsPort {
public:
    virtual ~ShellWindowsPort() = default;
    // Brings an open settings window back (path unused), else opens it at /settings[/path].
    virtual Status open_settings_window(App& app, const std::optional<std::string>& path) = 0;
    virtual Status open_update_window(App& app) = 0;
    // May wait. Refuses callers other than "update".
    virtual Status prepare_update(App& app, const Caller& caller) = 0;
    // Rebuilds the tray menu in the stored language.
    virtual Status update_tray_menu(App& app) = 0;
    // Opens a path or address with the system shell's "open" verb; failure text
    // "failed to open target: " + target.
    virtual Status open_path(const std::string& target) = 0;
};

// Spotlight, magnifier, screen zoom, canvas, whiteboard, countdown, quick draw (screenshots have
// their own port).
class OverlayPort {
public:
    virtual ~OverlayPort() = default;
    // Main thread.
    virtual std::optional<ScreenZoomCanvasState> screenzoom_canvas_state(App& app) = 0;
    virtual void screenzoom_canvas_wheel(App& app, std::uint64_t session_id, std::int32_t steps) = 0;
    virtual void screenzoom_open_prepared(const Caller& caller, std::uint64_t request_id, bool empty) = 0;
    virtual void desktop_brush_cursor_ready(const Caller& caller, const std::string& id, bool cursor_visible) = 0;
    virtual Result<bool> close_spotlight_if_open(App& app) = 0;

    // Worker. Values are finite and clamped by the command layer.
    virtual void set_spotlight_size(float size) = 0;
    virtual void set_spotlight_opacity(float opacity) = 0;
    // The live shape cell; the command layer writes the stored record itself.
    virtual void set_spotlight_shape(LensShape shape) = 0;
    // The double-middle-click hook's enabled flag; the stored record is written by the command layer.
    virtual void set_spotlight_middle_button_enabled(bool enabled) = 0;
    virtual Status open_spotlight_window(App& app, std::optional<bool> return_focus_to_settings) = 0;
    virtual Status open_magnifier_window(App& app) = 0;
    virtual Status close_magnifier_window(App& app) = 0;
    // May wait (up to 20 s for the canvas).
    virtual Result<bool> dismiss_zoom_on_escape(App& app) = 0;
    virtual Status screenzoom_close(App& app, std::optional<bool> clear_ink) = 0;
    // Never waits: it ends the waits of screenzoom_close.
    virtual Status screenzoom_canvas_ready(App& app, std::uint64_t session_id, std::uint64_t revision, bool active) = 0;
    // May wait. The session has been checked: 32 ASCII hexadecimal digits.
    virtual Status sample_brush_resources(const std::string& session) = 0;

    virtual Status set_canvas_visible(App& app, bool visible, const std::optional<std::string>& cursor_trace_id,
                                      std::optional<CanvasVisibilitySource> source) = 0;
    virtual Status set_canvas_ignore_cursor_events(App& app, bool ignore) = 0;
    virtual Status open_whiteboard_window(App& app) = 0;
    virtual Status close_whiteboard_window(App& app) = 0;
    virtual Status set_whiteboard_fullscreen(App& app, bool fullscreen) = 0;
    virtual Status set_whiteboard_aspect_lock(App& app, bool locked) = 0;
    virtual Status whiteboard_snap_to_aspect_16_9(App& app) = 0;
    virtual Status open_countdown_window(App& app) = 0;
    virtual Status focus_countdown_window(App& app) = 0;
    virtual Status enter_countdown_floating_mode(App& app) = 0;
    virtual Status exit_countdown_floating_mode(App& app) = 0;
    virtual Status show_countdown_floating_window(App& app) = 0;
    virtual Status hide_countdown_floating_window(App& app) = 0;
    virtual Status open_quick_draw_window(App& app) = 0;
};

// Screenshots and their folder setting.
class ScreenshotPort {
public:
    virtual ~ScreenshotPort() = default;
    // Main thread.
    virtual Result<std::filesystem::path> screenshot_directory(App& app) = 0;
    // May wait.
    virtual Status screenshot_save(App& app) = 0;
    virtual Result<std::optional<std::string>> screenshot_choose_directory(App& app, const Caller& caller) = 0;
};

// Toolbar window, floating ball, hover guide, context menu, bookmark icons.
class ToolbarPort {
public:
    virtual ~ToolbarPort() = default;
    // Main thread.
    virtual Status dismiss_floating_ball_hover_guide(const Caller& caller) = 0;
    virtual Status refresh_floating_ball_hover_guide(const Caller& caller, std::int32_t width) = 0;
    virtual Status refresh_context_menu(const Caller& caller, std::int32_t width) = 0;
    virtual Status set_toolbar_ball_size(App& app, std::uint64_t size) = 0;
    virtual void set_toolbar_hit_regions(std::vector<ToolbarHitRegion> regions) = 0;
    virtual void set_toolbar_tool_metrics(App& app, std::int32_t horizontal_double_line_width, bool frame_visible,
                                          bool opacity_panel_visible) = 0;

    // Worker.
    virtual Status start_toolbar_touch_drag(App& app, std::uint32_t pointer_id, std::uint64_t drag_id) = 0;
    virtual Result<bool> set_toolbar_drag_position(App& app, std::int32_t x, std::int32_t y, std::uint64_t drag_id,
                                                   std::uint64_t sequence, double sent_at_ms) = 0;
    virtual void stop_toolbar_touch_drag(App& app, std::uint64_t drag_id) = 0;
    virtual void notify_toolbar_touch_interaction(App& app) = 0;
    virtual void set_toolbar_dragging(App& app, bool dragging) = 0;
    virtual void set_toolbar_expanded(App& app, bool expanded) = 0;
    virtual bool is_toolbar_expanded() = 0;
    virtual void set_toolbar_layout(App& app, const std::string& old_layout, const std::string& new_layout) = 0;
    virtual void set_toolbar_direction(App& app, const std::string& direction) = 0;
    virtual void set_toolbar_visible(App& app, bool visible) = 0;
    virtual Status set_toolbar_protected(App& app, bool enabled) = 0;
    virtual Result<bool> show_floating_ball_hover_guide(const Caller& caller) = 0;
    virtual void set_toolbar_bookmark_hover(App& app, bool hovered, const std::optional<std::string>& mode) = 0;
    virtual Status refresh_toolbar_logo(App& app) = 0;
    virtual std::optional<ContextMenuPayload> get_context_menu_payload() = 0;
    virtual void hide_context_menu(App& app) = 0;
    virtual Status open_context_menu(App& app, const Caller& caller, const ContextMenuPayload& payload) = 0;
    // May wait (network, system image lists).
    virtual Result<std::optional<std::string>> get_website_favicon_cached(App& app, const std::string& url) = 0;
    virtual Result<std::optional<std::string>> get_local_file_icon(const std::string& path) = 0;
    // Succeeds when target is the value of a website or local bookmark the user stored in
    // toolbar.json, in a form that opens content; otherwise "failed to open target: " + target.
    virtual Status check_toolbar_bookmark(App& app, const std::string& target) = 0;
    // Opens a bookmark check_toolbar_bookmark passed with the system's "open" and no arguments;
    // failure text "failed to open target: " + target.
    virtual Status open_toolbar_bookmark(const std::string& target) = 0;
};

// The cursor overlay program, through CursorState's message queue.
class CursorPort {
public:
    virtual ~CursorPort() = default;
    // Queues one message without waiting; "sending on a closed channel" once the pipe thread ended.
    virtual Status send_cursor_action(cursor_protocol::Action action) = 0;
    // May wait (up to 15 s): a native skin request answered by the overlay program.
    virtual Status request_native_skin(cursor_protocol::NativeSkinRequest request) = 0;
    virtual Status set_permanent_always_visible(bool visible) = 0;
    // A source is the calling window's: it is released when that window goes.
    virtual Status set_temporary_always_visible(const std::string& window, const std::string& source,
                                                bool visible) = 0;
};

// Which skin and cursor-pack paths may reach the cursor side: checked before any is sent or read.
// Any thread; never waits.
class CursorPathPort {
public:
    virtual ~CursorPathPort() = default;
    // Fails with cursor_protocol::kPathNotAllowed and the path; an empty path names no file and passes.
    virtual Status check_cursor_path(App& app, std::string_view path) = 0;
    // Every path of the skin: its images and its native pack's role files. None passes.
    virtual Status check_skin_paths(App& app, const std::optional<SkinData>& skin) = 0;
};

// The user's cursor packs and drafts, and the built-in catalog.
class CursorPackPort {
public:
    virtual ~CursorPackPort() = default;
    // Worker.
    virtual Result<std::vector<NativePack>> list(App& app) = 0;
    virtual Status discard_draft(App& app, const std::string& draft_id) = 0;
    virtual Result<std::optional<SkinData>> resolve_builtin_skin(App& app, const std::optional<SkinData>& skin) = 0;
    // May wait.
    virtual Result<NativeCursorDraft> read(App& app, const std::vector<std::string>& paths,
                                           const std::optional<std::string>& draft_id) = 0;
    virtual Result<NativePack> save(App& app, const std::optional<std::string>& draft_id, const std::string& name,
                                    const std::map<std::string, std::string>& roles,
                                    const std::optional<std::map<std::string, CursorHotspot>>& hotspots,
                                    const std::optional<std::string>& pack_id) = 0;
    virtual Result<NativeCursorDraft> read_saved(App& app, const std::string& pack_id) = 0;
    virtual Status delete_pack(App& app, const std::string& pack_id) = 0;
};

// The presentation bridge.
class PresentationPort {
public:
    virtual ~PresentationPort() = default;
    // Main thread.
    virtual PowerPointState status_snapshot(App& app) = 0;
    virtual Status open_screenshot_folder(App& app) = 0;
    virtual Status set_auto_detection(App& app, bool enabled, std::optional<bool> auto_annotate,
                                      std::optional<bool> auto_screenshot, std::optional<bool> support_wps) = 0;
    // The reports and answers of the canvas page: false for any other caller.
    virtual bool annotations_saved(App& app, const Caller& caller, const std::string& request_id, bool saved) = 0;
    virtual bool capture_prepared(App& app, const Caller& caller, const std::string& request_id,
                                  const std::optional<std::string>& document_id) = 0;
    virtual bool page_ready(App& app, const Caller& caller, const std::string& session_id, std::int32_t slide_id, std::uint64_t page_epoch,
                            const std::optional<InkLoadTiming>& timing) = 0;
    virtual bool canvas_ready(App& app, const Caller& caller, const std::string& session_id, std::int32_t slide_id, std::uint64_t page_epoch,
                              const std::optional<CanvasReadyTiming>& timing) = 0;
    virtual bool set_capture_hint(App& app, const Caller& caller, const std::string& session_id, std::int32_t slide_id,
                                  std::uint64_t page_epoch, const std::optional<std::string>& document_id,
                                  const std::optional<std::string>& ink_revision) = 0;
    // May wait (the monitor thread's answers, the canvas's confirmations).
    virtual Result<PowerPointState> connect(App& app) = 0;
    virtual Status open_controls(App& app) = 0;
    virtual Result<PowerPointState> auto_connect(App& app, const std::string& window_id) = 0;
    virtual Result<PowerPointState> disconnect(App& app) = 0;
    virtual Result<PowerPointState> end_show(App& app, const std::string& session_id) = 0;
    virtual Result<PowerPointState> navigate(App& app, std::int32_t direction, const std::string& session_id,
                                             std::int32_t slide_id) = 0;
    virtual Status controls_layout(App& app, const Caller& caller, const ControlsLayout& layout) = 0;
    virtual Status reset_annotations(App& app, const std::string& session_id, std::int32_t slide_id,
                                     std::uint64_t page_epoch, const std::string& scope) = 0;
};

// The per-document annotation files. May wait.
class AnnotationStorePort {
public:
    virtual ~AnnotationStorePort() = default;
    virtual Result<std::vector<std::int32_t>> list(App& app, const std::string& document_id) = 0;
    virtual Result<AnnotationReadReply> read(App& app, const std::string& document_id, std::int32_t slide_id) = 0;
    virtual Status write(App& app, const std::string& document_id, std::int32_t slide_id, const std::string& data) = 0;
    virtual Status clear(App& app, const std::string& document_id, std::optional<std::int32_t> slide_id) = 0;
};

// The registered ports of one app; each may be replaced at any time (tests, late start-up).
class Ports {
public:
    void set(std::shared_ptr<OnboardingPort> port) { put(onboarding_, std::move(port)); }
    void set(std::shared_ptr<HotkeyPort> port) { put(hotkeys_, std::move(port)); }
    void set(std::shared_ptr<ShellWindowsPort> port) { put(shell_windows_, std::move(port)); }
    void set(std::shared_ptr<OverlayPort> port) { put(overlay_, std::move(port)); }
    void set(std::shared_ptr<ToolbarPort> port) { put(toolbar_, std::move(port)); }
    void set(std::shared_ptr<CursorPort> port) { put(cursor_, std::move(port)); }
    void set(std::shared_ptr<CursorPathPort> port) { put(cursor_paths_, std::move(port)); }
    void set(std::shared_ptr<CursorPackPort> port) { put(cursor_packs_, std::move(port)); }
    void set(std::shared_ptr<PresentationPort> port) { put(presentation_, std::move(port)); }
    void set(std::shared_ptr<AnnotationStorePort> port) { put(annotations_, std::move(port)); }
    void set(std::shared_ptr<ScreenshotPort> port) { put(screenshots_, std::move(port)); }
    // The stores of the process (config.json's records are written through them).
    void set(std::shared_ptr<shell::StoreCollection> stores) { put(stores_, std::move(stores)); }

    std::shared_ptr<OnboardingPort> onboarding() const { return get(onboarding_); }
    std::shared_ptr<HotkeyPort> hotkeys() const { return get(hotkeys_); }
    std::shared_ptr<ShellWindowsPort> shell_windows() const { return get(shell_windows_); }
    std::shared_ptr<OverlayPort> overlay() const { return get(overlay_); }
    std::shared_ptr<ToolbarPort> toolbar() const { return get(toolbar_); }
    std::shared_ptr<CursorPort> cursor() const { return get(cursor_); }
    std::shared_ptr<CursorPathPort> cursor_paths() const { return get(cursor_paths_); }
    std::shared_ptr<CursorPackPort> cursor_packs() const { return get(cursor_packs_); }
    std::shared_ptr<PresentationPort> presentation() const { return get(presentation_); }
    std::shared_ptr<AnnotationStorePort> annotations() const { return get(annotations_); }
    std::shared_ptr<ScreenshotPort> screenshots() const { return get(screenshots_); }
    std::shared_ptr<shell::StoreCollection> stores() const { return get(stores_); }

private:
    template <class T>
    void put(std::shared_ptr<T>& slot, std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        slot = std::move(value);
    }
    template <class T>
    std::shared_ptr<T> get(const std::shared_ptr<T>& slot) const {
        std::lock_guard lock(mutex_);
        return slot;
    }

    mutable std::mutex mutex_;
    std::shared_ptr<OnboardingPort> onboarding_;
    std::shared_ptr<HotkeyPort> hotkeys_;
    std::shared_ptr<ShellWindowsPort> shell_windows_;
    std::shared_ptr<OverlayPort> overlay_;
    std::shared_ptr<ToolbarPort> toolbar_;
    std::shared_ptr<CursorPort> cursor_;
    std::shared_ptr<CursorPathPort> cursor_paths_;
    std::shared_ptr<CursorPackPort> cursor_packs_;
    std::shared_ptr<PresentationPort> presentation_;
    std::shared_ptr<AnnotationStorePort> annotations_;
    std::shared_ptr<ScreenshotPort> screenshots_;
    std::shared_ptr<shell::StoreCollection> stores_;
};

// The app's ports, created on first use.
Ports& ports(App& app);

// What a command answers when the port it needs is not registered.
inline constexpr char kOnboardingMissing[] = "the tutorial is not available yet";
inline constexpr char kHotkeysMissing[] = "global hotkeys are not available yet";
inline constexpr char kShellWindowsMissing[] = "the shell windows are not available yet";
inline constexpr char kOverlayMissing[] = "the overlay tools are not available yet";
inline constexpr char kToolbarMissing[] = "the toolbar is not available yet";
inline constexpr char kCursorMissing[] = "the cursor skin is not available yet";
inline constexpr char kCursorPathsMissing[] = "cursor paths cannot be checked yet";
inline constexpr char kCursorPacksMissing[] = "cursor packs are not available yet";
inline constexpr char kPresentationMissing[] = "the presentation bridge is not available yet";
inline constexpr char kAnnotationsMissing[] = "the annotation store is not available yet";
inline constexpr char kScreenshotsMissing[] = "screenshots are not available yet";
inline constexpr char kStoresMissing[] = "the settings stores are not available yet";

}  // namespace tamberlo_desktop_lib::command
