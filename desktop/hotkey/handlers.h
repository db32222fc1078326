#pragma once
// What a released hotkey does. Called by the global-shortcut facility on the main thread; each
// handler ignores the press and acts once on the release, and none of them blocks the main thread.

#include <chrono>
#include <cstdint>
#include <string>

#include "shell/app.h"
#include "shell/global_shortcut.h"

namespace tamberlo_desktop_lib::hotkey {

// Tool, page and other hotkeys: hands the name to the toolbar page (and for a few, expands the
// toolbar first, or toggles its visibility).
void handle_tool_hotkey(shell::App& app, const std::string& name, const shell::ShortcutEvent& event);
// Opens a screen-zoom session on a worker, unless the tutorial takes the key or one exists.
void handle_screen_zoom_hotkey(shell::App& app, const shell::ShortcutEvent& event);
// Canvas hotkeys: act only while the canvas takes input.
void handle_canvas_hotkey(shell::App& app, const std::string& name, const shell::ShortcutEvent& event);
// Queues the skin-visibility toggle for the cursor overlay program.
void handle_skin_toggle_hotkey(shell::App& app, const shell::ShortcutEvent& event);

// "<pid>-<milliseconds since the Unix epoch, 0 before it>-<sequence>".
std::string pencil_trace_id(unsigned long pid, std::chrono::system_clock::time_point now, std::uint64_t sequence);
// A new id for this process: the next number of a counter that starts at 1.
std::string next_pencil_trace_id();

}  // namespace tamberlo_desktop_lib::hotkey
