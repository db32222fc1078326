/*
 * Changes the Windows system cursors through CursorApi and keeps a record of what is in force.
 * scheme_dirty_ is set before the first cursor is touched and cleared only by a successful scheme
 * reload, so a half-finished change is still known to need undoing. sync() and set_skin() lead to
 * apply(), which builds the whole set before it replaces anything; restore() and hide() go back
 * through the reload. Reloading and hiding each have their own retry record, which spaces out
 * repeated failures on the paths that run every tick.
 */
#include "system_cursor/system_cursors.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"

namespace system_cursor {

using cursor_protocol::SkinData;

namespace {

constexpr std::string_view kTarget = "system_cursor";

// Equal numbers, or both NaN: a skin carrying a NaN must still count as the one applied, or it
// would be rebuilt and re-applied on every tick.
bool same_number(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The hot spot counts are compared first because std::equal, given three iterators, reads as many
// entries from b as a has. The entries are then matched position by position.
bool same_skin(const SkinData& a, const SkinData& b) {
    if (a.encrypted != b.encrypted || a.normal != b.normal || a.left != b.left ||
        a.right != b.right || !same_number(a.offset_x, b.offset_x) ||
        !same_number(a.offset_y, b.offset_y) || !same_number(a.size, b.size) ||
        a.native_pack != b.native_pack || a.native_hotspots.size() != b.native_hotspots.size()) {
        return false;
    }
    return std::equal(a.native_hotspots.begin(), a.native_hotspots.end(), b.native_hotspots.begin(),
                      [](const auto& x, const auto& y) {
                          return x.first == y.first && same_number(x.second.x, y.second.x) &&
                                 same_number(x.second.y, y.second.y);
                      });
}

// Expects failures to be at least 1, as note_failure() counts before it asks. One failure gives 1
// s, two give 2 s, six give 32 s, and the seventh would give 64 s but is held at 60 s. Capping the
// doublings at 16 keeps the shift in range however long the failures go on.
CursorApi::Clock::duration retry_delay(unsigned failures) {
    const unsigned doublings = std::min(failures - 1, 16u);
    return std::min<CursorApi::Clock::duration>(kFirstRetryDelay * (1u << doublings),
                                                kMaxRetryDelay);
}

}  // namespace

uint32_t normalise_cursor_size(double size) {
    // Must come before the clamp: a NaN would pass through it, and converting that to an integer
    // is undefined. Infinity also gives 167, not the upper bound of 500.
    if (!std::isfinite(size)) return 167;
    return static_cast<uint32_t>(std::round(std::clamp(size, 24.0, 500.0)));
}

SystemCursors::SystemCursors(std::unique_ptr<CursorApi> api) : api_(std::move(api)) {}

SystemCursors::~SystemCursors() {
    // Ignores a running retry delay, since no later tick will come to try again.
    reload_cursor_scheme(false);
}

const SkinData* SystemCursors::applied_skin() const {
    return applied_ == AppliedCursors::Skinned && applied_skin_ ? &*applied_skin_ : nullptr;
}

// Forgets the failed request and the settling size, so the next sync() judges its input afresh.
void SystemCursors::clear_requests() {
    failed_request_.reset();
    pending_since_.reset();
}

void SystemCursors::note_failure(Retry& retry, std::string_view what, const std::string& error) {
    ++retry.failures;
    retry.next = api_->now() + retry_delay(retry.failures);
    // Once per change: the first failure, or a failure that reads differently from the last.
    if (retry.failures == 1 || error != retry.last_error)
        base::log::error(kTarget, std::string(what) + error);
    retry.last_error = error;
}

void SystemCursors::note_success(Retry& retry, std::string_view what) {
    if (retry.failures > 0) {
        base::log::info(kTarget,
                        std::string(what) + " after " + std::to_string(retry.failures) +
                            (retry.failures == 1 ? " failed attempt" : " failed attempts"));
    }
    // Also clears the last error text and the delay, so a later failure is logged again and starts
    // from the shortest wait.
    retry = Retry{};
}

// Reports nothing to the caller, who must look at scheme_dirty_ afterwards: still true means the
// reload failed or was put off. It leaves applied_ alone, so callers update that themselves.
void SystemCursors::reload_cursor_scheme(bool when_due) {
    if (!scheme_dirty_) return;
    if (when_due && reload_retry_.failures > 0 && api_->now() < reload_retry_.next) return;
    auto reloaded = api_->reload_cursor_scheme();
    if (reloaded) {
        scheme_dirty_ = false;
        note_success(reload_retry_, "Windows cursor scheme reloaded");
        return;
    }
    note_failure(reload_retry_, "Could not reload the Windows cursor scheme: ", reloaded.error());
}

// Stops at the first failure and leaves the cursors already replaced as they are; the caller has
// to reload the scheme to undo them.
base::Status SystemCursors::hand_over(CursorSet set) {
    // Entries after a failing one are destroyed with `set`.
    for (auto& entry : set) {
        if (auto ok = api_->set_system_cursor(std::move(entry.cursor), entry.id); !ok) return ok;
    }
    return {};
}

base::Status SystemCursors::apply(const SkinData& skin, uint32_t size) {
    const bool skinned = applied_ == AppliedCursors::Skinned && applied_skin_;
    if (skinned && applied_size_ == size && same_skin(*applied_skin_, skin)) return {};

    // Prepared before anything changes, so a skin that cannot be built leaves the present cursors
    // in place.
    auto set = api_->prepare_cursor_set(skin, size);
    if (!set) return base::fail("Could not prepare the system cursor skin: " + set.error());

    // A pack leaves roles that the next set would not cover; the blank cursors must go too.
    const bool reload_first =
        applied_ == AppliedCursors::Hidden || (skinned && !same_skin(*applied_skin_, skin) &&
                                               (applied_skin_->native_pack || skin.native_pack));
    if (reload_first) {
        reload_cursor_scheme(false);
        if (scheme_dirty_) return base::fail(std::string(kCouldNotReloadScheme));
    }

    // Set before the first cursor is handed over, because even a failed hand-over may have
    // replaced some of them.
    scheme_dirty_ = true;
    auto handed = hand_over(std::move(*set));
    if (handed) {
        applied_ = AppliedCursors::Skinned;
        applied_skin_ = skin;
        applied_size_ = size;
        return {};
    }

    // Undo: back to the scheme, then to what was there before.
    reload_cursor_scheme(false);
    // The record has to say Scheme before hide() is called below, which would otherwise see Hidden
    // and return without doing anything.
    const AppliedCursors previous = std::exchange(applied_, AppliedCursors::Scheme);
    std::optional<SkinData> previous_skin = std::exchange(applied_skin_, std::nullopt);
    if (previous == AppliedCursors::Hidden) {
        hide();
    } else if (previous == AppliedCursors::Skinned && previous_skin) {
        // applied_size_ is written only after a successful hand-over, so it still holds the
        // previous skin's size here.
        auto again = api_->prepare_cursor_set(*previous_skin, applied_size_);
        // Starts as a failure, so a previous skin that cannot be prepared takes the same logging
        // path as one that cannot be handed over.
        base::Status back = base::fail(again ? std::string() : again.error());
        if (again) {
            scheme_dirty_ = true;
            back = hand_over(std::move(*again));
        }
        if (back) {
            applied_ = AppliedCursors::Skinned;
            applied_skin_ = std::move(previous_skin);
        } else {
            base::log::error(kTarget,
                             "Could not restore the previous system cursor skin: " + back.error());
            reload_cursor_scheme(false);
        }
    }
    // The request counts as failed even when the previous skin is back in place.
    return base::fail("Could not apply the system cursor skin: " + handed.error());
}

void SystemCursors::restore() {
    clear_requests();
    if (!scheme_dirty_ && applied_ == AppliedCursors::Scheme) return;
    reload_cursor_scheme(true);
    // While the reload is failing or waiting, the record keeps its old state, and a later call
    // tries again.
    if (scheme_dirty_) return;
    applied_ = AppliedCursors::Scheme;
    applied_skin_.reset();
}

bool SystemCursors::set_windows_cursor_visible(bool visible) {
    if (visible) {
        restore();
        return !scheme_dirty_;
    }
    hide();
    // False also when hide() did nothing because its retry delay is still running.
    return applied_ == AppliedCursors::Hidden;
}

void SystemCursors::hide() {
    if (applied_ == AppliedCursors::Hidden) return;
    if (hide_retry_.failures > 0 && api_->now() < hide_retry_.next) return;
    // Hiding replaces only two cursors, so a skin's other roles would stay visible unless the
    // scheme is reloaded first.
    if (applied_ == AppliedCursors::Skinned) {
        clear_requests();
        reload_cursor_scheme(true);
        if (scheme_dirty_) return;
        applied_ = AppliedCursors::Scheme;
        applied_skin_.reset();
    }
    clear_requests();
    scheme_dirty_ = true;
    // Makes a new blank cursor for each id, because set_system_cursor() takes the handle over and
    // one handle cannot serve twice.
    auto blank = [this](uint32_t id) -> base::Status {
        auto cursor = api_->create_blank_cursor();
        if (!cursor) return std::unexpected(cursor.error());
        return api_->set_system_cursor(std::move(*cursor), id);
    };
    base::Status hidden = blank(kArrowId);
    if (hidden) hidden = blank(kHandId);
    if (hidden) {
        applied_ = AppliedCursors::Hidden;
        note_success(hide_retry_, "System cursors hidden");
        return;
    }
    note_failure(hide_retry_, "Could not hide the system cursors: ", hidden.error());
    clear_requests();
    // Undoes a half-done hide.
    reload_cursor_scheme(false);
    // If this reload failed too, scheme_dirty_ stays true, and that alone is enough for restore()
    // to try again.
    if (!scheme_dirty_) applied_ = AppliedCursors::Scheme;
}

base::Status SystemCursors::set_skin(const std::optional<SkinData>& skin, double size,
                                     bool enabled) {
    clear_requests();
    // Goes straight to apply(), without the settling time that sync() gives a size change.
    if (skin && enabled && !skin->normal.empty()) return apply(*skin, normalise_cursor_size(size));
    if (!scheme_dirty_ && applied_ == AppliedCursors::Scheme) return {};
    // A request needs its answer now, so the reload is tried even while a retry delay is running.
    reload_cursor_scheme(false);
    if (scheme_dirty_) return base::fail(std::string(kCouldNotReloadScheme));
    applied_ = AppliedCursors::Scheme;
    applied_skin_.reset();
    return {};
}

void SystemCursors::sync(const SkinData& skin, double size) {
    const uint32_t requested = normalise_cursor_size(size);
    const auto now = api_->now();
    uint32_t target = requested;
    if (applied_ == AppliedCursors::Skinned && applied_skin_ && applied_size_ != requested &&
        same_skin(*applied_skin_, skin)) {
        // A size change alone settles first, so a dragged slider does not rebuild every tick.
        if (!pending_since_ || pending_size_ != requested) {
            pending_size_ = requested;
            pending_since_ = now;
        }
        // Held at zero, so a clock reading earlier than the recorded start counts as no wait at
        // all.
        const auto waited = std::max(now - *pending_since_, CursorApi::Clock::duration::zero());
        if (waited >= kSizeSettleTime) {
            pending_since_.reset();
        } else {
            // With the same skin and the size already applied, apply() below returns at once and
            // nothing is rebuilt.
            target = applied_size_;
        }
    } else {
        pending_since_.reset();
    }
    // Compares the target, not the requested size, since the target is what was stored when the
    // attempt failed.
    if (failed_request_ && failed_request_->second == target &&
        same_skin(failed_request_->first, skin))
        return;
    if (auto applied = apply(skin, target); applied) {
        failed_request_.reset();
    } else {
        base::log::error(kTarget, applied.error());
        failed_request_.emplace(skin, target);
    }
}

NativeSkinOutcome serve_native_skin_request(SystemCursors& cursors, bool native_mode,
                                            const cursor_protocol::NativeSkinRequest& request,
                                            const SkinData& current_skin, double current_size,
                                            bool visible) {
    if (!native_mode) return {base::fail(std::string(kReplacementModeInactive)), std::nullopt};
    std::optional<SkinData> skin;
    double size = current_size;
    if (const auto* by_size =
            std::get_if<cursor_protocol::NativeSkinRequest::Size>(&request.value)) {
        skin = current_skin;
        size = by_size->size;
    } else {
        // May be empty, which makes set_skin() restore the scheme; the size stays the current one.
        skin = std::get<cursor_protocol::NativeSkinRequest::Skin>(request.value).skin;
    }
    // When the cursor is not visible this restores the scheme and still succeeds, so the skin and
    // size are stored for later use.
    auto result = cursors.set_skin(skin, size, visible);
    if (!result) return {std::move(result), std::nullopt};
    // Stores the size as it was given, before rounding and clamping.
    return {{}, std::pair{skin.value_or(SkinData{}), size}};
}

}  // namespace system_cursor
