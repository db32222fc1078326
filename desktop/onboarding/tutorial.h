#pragma once
// The beginner tutorial's native side: one process-wide record of the live session (its step, the
// tool being tried out and what that try-out must put back), the commands that begin, page, end
// and read a session, the canvas's confirmation of a canvas try-out, the skin preview of the first
// step, and the try-outs themselves.
//
// One lock guards the record. It is taken briefly and never held across a call out (ending a
// try-out, opening or closing a tool, an event); every operation that let it go checks the
// session again. The one exception is the skin preview, which only queues cursor messages while
// holding it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/command/records.h"
#include "desktop/command/trial_records.h"

namespace tamberlo_desktop_lib::onboarding {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::onboarding";

inline constexpr char kTrialChanged[] = "onboarding-trial-changed";
inline constexpr char kSpotlightClosed[] = "onboarding-spotlight-closed";

inline constexpr char kNeedsSettings[] = "Tutorial actions require the settings window";
inline constexpr char kInvalidPage[] = "Invalid tutorial page";
inline constexpr char kExpired[] = "Tutorial session expired";
inline constexpr char kInvalidWindow[] = "Invalid tutorial window";
inline constexpr char kInvalidCanvas[] = "Invalid tutorial canvas";
inline constexpr char kSkinOutside[] = "Skin is outside the tutorial";
inline constexpr char kInvalidToolbar[] = "Invalid tutorial toolbar";
inline constexpr char kInvalidTool[] = "Invalid tutorial tool";
inline constexpr char kOutsideStep[] = "Tool is outside this tutorial step";
inline constexpr char kShowRunning[] = "请先结束幻灯片放映，再体验此功能。";
inline constexpr char kWhiteboardOpen[] = "请先关闭当前白板，再开始体验。原有白板内容不会用于教程。";
inline constexpr char kMagnifierOpen[] = "请先关闭当前放大镜，再开始体验。";
inline constexpr char kSpotlightOpen[] = "请先关闭当前聚光灯，再开始体验。";
// A window of the last try-out that did not go within the wait: the start changes nothing.
inline constexpr char kStillClosing[] = "上一个体验的窗口还在关闭，请稍后再试。";
inline constexpr char kWhiteboardMissing[] = "the whiteboard is not available yet";

// The toolbar's style is page data the process keeps: bounded.
inline constexpr std::size_t kMaxStyleBytes = 64 * 1024;
inline constexpr char kStyleTooLarge[] = "Tutorial tool style is too large";

using TrialRequest = command::TrialRequest;
using GuideState = command::GuideState;

// A skin the first step can preview: its id in the built-in catalog and its hot spot in the
// skin's 2000-pixel image.
struct TutorialSkin {
    const char* id;
    double hotspot_x, hotspot_y;
};
inline constexpr TutorialSkin kTutorialSkins[6] = {
    {"dashubiao", 448, 184}, {"shou", 248, 208}, {"gangbi", 200, 104},
    {"jiaobian", 88, 112},   {"qianbi", 248, 148}, {"fenbi", 384, 304},
};

// What the tutorial asks of the rest of the program. Every member is called without the tutorial
// lock held.
class Env {
public:
    virtual ~Env() = default;

    // Events: to every window, or to one label. A failure is ignored.
    virtual void emit_all(const char* event) = 0;
    virtual void emit_to(const char* label, const char* event) = 0;
    virtual bool window_exists(const char* label) = 0;
    // Asks the window to take the focus; a failure is ignored.
    virtual void focus_window(const char* label) = 0;

    // The pen canvas.
    virtual bool canvas_visible() = 0;
    // The pass-through flag the canvas input preparation keeps.
    virtual bool canvas_ignores_cursor() = 0;
    virtual void prepare_canvas_input(bool ignore) = 0;
    virtual void set_canvas_visibility(bool visible) = 0;
    // Raises the canvas to the top-most layer and focuses it (true), or lowers it without focus.
    virtual void raise_canvas(bool on_top) = 0;
    // The canvas hotkeys: the stored flag first, then the registration, with the same value.
    virtual void set_canvas_hotkeys(bool enabled) = 0;

    // Tool windows. Results are not checked by the tutorial.
    virtual bool magnifier_open() = 0;
    virtual void open_magnifier() = 0;
    virtual void close_magnifier() = 0;
    virtual bool spotlight_open() = 0;
    // Sets the spotlight's return-focus flag, then opens it.
    virtual void open_spotlight_returning_focus() = 0;
    // Its close request: the spotlight closes itself with its animation.
    virtual void request_spotlight_close() = 0;
    // A spotlight, magnifier or whiteboard ("spotlight", "magnifier", "whiteboard") that a try-out
    // asked to close and that is still closing: waits for it to go, ten seconds at most. False
    // when it is still there after that. One the user opened is not waited for.
    virtual bool wait_while_closing(std::string_view tool) = 0;
    // False while this build has no whiteboard: its try-out is then refused before anything changes.
    virtual bool whiteboard_available() = 0;
    virtual void open_whiteboard() = 0;
    virtual void close_whiteboard() = 0;
    virtual void start_screen_zoom() = 0;
    virtual void close_screen_zoom_keeping_ink() = 0;
    virtual void toggle_countdown() = 0;
    // Its failure text, if any.
    virtual base::Status open_quick_draw() = 0;
    virtual void collapse_toolbar() = 0;
    // A slide show's annotation session is active.
    virtual bool presentation_mode() = 0;

