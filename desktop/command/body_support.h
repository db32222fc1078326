#pragma once
// What the command bodies and their table rows share: the port lookup, the checks of numbers and
// texts from pages, and the short names the rows are written with. Only the commands_*.cpp files
// include it; each adds its rows to the table through its add_*_rows function.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "desktop/command/bodies.h"
#include "desktop/command/table.h"

namespace tamberlo_desktop_lib::command {

using std::optional;
using std::string;
using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;

// Each group's rows, in the order the table is built.
void add_shell_rows(std::vector<Row>& t);
void add_tools_rows(std::vector<Row>& t);
void add_toolbar_rows(std::vector<Row>& t);
void add_presentation_rows(std::vector<Row>& t);
void add_skin_rows(std::vector<Row>& t);

// The port a body needs, or the text that says it is missing.
#define NEED(port_var, app, getter, missing)             \
    auto port_var = ports(app).getter();                 \
    if (!port_var) return base::fail(missing)

namespace body {

template <class F>
auto on_main(App& app, F&& fn) {
    if (app.on_main_thread()) return fn();
    return app.run_on_main(std::forward<F>(fn)).get();
}

inline base::Status ok() { return {}; }

// Routes from pages are short; a megabyte of one is refused before it is looked up, stored or
// logged.
inline constexpr std::size_t kMaxSettingsPathBytes = 256;

inline base::Status bounded(std::string_view command, std::string_view key, std::string_view text, std::size_t max,
                            std::string_view what) {
    if (text.size() <= max) return {};
    return base::fail(invalid_args(key, command,
                                   json::invalid_length(text.size(), std::string(what) + " of at most " +
                                                                         std::to_string(max) + " bytes")));
}

// A number the pages send from a slider: finite and inside the slider's range, else refused.
inline base::Result<double> in_range(std::string_view command, std::string_view key, double value, double lo,
                                     double hi, std::string_view what) {
    if (std::isfinite(value) && value >= lo && value <= hi) return value;
    const std::string found = std::isnan(value) ? "NaN" : std::isinf(value) ? (value > 0 ? "inf" : "-inf")
                                                                            : json::format_f64(value);
    return base::fail(invalid_args(key, command, json::invalid_value("floating point `" + found + "`", what)));
}

// A number that reaches a drawing or window size: finite, then clamped.
template <class T>
base::Result<T> finite_clamped(std::string_view command, std::string_view key, T value, T lo, T hi) {
    if (!std::isfinite(value)) {
        const std::string text = std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
        return base::fail(invalid_args(key, command,
                                       json::invalid_value("floating point `" + text + "`",
                                                           std::is_same_v<T, float> ? "a finite f32" : "a finite f64")));
    }
    return std::clamp(value, lo, hi);
}

// The rows' short names.
inline constexpr Mode S = Mode::Sync;
inline constexpr Mode A = Mode::Async;
inline constexpr Exec W = Exec::Worker;
inline constexpr Exec B = Exec::Blocking;
inline constexpr Exec O = Exec::Ordered;
inline constexpr Exec OB = Exec::OrderedBlocking;
inline constexpr auto app_ = app_param;
inline constexpr auto win = window_param;
inline constexpr auto plain_win = plain_window_param;
inline constexpr auto hidden = hidden_app_param;

template <class T>
constexpr Req<T> req(std::string_view key) {
    return {key};
}
template <class T>
constexpr Opt<T> opt(std::string_view key) {
    return {key};
}

}  // namespace body
}  // namespace tamberlo_desktop_lib::command
