#pragma once
// The rules of finding the presenting application and its show window, apart from the COM and
// Win32 calls that gather their facts (finding_win.cpp).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tamberlo_desktop_lib::powerpoint {

enum class PresentationApp { PowerPoint, Wps };

// "PowerPoint" or "Wps", as log lines show it.
std::string_view app_log_name(PresentationApp app);

// ProgIDs in the order they are tried.
std::span<const std::string_view> app_progids(PresentationApp app);

inline constexpr int kMaxRotMonikers = 128;
inline constexpr int32_t kViewStateDone = 5;  // the show reached its end screen
inline constexpr int32_t kViewStateRunning = 1;
inline constexpr int32_t kRangeTypeNamedShow = 3;

std::string lower_ascii(std::string_view text);

bool name_matches_app(PresentationApp app, std::string_view name);
std::optional<PresentationApp> classify_app(std::string_view name, std::string_view path,
                                            std::optional<std::string_view> progid);

// A Running Object Table display name that marks a presentation document.
bool has_presentation_suffix(std::string_view display_name);

enum class ShowCount { None, One, Multiple };
ShowCount show_count(int32_t count);  // negative counts as several

// Automation hands window handles out as 32-bit integers; Windows sign-extends them to 64 bits.
int64_t window_handle_value(int32_t value);

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Every edge within 2 pixels of the monitor's; without a monitor the window stands for it.
bool covers_monitor(std::optional<Rect> window, std::optional<Rect> monitor);

// The image path of a window's process under PowerPoint or WPS rules.
bool image_matches(std::string_view image_path, bool wps);

// Step of the window search that looks at the class, title and cover of a visible window whose
// process already passed. title is the presentation name to look for (WPS rules), empty for none.
bool accept_show_window(std::string_view class_name, std::string_view window_title, bool covers,
                        std::string_view title, bool wps);

// Several shows: the one whose window belongs to the foreground process, else "MULTIPLE_SHOWS".
base::Result<size_t> choose_show(std::span<const uint32_t> show_processes, uint32_t foreground_process);

}  // namespace tamberlo_desktop_lib::powerpoint
