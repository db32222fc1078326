/*
 * Decides from plain strings, numbers and rectangles which presentation program an object belongs
 * to and which window carries its show. Text is lowered, and paths also get backslashes, before it
 * is compared, so the literals it is compared with must be lower case. The functions keep no state
 * and call no system functions: callers gather names, paths, class names and window edges first
 * and pass them in. A program is classified first, its windows are then judged by image, class,
 * title and cover, and choose_show settles which of several shows counts.
 */
#include "desktop/powerpoint/finding.h"

#include <algorithm>
#include <cstdlib>

namespace tamberlo_desktop_lib::powerpoint {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool ends_with(std::string_view text, std::string_view tail) {
    // The size test must come first: for a text shorter than the tail the subtraction would wrap
    // around and substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string normal_path(std::string_view path) {
    std::string out = lower_ascii(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

constexpr std::string_view kPowerPointProgids[] = {"PowerPoint.Application"};
constexpr std::string_view kWpsProgids[] = {"KWPP.Application", "Wpp.Application"};
constexpr std::string_view kSuffixes[] = {".ppt", ".pptx", ".pptm", ".pps", ".ppsx", ".ppsm", ".dps", ".dpt"};

}  // namespace

std::string_view app_log_name(PresentationApp app) { return app == PresentationApp::Wps ? "Wps" : "PowerPoint"; }

std::span<const std::string_view> app_progids(PresentationApp app) {
    if (app == PresentationApp::Wps) return kWpsProgids;
    return kPowerPointProgids;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII letters change, without regard to the locale, so the bytes of multi-byte
        // UTF-8 characters pass through untouched.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool name_matches_app(PresentationApp app, std::string_view name) {
    const std::string lower = lower_ascii(name);
    const bool wps_like = contains(lower, "wps") || contains(lower, "kingsoft");
    // "wpp" has to be the whole name, so "wpp2" belongs to neither program.
    if (app == PresentationApp::Wps) return wps_like || lower == "wpp";
    return contains(lower, "powerpoint") && !wps_like;
}

std::optional<PresentationApp> classify_app(std::string_view name, std::string_view path,
                                            std::optional<std::string_view> progid) {
    // A WPS ProgID settles the kind at once. PowerPoint's settles nothing, and the path and then
    // the name decide.
    if (progid) {
        const std::string id = lower_ascii(*progid);
        if (id == "wpp.application" || id == "kwpp.application") return PresentationApp::Wps;
    }
    const std::string normal = normal_path(path);
    // The path goes before the name, so "PowerPoint" under "D:\WPS Office\office6" is Wps.
    if (contains(normal, "wps office") || contains(normal, "kingsoft")) return PresentationApp::Wps;
    if (name_matches_app(PresentationApp::Wps, name)) return PresentationApp::Wps;
    if (name_matches_app(PresentationApp::PowerPoint, name)) return PresentationApp::PowerPoint;
    return std::nullopt;
}

bool has_presentation_suffix(std::string_view display_name) {
    const std::string lower = lower_ascii(display_name);
    return std::any_of(std::begin(kSuffixes), std::end(kSuffixes),
                       [&](std::string_view suffix) { return ends_with(lower, suffix); });
}

ShowCount show_count(int32_t count) {
    if (count == 0) return ShowCount::None;
    if (count == 1) return ShowCount::One;
    return ShowCount::Multiple;
}

int64_t window_handle_value(int32_t value) { return static_cast<int64_t>(value); }

bool covers_monitor(std::optional<Rect> window, std::optional<Rect> monitor) {
    if (!window) return false;
    const Rect& w = *window;
    const Rect& m = monitor ? *monitor : *window;
    // The edges are widened to 64 bits because the difference of two distant 32-bit values could
    // overflow.
    const auto near = [](int32_t a, int32_t b) { return std::abs(static_cast<int64_t>(a) - b) <= 2; };
    return near(w.left, m.left) && near(w.top, m.top) && near(w.right, m.right) && near(w.bottom, m.bottom);
}

bool image_matches(std::string_view image_path, bool wps) {
    const std::string normal = normal_path(image_path);
    // The leading backslash makes the whole file name count: "mypowerpnt.exe" does not pass for
    // "powerpnt.exe".
    if (wps) return ends_with(normal, "\\wpp.exe") || ends_with(normal, "\\wps.exe");
    return ends_with(normal, "\\powerpnt.exe");
}

bool accept_show_window(std::string_view class_name, std::string_view window_title, bool covers,
                        std::string_view title, bool wps) {
    const std::string cls = lower_ascii(class_name);
    if (cls == "screenclass") return true;
    if (!wps) return false;
    if ((contains(cls, "wpp") || contains(cls, "wps")) && contains(cls, "slide")) return true;
    // An empty title must stop here, since an empty string is found in every text and would let
    // through each full-screen window.
    if (title.empty() || !covers) return false;
    // A maximized editing window can also cover the monitor with the deck's name in its title, so
    // these classes are refused before the title is compared.
    if (contains(cls, "editor") || contains(cls, "mainwindow") || contains(cls, "mdiframe")) return false;
    return contains(lower_ascii(window_title), lower_ascii(title));
}

base::Result<size_t> choose_show(std::span<const uint32_t> show_processes, uint32_t foreground_process) {
    // A single show is taken even when another program is in the foreground.
    if (show_processes.size() == 1) return size_t{0};
    std::optional<size_t> chosen;
    for (size_t i = 0; i < show_processes.size(); ++i) {
        if (show_processes[i] != foreground_process) continue;
        // Two shows in the foreground process cannot be told apart by process, so neither is
        // picked.
        if (chosen) return base::fail("MULTIPLE_SHOWS");
        chosen = i;
    }
    // An empty list ends here too, with the same error.
    if (!chosen) return base::fail("MULTIPLE_SHOWS");
    return *chosen;
}

}  // namespace tamberlo_desktop_lib::powerpoint
