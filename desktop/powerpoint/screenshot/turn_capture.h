#pragma once
// The capture of the page being left or about to change, on the monitor thread: it captures only
// when the live show, the published state, the page the canvas reported ready and the canvas's
// capture hint all name the same page of the same document. Also the command that opens the
// capture folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/result.h"
#include "desktop/powerpoint/screenshot/capture.h"

namespace tamberlo_desktop_lib::powerpoint {
struct Bridge;
}

namespace tamberlo_desktop_lib::powerpoint_screenshot {

// One live read of the bound show.
struct TurnRead {
    std::string session_id;  // the bound session's
    std::int32_t slide_id = 0;
    bool end_screen = false;
    bool visible = false;
    std::string presentation_name;
    ContentRect rect;
};

struct TurnCaptureEnv {
    powerpoint::Bridge& bridge;
    std::function<base::Result<TurnRead>()> read;
    std::function<bool()> show_window_visible;
    // save_slide_capture with the request and the re-read of the page check.
    std::function<base::Status(const CaptureRequest&)> save;
};

base::Status turn_capture(TurnCaptureEnv& env, const std::string& session_id, std::int32_t slide_id,
                          std::uint64_t page_epoch, const std::string& document_id);

inline constexpr char kOpenFolderFailed[] = "OPEN_CAPTURE_FOLDER_FAILED";

// powerpoint_open_screenshot_folder: the capture root, made when missing, opened by the shell.
// The path is always ours; nothing of it comes from the page.
base::Status open_screenshot_folder(
    const shell::Paths& paths, CaptureFiles& files,
    const std::function<base::Status(const std::filesystem::path&)>& open);

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
