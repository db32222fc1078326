#pragma once
// The countdown timer's two windows: the large countdown window and the small floating one that
// stands in for it while it is hidden ("floating mode"). The timer itself lives in the pages; this
// module creates, shows, hides and closes the windows and remembers where they were, in
// config.json, in logical pixels.

#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace shell {
class App;
}
namespace shell::webview {
class WebviewWindow;
struct WindowEvent;
struct WindowOptions;
}  // namespace shell::webview

namespace tamberlo_desktop_lib::window::countdown {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::countdown";
inline constexpr char kLabel[] = "countdown";
inline constexpr char kFloatingLabel[] = "countdown_floating";
inline constexpr char kGeometryKey[] = "countdown_window_2";
inline constexpr char kFloatingKey[] = "countdown_floating_window";
inline constexpr double kMinWidth = 320;
inline constexpr double kMinHeight = 500;
inline constexpr double kFloatingWidth = 140;
inline constexpr double kFloatingHeight = 92;
inline constexpr double kFloatingMargin = 40;

// Logical pixels: inner size, outer top-left corner.
struct Geometry {
    double width = 0;
    double height = 0;
    double x = 0;
    double y = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

struct Place {
    double x = 0;
    double y = 0;
    friend bool operator==(const Place&, const Place&) = default;
};

// A monitor in physical pixels, with its work area and scale.
struct Area {
    double x = 0, y = 0, width = 0, height = 0;
    double work_x = 0, work_y = 0, work_width = 0, work_height = 0;
    double scale = 1.0;
};

// The stored records; anything but an object with finite numbers in every field is none.
std::optional<Geometry> parse_geometry(const nlohmann::json& record);
std::optional<Place> parse_place(const nlohmann::json& record);
// The records as written, from physical values and the window's scale; none for a scale that is
// not a positive finite number.
std::optional<nlohmann::json> geometry_record(int inner_width, int inner_height, int left, int top, double scale);
std::optional<nlohmann::json> place_record(int left, int top, double scale);

// The stored size raised to the minimum, at the stored place.
Geometry opening_geometry(const Geometry& stored);
// Top-right of the primary monitor, 40 px in from its top and right edges, with the scale taken
// as at least 1.
Place default_floating_place(const Area& primary);
// A place on no monitor (unplugged, or a different scale) moves into the primary monitor's work
// area, the window's size kept inside it where it fits. Monitors empty or no primary: unchanged.
Place keep_on_screen(Place place, double width, double height, const std::vector<Area>& monitors,
                     const std::optional<Area>& primary);

// The two windows' settings; position and size are filled in at creation.
shell::webview::WindowOptions countdown_options();
shell::webview::WindowOptions floating_options();

void open_countdown(shell::App& app);
void toggle_countdown(shell::App& app);
void focus_countdown(shell::App& app);
void open_floating(shell::App& app);
void show_floating(shell::App& app);
void close_floating(shell::App& app);
void hide_floating(shell::App& app);
void save_countdown_geometry(shell::App& app, shell::webview::WebviewWindow& window);
void save_floating_geometry(shell::App& app, shell::webview::WebviewWindow& window);
void on_countdown_window_event(shell::App& app, shell::webview::WebviewWindow& window,
                               const shell::webview::WindowEvent& event);
void on_floating_window_event(shell::App& app, shell::webview::WebviewWindow& window,
                              const shell::webview::WindowEvent& event);

}  // namespace tamberlo_desktop_lib::window::countdown
