/*
 * Stands in for the real window and desktop with plain public fields: a test sets a field, the
 * controller reads it through the interface, and requests that change the window are recorded in
 * order. A failure flag makes its call return an error, and the request is noted in calls first,
 * so a test can see that it was tried. Reads leave no trace in calls. Nothing here raises window
 * events or checks threads; a test sends events through the fixture's handler.
 */
#pragma once
// A toolbar window and desktop that do what they are told and write down every request.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/window/toolbar/toolbar_window.h"

namespace tamberlo_desktop_lib::window::toolbar::fakes {

// The rectangle is in physical pixels and is shared by the raw and the shell calls, so whichever
// route the controller takes, later reads see the result. Showing and hiding are only recorded:
// visible changes when a test sets it.
struct FakeWindow final : ToolbarWindow {
    Rect rect{1000, 500, 70, 70};
    double scale = 1.0;
    bool scale_fails = false;
    bool position_fails = false;
    bool size_fails = false;
    std::optional<Rect> monitor_rect = Rect{0, 0, 1920, 1080};
    bool visible = true;
    bool handle = true;
    bool raw_fails = false;
    // A nonzero code makes a failed raw call a real failure. Set to 0, the controller takes the
    // call as done, although the rectangle here has not changed.
    std::uint32_t raw_error = 5;
    bool shell_size_fails = false;
    bool eval_fails = false;
    bool close_fails = false;
    bool protection_fails = false;
    std::uintptr_t id = 0x1234;
    // The entries are compared as whole strings or by prefix, so their wording and order are part
    // of what the tests check.
    std::vector<std::string> calls;
    // Kept apart from calls and holding only scripts that were accepted: while eval_fails is set,
    // a script leaves no entry.
    std::vector<std::string> scripts;

    base::Result<Point> outer_position() override {
        if (position_fails) return base::fail("no position");
        return Point{rect.x, rect.y};
    }
    base::Result<Size> outer_size() override {
        if (size_fails) return base::fail("no size");
        return Size{rect.width, rect.height};
    }
    base::Result<double> scale_factor() override {
        if (scale_fails) return base::fail("no scale");
        return scale;
    }
    base::Result<std::optional<Rect>> monitor() override { return monitor_rect; }
    base::Result<bool> is_visible() override { return visible; }
    base::Status show() override {
        calls.push_back("show");
        return {};
    }
    base::Status hide() override {
        calls.push_back("hide");
        return {};
    }
    base::Status close() override {
        calls.push_back("close");
        if (close_fails) return base::fail("the loop refused");
        return {};
    }
    base::Status set_content_protected(bool on) override {
        calls.push_back(std::string("protect ") + (on ? "on" : "off"));
        if (protection_fails) return base::fail("SetWindowDisplayAffinity failed");
        return {};
    }
    base::Status eval(const std::string& script) override {
        if (eval_fails) return base::fail("the page is gone");
        scripts.push_back(script);
        return {};
    }
    base::Status set_physical_size(Size size) override {
        calls.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
        // The request is already recorded, but the rectangle keeps its old size, as with a window
        // that refused.
        if (shell_size_fails) return base::fail("size refused");
        rect.width = size.width;
        rect.height = size.height;
        return {};
    }
    base::Status set_physical_position(Point p) override {
        calls.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
        rect.x = p.x;
        rect.y = p.y;
        return {};
    }
    base::Status set_logical_size(double w, double h) override {
        calls.push_back("logical size " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
        // Logical units become physical ones by the scale, cut to whole pixels: 360 at scale 1.5
        // is stored as 540. The recorded text keeps the unscaled numbers.
        rect.width = int(w * scale);
        rect.height = int(h * scale);
        return {};
    }
    bool ignore_fails = false;
    base::Status set_ignore_cursor_events(bool ignore) override {
        calls.push_back(std::string("ignore cursor ") + (ignore ? "on" : "off"));
        if (ignore_fails) return base::fail("the loop refused");
        return {};
    }
    bool has_native_handle() override { return handle; }
    RawOutcome set_window_pos(const Rect& r) override {
        calls.push_back("raw " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                        "x" + std::to_string(r.height));
        if (raw_fails) return {false, raw_error};
        rect = r;
        return {true, 0};
    }
    void native_show() override { calls.push_back("native show"); }
    void native_hide() override { calls.push_back("native hide"); }
    void raise_topmost() override { calls.push_back("topmost"); }
    void add_layered_style() override { calls.push_back("layered"); }
    // Without a handle the id is 0, the value for no window.
    std::uintptr_t native_id() override { return handle ? id : 0; }
    // The client area is the outer rectangle (no frame); a point outside gives none.
    std::optional<Fraction> client_override;
    bool client_fails = false;
    std::optional<Fraction> cursor_in_client(Point screen) override {
        // The failure is tested first, so it also wins over an override that a test has set.
        if (client_fails) return std::nullopt;
        if (client_override) return client_override;
        const std::int32_t cx = screen.x - rect.x;
        const std::int32_t cy = screen.y - rect.y;
        // The right and bottom edges are outside: for a 70 wide window at 1000, x = 1069 is the
        // last point within and 1070 gives none. The size check also keeps the division below from
        // dividing by zero.
        if (rect.width <= 0 || rect.height <= 0 || cx < 0 || cy < 0 || cx >= rect.width || cy >= rect.height)
            return std::nullopt;
        // The result is the share of the width and height: x = 1035 is 35 / 70 = 0.5.
        return Fraction{double(cx) / rect.width, double(cy) / rect.height};
    }
    bool move_fails = false;
    std::uint32_t move_error = 5;
    // Moves without touching the size. Its entry begins with "raw move", so counting the prefix
    // "raw" includes it.
    RawOutcome move_window(Point p) override {
        calls.push_back("raw move " + std::to_string(p.x) + "," + std::to_string(p.y));
        if (move_fails) return {false, move_error};
        rect.x = p.x;
        rect.y = p.y;
        return {true, 0};
    }
};

// The poll and the keeper read these fields at each tick, so a test changes them between ticks to
// play a press, a release or a change of foreground window.
struct FakeDesktop final : Desktop {
    // Read flag, error code and point: {false, 5, {0, 0}} is a cursor that could not be read, and
    // its point means nothing.
    CursorRead cursor{true, 0, {0, 0}};
    std::uintptr_t foreground = 0;
    bool escape = false;
    bool left = false;
    std::map<std::string, std::uintptr_t> windows;
    bool modifier = false;
    // Windows of this process by their ids.
    std::vector<std::uintptr_t> own_windows;

    CursorRead cursor_position() override { return cursor; }
    std::uintptr_t foreground_window() override { return foreground; }
    bool escape_down() override { return escape; }
    bool left_button_down() override { return left; }
    std::uintptr_t visible_window(const std::string& label) override {
        auto it = windows.find(label);
        // An unknown label gives 0, the same value as no foreground window, so callers have to
        // rule out 0 before comparing the two.
        return it == windows.end() ? 0 : it->second;
    }
    bool modifier_down() override { return modifier; }
    bool is_own_process_window(std::uintptr_t window) override {
        for (auto w : own_windows)
            if (w == window && w != 0) return true;
        return false;
    }
};

}  // namespace tamberlo_desktop_lib::window::toolbar::fakes
