#pragma once
// Command bodies with logic of their own, callable from outside the table (the tray and menus
// dispatch the same items), and the process-wide values they keep.

#include <string>

#include "base/result.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::command {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::command";

// Runs a floating-ball menu item by its id; unknown ids do nothing.
void dispatch_menu_item(shell::App& app, const std::string& id);

// Whether the toolbar's expanded bar shows its tool-settings row (the click-through test reads it).
bool toolbar_settings_visible();

// The safe ranges that values reaching drawing and window sizes are clamped to or checked against.
inline constexpr float kSpotlightSizeMin = 16.0f;
inline constexpr float kSpotlightSizeMax = 4096.0f;
inline constexpr float kSpotlightOpacityMin = 0.0f;
inline constexpr float kSpotlightOpacityMax = 100.0f;
inline constexpr double kSkinSizeMin = 8.0;
inline constexpr double kSkinSizeMax = 1024.0;
// What the skin page's size slider sends (24 + p × 476 / 100); other sizes are refused.
inline constexpr double kSkinSizeLowest = 24.0;
inline constexpr double kSkinSizeHighest = 500.0;
inline constexpr double kSkinOpacityMin = 0.0;
inline constexpr double kSkinOpacityMax = 1.0;

}  // namespace tamberlo_desktop_lib::command
