/*
 * Runs the session side of the beginner tutorial: beginning, paging and ending a session,
 * confirming canvas try-outs and previewing skins on the first step. The state is one optional
 * record under mutex_, and a session id that no longer matches it changes nothing. page lets go of
 * the lock to end the running try-out, so it checks the record again before writing to it. begin
 * and end both go through finish_session, which undoes the try-out and the preview while the
 * record still says what to undo.
 */
#include "desktop/onboarding/tutorial.h"

#include <array>
#include <filesystem>

#include "desktop/window/cursor/cursor_store.h"

namespace tamberlo_desktop_lib::onboarding {

namespace {

constexpr std::string_view kSettings = "settings";

}  // namespace

Env::UserCursor user_cursor_from(const std::optional<nlohmann::json>& skin,
                                 const std::optional<nlohmann::json>& system_cursor_visible) {
    Env::UserCursor out;
    // A stored JSON null counts as no skin, just like a missing value.
    if (skin && !skin->is_null()) {
        if (auto read = window::cursor::skin_data_from_value(*skin)) out.skin = std::move(*read);
    }
    out.system_cursor_visible =
        system_cursor_visible && system_cursor_visible->is_boolean() ? system_cursor_visible->get<bool>() : true;
    return out;
}

base::Result<std::uint64_t> Tutorial::begin(std::string_view caller) {
    if (caller != kSettings) return base::fail(kNeedsSettings);
    // The old session has to be wound up before its record is overwritten, because the record says
    // what must be put back. finish_session emits kTrialChanged itself, so a begin sends that
    // event once more at its end.
    finish_session();
    const std::uint64_t id = next_session_.fetch_add(1);
    {
        std::lock_guard lock(mutex_);
        record_ = Record{};
        record_->session_id = id;
    }
    env_->emit_all(kTrialChanged);
    return id;
}

base::Status Tutorial::page(std::string_view caller, std::uint64_t session_id, std::uint64_t page) {
    if (caller != kSettings) return base::fail(kNeedsSettings);
    // This bound also keeps the cast to std::uint8_t below from losing bits.
    if (page > 6) return base::fail(kInvalidPage);
    {
        std::lock_guard lock(mutex_);
        if (!matches_locked(session_id)) return base::fail(kExpired);
        // Returning before set_trial keeps the running try-out alive when the shown page is
        // reported again.
        if (record_->page == page) return {};
    }
    set_trial(true);
    std::lock_guard lock(mutex_);
    // The session may have ended or been replaced while the lock was free, and then the page must
    // not land in another session's record.
    if (!matches_locked(session_id)) return base::fail(kExpired);
    record_->page = static_cast<std::uint8_t>(page);
    return {};
}

base::Status Tutorial::end(std::string_view caller, std::uint64_t session_id) {
    if (caller != kSettings) return base::fail(kNeedsSettings);
    // Just the answer is taken under the lock: finish_session locks mutex_ itself, and std::mutex
    // is not recursive.
    bool live = false;
    {
        std::lock_guard lock(mutex_);
        live = matches_locked(session_id);
    }
    // An id of an earlier session is no error and leaves the live one alone.
    if (live) finish_session();
    return {};
}

void Tutorial::finish_session() {
    // Both steps read the record, so it is reset after them.
    set_trial(true);
    restore_user_skin();
    {
        std::lock_guard lock(mutex_);
        record_.reset();
    }
    env_->emit_all(kTrialChanged);
}

std::optional<GuideState> Tutorial::guide_state() {
    std::lock_guard lock(mutex_);
    if (!record_) return std::nullopt;
    // A session with no try-out still answers here, with an empty trial; trial_state gives nothing
    // in both cases.
    return GuideState{record_->session_id, record_->trial};
}

std::optional<TrialRequest> Tutorial::trial_state() {
    std::lock_guard lock(mutex_);
    if (!record_) return std::nullopt;
    return record_->trial;
}

base::Status Tutorial::trial_ready(std::string_view caller, std::uint64_t session_id, std::uint64_t request_id) {
    if (caller != "canvas") return base::fail(kInvalidCanvas);
    {
        std::lock_guard lock(mutex_);
        if (!record_ || !record_->trial) return {};
        // A confirmation for a try-out that was replaced has no effect.
        if (record_->trial->session_id != session_id || record_->trial->request_id != request_id) return {};
    }
    // Each question reads the record again: a try-out that ended meanwhile makes these do nothing.
    if (trial_uses_canvas_tool()) {
        env_->prepare_canvas_input(trial_tool_is("mouse"));
        env_->set_canvas_visibility(true);
        if (trial_tool_is("screenzoom")) env_->start_screen_zoom();
    }
    return {};
}

base::Result<bool> Tutorial::stop_tool(std::string_view caller) {
    if (caller != kSettings && caller != "whiteboard" && caller != "canvas") return base::fail(kInvalidWindow);
    bool running = false;
    {
        std::lock_guard lock(mutex_);
        // Read before set_trial, which clears what this looks at.
        running = record_ && record_->trial;
    }
    set_trial(true);
    return running;
}

base::Status Tutorial::preview_skin(std::string_view caller, std::uint64_t session_id, std::uint64_t index) {
    if (caller != kSettings) return base::fail(kNeedsSettings);
    // Held to the end: the three cursor operations only queue messages.
    std::lock_guard lock(mutex_);
    if (!matches_locked(session_id) || record_->page != 0) return base::fail(kExpired);
    if (index > 5) return base::fail(kSkinOutside);
    auto folder = env_->skins_folder();
    if (!folder) return base::fail(folder.error());
    // Set before the first cursor message, so a failure half way through still leaves
    // restore_user_skin something to undo.
    record_->skin_preview_active = true;
    const TutorialSkin& pick = kTutorialSkins[index];
    const std::filesystem::path skins(*folder);
    // For index 0, "_left" gives dashubiao_left.webp in the skins folder, and the empty suffix
    // gives dashubiao.webp.
    const auto file = [&](const char* suffix) {
        return (skins / (std::string(pick.id) + suffix + ".webp")).string();
    };
    command::SkinData skin;
    skin.encrypted = true;
    skin.normal = file("");
    skin.left = file("_left");
    skin.right = file("_right");
    skin.offset_x = pick.hotspot_x;
    skin.offset_y = pick.hotspot_y;
    skin.size = 2000;
    if (auto shown = env_->show_skin(skin); !shown) return shown;
    if (auto hidden = env_->set_system_cursor_visible(false); !hidden) return hidden;
    return env_->set_always_visible_for_tutorial(true);
}

base::Status Tutorial::clear_skin_preview(std::string_view caller, std::uint64_t session_id) {
    if (caller != kSettings) return base::fail(kNeedsSettings);
    {
        std::lock_guard lock(mutex_);
        if (!matches_locked(session_id)) return base::fail(kExpired);
    }
    restore_user_skin();
    return {};
}

void Tutorial::restore_user_skin() {
    {
        std::lock_guard lock(mutex_);
        if (!record_ || !record_->skin_preview_active) return;
        // Cleared before the messages go out, so a second call finds no preview and sends nothing.
        // When the user's cursor cannot be read, the forced visibility is still switched off
        // below.
        record_->skin_preview_active = false;
    }
    // Every failure here is ignored: the user's settings decide what shows next.
    if (auto user = env_->user_cursor()) {
        (void)env_->show_skin(user->skin);
        (void)env_->set_system_cursor_visible(user->system_cursor_visible);
    }
    (void)env_->set_always_visible_for_tutorial(false);
}

}  // namespace tamberlo_desktop_lib::onboarding
