/*
 * Checks that a page may still be captured and hands one save request to the environment; a second
 * entry point opens the capture folder. Control runs from the live read through the published
 * state and the ready page to the capture hint, and the first mismatch returns an error before
 * save is called. The shared records are locked one after another, never two together, and no lock
 * taken here is held while save runs.
 */
#include "desktop/powerpoint/screenshot/turn_capture.h"

#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/canvas_link.h"
#include "desktop/powerpoint/screenshot/files.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

constexpr char kPageChanged[] = "PAGE_CHANGED";

}  // namespace

base::Status turn_capture(TurnCaptureEnv& env, const std::string& session_id, std::int32_t slide_id,
                          std::uint64_t page_epoch, const std::string& document_id) {
    auto live = env.read();
    if (!live) return base::fail(live.error());
    auto& bridge = env.bridge;
    if (live->session_id != session_id || live->slide_id != slide_id || live->end_screen ||
        !bridge.annotation_active.load() || !live->visible)
        return base::fail(kPageChanged);
    {
        std::lock_guard lock(bridge.state->mutex);
        if (!powerpoint::names_current_page(bridge.state->value, session_id, slide_id, page_epoch))
            return base::fail(kPageChanged);
    }
    const powerpoint::PageBinding page{session_id, slide_id, page_epoch};
    {
        std::lock_guard lock(bridge.page_ready->mutex);
        if (bridge.page_ready->value != page) return base::fail(kPageChanged);
    }
    if (!env.show_window_visible()) return base::fail(kPageChanged);
    std::optional<std::string> ink_revision;
    {
        std::lock_guard lock(bridge.capture_hint.mutex);
        const auto& hint = bridge.capture_hint.value;
        // The empty test comes first, so the fields behind it are read only when a hint exists.
        if (!hint || hint->session_id != session_id || hint->slide_id != slide_id ||
            hint->page_epoch != page_epoch || hint->document_id != document_id)
            return base::fail("NO_CAPTURE_INK");
        // Copied while the lock is held, because hint is a reference into the shared record.
        ink_revision = hint->ink_revision;
    }
    CaptureRequest request;
    request.rect = live->rect;
    request.presentation_name = live->presentation_name;
    request.slide_id = live->slide_id;
    request.document_id = document_id;
    request.ink_revision = std::move(ink_revision);
    request.expected_slide_id = slide_id;
    return env.save(request);
}

base::Status open_screenshot_folder(
    const shell::Paths& paths, CaptureFiles& files,
    const std::function<base::Status(const std::filesystem::path&)>& open) {
    auto root = screenshot_dir(paths);
    if (!root) return base::fail(root.error());
    // The folder is made before the opener runs, so a failure here returns the file error text and
    // opens nothing.
    if (auto made = create_dirs(files, *root); !made) return base::fail(made.error().text);
    // The opener's own error is replaced by one fixed code.
    if (!open(*root)) return base::fail(kOpenFolderFailed);
    return {};
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
