/*
 * Lets capture code run without real windows by keeping each window's visibility and affinity in a
 * plain list that the desk's calls change. Changes are logged as text in call order, and a grab
 * reads the same list, so its log line names what a picture taken at that moment would show. Tests
 * fill the list before the capture runs, because looking up an unknown handle or label throws. A
 * separate temporary folder gives file work a place that disappears with its object.
 */
#pragma once
// Fakes for the capture tests: a desk that records every window change and a system over a
// temporary folder whose worker is run by hand.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "desktop/powerpoint/screenshot/capture.h"
#include "desktop/powerpoint/screenshot/files.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot::test_support {

class TempDir {
public:
    // The process id and a random number keep test runs at the same time out of each other's
    // folders.
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("tamberlo-capture-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct FakeWindow {
    std::string label;
    // The lookup key; it must be unique in the list, as find returns the first match.
    std::uintptr_t handle = 0;
    bool visible = false;
    std::uint32_t affinity = 0;
    bool affinity_fails = false;  // SetWindowDisplayAffinity refused, as under Wine
};

class FakeDesk final : public CaptureDesk {
public:
    std::vector<FakeWindow> windows_;
    std::vector<std::string> log;  // window changes and grabs, in order
    ContentRect monitor{0, 0, 1920, 1080};
    // When set, the grab fails with this text, but only after it has been logged and during_grab
    // has run.
    std::optional<std::string> grab_error;
    // The value of every byte in the picture, alpha included; change it to make a later frame
    // differ.
    unsigned char fill = 0x40;
    int hide_count = 0;
    // Runs during the grab, for a slide change meanwhile.
    std::function<void()> during_grab;

    // Each call moves the clock on by 1 ms, so measured durations depend only on the number of
    // calls: the first gives 1 ms, the second 2 ms.
    Instant now() override { return Instant{} + std::chrono::milliseconds(++ticks_); }
    base::Result<std::vector<CaptureWindow>> windows() override {
        std::vector<CaptureWindow> out;
        for (const auto& w : windows_) out.push_back({w.label, w.handle});
        return out;
    }
    bool is_visible(std::uintptr_t handle) override { return find(handle).visible; }
    // Sets the same flag as show but logs another word, so a test can tell "topmost canvas" from
    // "show canvas".
    base::Status show_topmost(std::uintptr_t handle) override {
        find(handle).visible = true;
        log.push_back("topmost " + find(handle).label);
        return {};
    }
    base::Status hide(std::uintptr_t handle) override {
        find(handle).visible = false;
        log.push_back("hide " + find(handle).label);
        return {};
    }
    base::Status show(std::uintptr_t handle) override {
        find(handle).visible = true;
        log.push_back("show " + find(handle).label);
        return {};
    }
    base::Result<std::uint32_t> affinity(std::uintptr_t handle) override {
        return find(handle).affinity;
    }
    base::Status set_affinity(std::uintptr_t handle, std::uint32_t value) override {
        auto& w = find(handle);
        // A refusal leaves both the affinity and the log as they were, so the window still counts
        // as seen by the grab.
        if (w.affinity_fails) return base::fail("The parameter is incorrect. (0x80070057)");
        w.affinity = value;
        log.push_back("affinity " + w.label + " " + std::to_string(value));
        return {};
    }
    base::Status flush_composition() override { return {}; }
    std::optional<ContentRect> monitor_of(const ContentRect&) override { return monitor; }
    base::Result<std::vector<unsigned char>> grab(const ContentRect& rect) override {
        // What the picture would show: the windows visible and not excluded now.
        std::string seen;
        for (const auto& w : windows_)
            if (w.visible && w.affinity != kAffinityExcludeFromCapture) seen += " " + w.label;
        // For the usual windows left unchanged this logs "grab toolbar settings
        // powerpoint_controls powerpoint_end_show_button".
        log.push_back("grab" + seen);
        if (during_grab) during_grab();
        if (grab_error) return base::fail(*grab_error);
        // Four bytes per pixel: a 400 by 300 rectangle gives 480000 bytes. The width is widened
        // first so that the product is computed in size_t.
        return std::vector<unsigned char>(
            static_cast<std::size_t>(rect.right - rect.left) * (rect.bottom - rect.top) * 4, fill);
    }
    // Calls must pair up, so a count of 0 after a capture shows that each begin had its end, on
    // failure paths too.
    void begin_hide() override { ++hide_count; }
    void end_hide() override { --hide_count; }

    FakeWindow& find(std::uintptr_t handle) {
        for (auto& w : windows_)
            if (w.handle == handle) return w;
        throw std::logic_error("no such window");
    }
    FakeWindow& by_label(const std::string& label) {
        for (auto& w : windows_)
            if (w.label == label) return w;
        throw std::logic_error("no such window");
    }

private:
    int ticks_ = 0;
};

// The program's usual set: a hidden canvas, a visible toolbar and settings, two controls windows.
inline std::vector<FakeWindow> usual_windows() {
    // The third value is visibility; affinity starts at 0 and setting it succeeds unless a test
    // changes the entry.
    return {{"toolbar", 1, true},
            {"canvas", 2, false},
            {"settings", 3, true},
            {"powerpoint_controls", 4, true},
            {"powerpoint_end_show_button", 5, true},
            {"magnifier", 6, false}};
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot::test_support
