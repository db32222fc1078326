/*
 * Sets up three overlay tools on one app and hands each back as a set of closures that a driver
 * polls. Opening a tool first records its frame count in a small shared array; "shown" then
 * compares the live count with that record, and "gone" wants both the tool's slot and its native
 * window absent. The closures hold the app and the tool states by reference, so the app must
 * outlive the returned vector, while the array lives as long as a closure that shares it.
 */
#include "overlay_tools_win.h"

#include <windows.h>

#include <fstream>
#include <memory>

#include "desktop/window/cursor/cursor.h"
#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/magnifier/magnifier_win.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "desktop/window/screenzoom/screenzoom_win.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/spotlight/spotlight_tools.h"
#include "desktop/window/spotlight/spotlight_win.h"
#include "shell/app.h"
#include "shell/store.h"

namespace bench {
namespace {

namespace spot = tamberlo_desktop_lib::window::spotlight;
namespace mag = tamberlo_desktop_lib::window::magnifier;
namespace sz = tamberlo_desktop_lib::window::screenzoom;

// False for an empty slot and also for one that still holds the `opening` marker, so a window in
// the making does not count as up. One lock covers the test and the read, so the slot cannot
// change between them.
template <class Slot>
bool holds_window(std::mutex& mutex, const Slot& slot, std::uintptr_t opening) {
    std::lock_guard lock(mutex);
    return slot && *slot != opening;
}

}  // namespace

std::vector<OverlayTool> register_overlay_tools(shell::App& app,
                                                const std::filesystem::path& store_dir) {
    app.manage<tamberlo_desktop_lib::window::cursor::CursorState>(
        std::make_shared<tamberlo_desktop_lib::window::cursor::ActionQueue>(), false);
    // The temporary stream closes at the end of this statement, so the record is complete on disk
    // before the store over the same directory is made.
    std::ofstream(store_dir / sz::kStoreFile) << R"({"scale":2,"smooth":true})";
    sz::WinEnvParts parts;
    parts.stores = std::make_shared<shell::StoreCollection>(store_dir);
    sz::State& zoom = sz::register_state(app, sz::windows_env(app, std::move(parts)));
    spot::register_state(app, nullptr);
    spot::State& spotlight = app.state<spot::State>();
    spotlight.size.set(200);
    spotlight.opacity.set(50);
    app.manage<mag::State>();
    mag::State& magnifier = app.state<mag::State>();

    // Frames counted when the last toggle came: "shown" waits for one more.
    auto marks = std::make_shared<std::uint64_t[]>(3);
    std::vector<OverlayTool> tools;
    tools.push_back({"spotlight",
                     [&app, &spotlight, marks] {
                         // Read before the open call, so a frame drawn during that call already
                         // counts as new: with 40 recorded here, "shown" needs at least 41.
                         marks[0] = spotlight.frames_drawn.load();
                         spot::open_spotlight(app);
                     },
                     [&spotlight, marks] {
                         return holds_window(spotlight.window_mutex, spotlight.window,
                                             spot::kOpening) &&
                                spotlight.frames_drawn.load() > marks[0];
                     },
                     [&app, &spotlight] {
                         // Both checks run under the window mutex; an emptied slot is not enough
                         // while the app still finds a window under the label.
                         std::lock_guard lock(spotlight.window_mutex);
                         return !spotlight.window && !app.window(spot::kLabel);
                     },
                     [&spotlight] { return spotlight.frames_drawn.load(); }});
    tools.push_back({"magnifier",
                     [&app, &magnifier, marks] {
                         marks[1] = magnifier.frames_drawn.load();
                         mag::open_magnifier(app);
                     },
                     [&magnifier, marks] {
                         return holds_window(magnifier.window_mutex, magnifier.window,
                                             mag::kOpening) &&
                                magnifier.frames_drawn.load() > marks[1];
                     },
                     [&app, &magnifier] {
                         std::lock_guard lock(magnifier.window_mutex);
                         return !magnifier.window && !app.window(mag::kLabel);
                     },
                     [&magnifier] { return magnifier.frames_drawn.load(); }});
    tools.push_back({"zoom",
                     [&zoom, marks] {
                         // The lock ends with this lambda, so neither the close nor the start
                         // below runs with session_mutex held here. Whether a session exists
                         // decides which of the two this toggle is.
                         const bool live = [&] {
                             std::lock_guard lock(zoom.session_mutex);
                             return zoom.session.has_value();
                         }();
                         marks[2] = sz::frames_drawn();
                         if (live)
                             sz::close_screen_zoom(zoom, false);
                         else
                             sz::start_from_tutorial(zoom);
                     },
                     [&app, &zoom, marks] {
                         // There is no opening marker to rule out here, so a session counts only
                         // once its window can be found and a new frame was drawn.
                         std::lock_guard lock(zoom.session_mutex);
                         return zoom.session.has_value() && app.window(sz::kLabel) &&
                                sz::frames_drawn() > marks[2];
                     },
                     [&app, &zoom] {
                         std::lock_guard lock(zoom.session_mutex);
                         return !zoom.session && !app.window(sz::kLabel);
                     },
                     [] { return sz::frames_drawn(); }});
    return tools;
}

}  // namespace bench
