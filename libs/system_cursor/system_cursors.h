#pragma once
// The overlay program's record of what it has done to the Windows system cursors, and the only
// code of the program that changes them: it applies a skin, hides Arrow and Hand behind a blank
// cursor, and restores the user's own scheme. The changes reach every program of the user and
// outlive ours, so the record remembers enough to skip work already done, to undo a change that
// failed half-way and not to hammer a call that keeps failing.
//
// One instance per overlay program, used on the event-loop thread only; no locks.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cursor_protocol/types.h"
#include "system_cursor/cursor_set.h"

namespace system_cursor {

// The Windows calls behind SystemCursors; Win32 in the programs, a fake in the native tests.
class CursorApi {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~CursorApi() = default;
    virtual base::Result<CursorSet> prepare_cursor_set(const cursor_protocol::SkinData& skin,
                                                       uint32_t size) = 0;
    // SetSystemCursor. The system owns the handle afterwards whether the call succeeds or not.
    virtual base::Status set_system_cursor(OwnedCursor cursor, uint32_t id) = 0;
    // 32 x 32, hot spot (0, 0), AND plane all ones, XOR plane all zeros: shows nothing.
    virtual base::Result<OwnedCursor> create_blank_cursor() = 0;
    // SystemParametersInfoW(SPI_SETCURSORS): the user's scheme back on every system cursor.
    virtual base::Status reload_cursor_scheme() = 0;
    virtual Clock::time_point now() = 0;
};

#ifdef _WIN32
std::unique_ptr<CursorApi> win32_cursor_api();
#endif

enum class AppliedCursors { Scheme, Hidden, Skinned };

// The size the pipe gives (f64) as a cursor side: non-finite 167, else clamped to 24..500 and
// rounded half away from zero.
uint32_t normalise_cursor_size(double size);

// A size change of the applied skin waits this long for the value to settle.
inline constexpr std::chrono::milliseconds kSizeSettleTime{180};
// A reload or hide that keeps failing is retried after 1 s, then twice as long each time, up to
// this.
inline constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
inline constexpr std::chrono::milliseconds kMaxRetryDelay{60000};

inline constexpr std::string_view kCouldNotReloadScheme =
    "Could not reload the Windows cursor scheme";

class SystemCursors {
public:
    explicit SystemCursors(std::unique_ptr<CursorApi> api);
#ifdef _WIN32
    SystemCursors();  // through the Win32 cursor functions
#endif
    // Reloads the scheme once more while the cursors may still differ from it; destroy the record
    // before the program ends.
    ~SystemCursors();
    SystemCursors(const SystemCursors&) = delete;
    SystemCursors& operator=(const SystemCursors&) = delete;

    // A native-skin request: applies the skin when one is given, `enabled` and its normal path is
    // not empty; otherwise restores. The error text is the reply to the main program.
    base::Status set_skin(const std::optional<cursor_protocol::SkinData>& skin, double size,
                          bool enabled);

    // Every native-mode tick: keeps the cursors in step with the skin and size. A new skin is
    // applied at once; a size change alone waits kSizeSettleTime; a request that failed is not
    // retried until it changes. Failures are logged.
    void sync(const cursor_protocol::SkinData& skin, double size);

    // Applies the skin's cursor set at `size` px; undoes a change that failed half-way.
    base::Status apply(const cursor_protocol::SkinData& skin, uint32_t size);

    // The user's scheme back. Called on every tick that wants it: while the reload keeps failing
    // it is retried with a growing delay.
    void restore();

    // Overlay mode: true when the requested visibility is in force afterwards.
    bool set_windows_cursor_visible(bool visible);

    // Arrow and Hand behind the blank cursor.
    void hide();

    AppliedCursors applied() const {
        return applied_;
    }
    // The applied skin while Skinned, else null.
    const cursor_protocol::SkinData* applied_skin() const;
    uint32_t applied_size() const {
        return applied_size_;
    }
    // True while the system cursors may differ from the user's scheme.
    bool scheme_dirty() const {
        return scheme_dirty_;
    }

private:
    struct Retry {
        unsigned failures = 0;
        CursorApi::Clock::time_point next{};
        std::string last_error;
    };

    // SPI_SETCURSORS when the scheme may be dirty. `when_due` skips the call while the retry delay
    // of an earlier failure runs.
    void reload_cursor_scheme(bool when_due);
    base::Status hand_over(CursorSet set);
    void clear_requests();
    void note_failure(Retry& retry, std::string_view what, const std::string& error);
    void note_success(Retry& retry, std::string_view what);

    std::unique_ptr<CursorApi> api_;
    AppliedCursors applied_ = AppliedCursors::Scheme;
    std::optional<cursor_protocol::SkinData> applied_skin_;
    uint32_t applied_size_ = 0;
    std::optional<std::pair<cursor_protocol::SkinData, uint32_t>> failed_request_;
    uint32_t pending_size_ = 0;
    std::optional<CursorApi::Clock::time_point> pending_since_;
    bool scheme_dirty_ = false;
    Retry reload_retry_;
    Retry hide_retry_;
};

// The overlay's answer to a native-skin request, and the skin and size the tick stores in its
// cells when the request succeeded.
inline constexpr std::string_view kReplacementModeInactive =
    "The Windows cursor replacement mode is inactive";

struct NativeSkinOutcome {
    base::Status result;
    // Set on success: the skin applied (the empty skin when the request had none) and the size.
    std::optional<std::pair<cursor_protocol::SkinData, double>> store;
};

// `native_mode` is the native_cursor_mode cell; `current_skin` and `current_size` the skin and
// size cells; `visible` the visible cell.
NativeSkinOutcome serve_native_skin_request(SystemCursors& cursors, bool native_mode,
                                            const cursor_protocol::NativeSkinRequest& request,
                                            const cursor_protocol::SkinData& current_skin,
                                            double current_size, bool visible);

}  // namespace system_cursor
