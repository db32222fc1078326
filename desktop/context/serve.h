#pragma once
// Answers a page's request from the asset table: path to key, the fallbacks that let every
// client-side route load the single page, the content type, and the policy header on HTML.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/context/asset_table.h"
#include "desktop/context/csp.h"

namespace tamberlo_desktop_lib::context {

struct AssetResponse {
    std::string key;  // the table key that answered
    AssetBytes body;                          // shared with the table's cache
    std::span<const unsigned char> deflated;  // the stored zlib stream of the same bytes
    std::string content_type;
    std::optional<std::string> content_security_policy;  // HTML answers only
};

// "%41" -> "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The first table key tried for a request path ("/update/" -> "/update", "" -> "/index.html").
std::string request_key(std::string_view path);

// By extension for text kinds, by the first bytes for images, sound and fonts.
std::string content_type(std::string_view key, std::span<const unsigned char> body);

base::Result<AssetResponse> serve_asset(const AssetTable& table, const DirectiveMap& policy,
                                        std::string_view path);

}  // namespace tamberlo_desktop_lib::context