    // The cursor side. Each answers the queue's failure text.
    virtual base::Status show_skin(const std::optional<command::SkinData>& skin) = 0;
    virtual base::Status set_system_cursor_visible(bool visible) = 0;
    virtual base::Status set_always_visible_for_tutorial(bool visible) = 0;
    // The user's own skin and pointer visibility as cursor.json holds them; nothing when the store
    // cannot be opened.
    struct UserCursor {
        std::optional<command::SkinData> skin;
        bool system_cursor_visible = true;
    };
    virtual std::optional<UserCursor> user_cursor() = 0;
    // The folder of the built-in skins, or the resource lookup's failure text.
    virtual base::Result<std::string> skins_folder() = 0;
};

// The user's own cursor from the values cursor.json holds under "skin" and
// "system_cursor_visible": a skin that does not read is none, anything but a JSON boolean is true.
Env::UserCursor user_cursor_from(const std::optional<nlohmann::json>& skin,
                                 const std::optional<nlohmann::json>& system_cursor_visible);

// Whether the name is one of the sixteen tools of the pen canvas.
bool is_canvas_tool(std::string_view tool);

// The tutorial of one program run.
class Tutorial {
public:
    explicit Tutorial(std::shared_ptr<Env> env) : env_(std::move(env)) {}

    // The page commands. `caller` is the label of the calling window.
    base::Result<std::uint64_t> begin(std::string_view caller);
    base::Status page(std::string_view caller, std::uint64_t session_id, std::uint64_t page);
    base::Status end(std::string_view caller, std::uint64_t session_id);
    std::optional<GuideState> guide_state();
    std::optional<TrialRequest> trial_state();
    base::Status trial_ready(std::string_view caller, std::uint64_t session_id, std::uint64_t request_id);
    base::Result<bool> stop_tool(std::string_view caller);
    base::Status preview_skin(std::string_view caller, std::uint64_t session_id, std::uint64_t index);
    base::Status clear_skin_preview(std::string_view caller, std::uint64_t session_id);
    base::Status start_tool_command(std::string_view caller, std::uint64_t session_id, const std::string& tool,
                                    const std::optional<std::string>& geo,
                                    const std::optional<std::string>& background);
    base::Status toolbar_tool(std::string_view caller, std::uint64_t session_id, const std::string& tool,
                              const std::optional<std::string>& geo, const std::optional<nlohmann::json>& style);

    // For the rest of the program.
    void finish_session();
    void restore_user_skin();
    base::Status start_tool(std::uint64_t session_id, const std::string& tool, const std::optional<std::string>& geo,
                            const std::optional<std::string>& background, bool from_toolbar,
                            const std::optional<nlohmann::json>& style);
    // Ends the running try-out and puts back what it changed.
    void set_trial(bool collapse);
    // The request id of the running try-out when it is one of `tool`, else 0. A tool window keeps
    // the one it was opened for.
    std::uint64_t trial_of(std::string_view tool);
    // Ends the try-out of that request id as set_trial does, if it still runs: a window of an
    // earlier try-out that goes after a new one began leaves the new one alone. True when it ended.
    bool end_trial(std::uint64_t request_id, bool collapse);
    bool trial_tool_is(std::string_view tool);
    bool trial_uses_canvas_tool();
    // The screen-zoom hotkey asks first: true when the tutorial took the key (on step 5).
    bool intercept_screen_zoom();

private:
    struct Record {
        std::optional<TrialRequest> trial;
        std::uint64_t session_id = 0;
        bool canvas_was_visible = false;
        bool canvas_ignored_cursor = false;
        bool whiteboard_opened = false;
        bool skin_preview_active = false;
        std::uint8_t page = 0;
    };
    bool matches_locked(std::uint64_t session_id) const { return record_ && record_->session_id == session_id; }
    // set_trial for any running try-out (no id), or only for the one of `request_id`.
    bool end_running(bool collapse, std::optional<std::uint64_t> request_id);

    std::shared_ptr<Env> env_;
    std::mutex mutex_;  // the tutorial lock
    std::optional<Record> record_;
    std::atomic<std::uint64_t> next_session_{1};
    std::atomic<std::uint64_t> next_request_{1};
};

}  // namespace tamberlo_desktop_lib::onboarding
