#pragma once
// Typed access to the records and flags of config.json. Readers fall back to defaults silently;
// writers ignore a failed save (the store logs it), the value stays in the open store.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {
class StoreCollection;
}

namespace tamberlo_desktop_lib::config {

inline constexpr std::string_view kFileName = "config.json";

enum class LensShape { Circle, Square, Rectangle };
std::string_view lens_shape_name(LensShape shape);  // "circle", "square", "rectangle"

struct SpotlightConfig {
    float size = 200;
    float opacity = 50;
    bool middle_button_invoke = true;
    bool wheel_shortcuts = true;
    LensShape shape = LensShape::Circle;
    bool operator==(const SpotlightConfig&) const = default;
};

struct MagnifierConfig {
    double size = 150;
    double scale = 2;
    bool show_mouse_skin = false;
    bool wheel_shortcuts = true;
    LensShape shape = LensShape::Circle;
    bool operator==(const MagnifierConfig&) const = default;
};

struct HotkeyConflictConfig {
    bool ignore = false;
};

// The JSON text of a record: compact, members in declared order. Parsing follows the strict text
// rules (no repeated member, nothing but white space after the record); none when unusable.
std::string to_text(const SpotlightConfig& config);
std::string to_text(const MagnifierConfig& config);
std::optional<SpotlightConfig> spotlight_from_text(std::string_view text);
std::optional<MagnifierConfig> magnifier_from_text(std::string_view text);
std::optional<HotkeyConflictConfig> hotkey_conflict_from_text(std::string_view text);

SpotlightConfig spotlight_config(shell::StoreCollection& stores);
MagnifierConfig magnifier_config(shell::StoreCollection& stores);
void save_spotlight_config(shell::StoreCollection& stores, const SpotlightConfig& config);
void save_magnifier_config(shell::StoreCollection& stores, const MagnifierConfig& config);
// Read, change and write one record as one step against every other writer of config.json, so
// that concurrent setters of different members never undo each other.
void update_spotlight_config(shell::StoreCollection& stores, const std::function<void(SpotlightConfig&)>& change);
void update_magnifier_config(shell::StoreCollection& stores, const std::function<void(MagnifierConfig&)>& change);

bool hotkey_conflict_ignored(shell::StoreCollection& stores);
// True unless onboarding.dismissed.v1 holds the JSON boolean true.
bool onboarding_pending(shell::StoreCollection& stores);
// Hands the stored spotlight settings to load_spotlight (size, opacity, shape), then reports
// whether this is the installation's first start, marking it in the store.
bool init_first_start(shell::StoreCollection& stores,
                      const std::function<void(float size, float opacity, LensShape shape)>& load_spotlight);

}  // namespace tamberlo_desktop_lib::config
