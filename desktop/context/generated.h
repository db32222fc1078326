#pragma once
// What the build step (tools/asset-table) writes: the asset table and the application's build data.

#include <cstdint>
#include <span>
#include <string_view>

#include "desktop/context/asset_table.h"

namespace tamberlo_desktop_lib::context {

struct Directive {
    std::string_view name;
    std::string_view sources;  // separated by single spaces
};

struct BuildData {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view program_name;
    std::string_view authors;
    std::string_view description;
    std::string_view dev_url;
    std::string_view frontend_dist;
    std::span<const std::string_view> asset_protocol_scope;
    std::span<const std::string_view> bundle_icons;
    std::span<const std::string_view> external_bin;
    std::span<const Directive> directives;
    std::string_view updater_json;
    std::span<const unsigned char> icon_rgba;  // 32 x 32, RGBA
};

// The program's own frontend, generated from web/dist.
namespace embedded {
const AssetTable& asset_table();
const BuildData& build_data();
}  // namespace embedded

}  // namespace tamberlo_desktop_lib::context
