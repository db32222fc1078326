#pragma once
// The content security policy: the directive map of the configuration and the header an HTML
// page is served with (the map plus the page's script hashes in script-src).

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "desktop/context/generated.h"

namespace tamberlo_desktop_lib::context {

// How our shell's custom schemes "ipc" and "asset" look over HTTP in WebView2.
inline constexpr std::string_view ipc_http_origin = "http://ipc.localhost";
inline constexpr std::string_view asset_http_origin = "http://asset.localhost";

// Directive name -> its sources, separated by single spaces.
using DirectiveMap = std::unordered_map<std::string, std::string>;

DirectiveMap directive_map(std::span<const Directive> directives);

// The header value: each directive's name and sources, directives separated by "; ". Script
// hashes ("'sha256-...'") join script-src, which is created when it is missing.
std::string policy_header(const DirectiveMap& directives, std::span<const std::string_view> hashes);

// The development host also needs script evaluation for its transport; never for WebView2.
DirectiveMap with_devhost_allowances(DirectiveMap directives);

}  // namespace tamberlo_desktop_lib::context
