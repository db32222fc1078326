/*
 * Turns a page's request path into a stored asset and what is sent with it. The path loses its
 * query, is percent-decoded and cleaned into components; serve_asset then tries up to four keys
 * built from them, and the first entry found supplies the body, the content type and, for HTML,
 * the policy. A request fails when no key matches or the entry cannot be inflated; both are logged
 * and returned as an error text.
 */
#include "desktop/context/serve.h"

#include <array>

#include "base/log.h"

namespace tamberlo_desktop_lib::context {
namespace {

constexpr std::string_view log_target = "tamberlo_desktop_lib::context";

// Gives 0 to 15, or -1 for a non-digit, which percent_decode tests before it joins two digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

// A body too short to hold magic at offset is no match, so nothing past its end is read: "WEBP" at
// offset 8 needs 12 bytes.
bool starts(std::span<const unsigned char> body, std::string_view magic, std::size_t offset = 0) {
    if (body.size() < offset + magic.size()) return false;
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (body[offset + i] != static_cast<unsigned char>(magic[i])) return false;
    }
    return true;
}

// The path relative to the root: "" for the root, else the components joined by "/".
std::string relative_path(std::string_view path) {
    // Only the path answers; a query or fragment that reached us is not part of the file name.
    path = path.substr(0, path.find_first_of("?#"));
    if (path.ends_with('/')) path.remove_suffix(1);
    // Decoding comes after the query is cut and before the split, so "%3F" stays part of a name
    // while "%2F" separates components.
    const std::string decoded = percent_decode(path);
    std::string out;
    std::size_t pos = 0;
    while (pos <= decoded.size()) {
        std::size_t end = decoded.find('/', pos);
        if (end == std::string::npos) end = decoded.size();
        const std::string_view part = std::string_view(decoded).substr(pos, end - pos);
        // Empty and "." components vanish, so "/a//./b" gives "a/b"; ".." is kept as a plain name
        // and must match a key like any other.
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        pos = end + 1;
    }
    return out;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In "%%41" the first "%" has no digit after it and is copied, then "%41" gives 4 * 16 + 1
        // = 65, "A". The output is not decoded again: "%2541" ends as "%41".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string request_key(std::string_view path) {
    const std::string rel = relative_path(path);
    return "/" + (rel.empty() ? std::string("index.html") : rel);
}

std::string content_type(std::string_view key, std::span<const unsigned char> body) {
    struct ByExtension {
        std::string_view ext, type;
    };
    static constexpr std::array by_extension{
        ByExtension{".html", "text/html"},
        ByExtension{".js", "text/javascript"},
        ByExtension{".mjs", "text/javascript"},
        ByExtension{".css", "text/css"},
        ByExtension{".json", "application/json"},
        ByExtension{".svg", "image/svg+xml"},
        ByExtension{".ico", "image/vnd.microsoft.icon"},
    };
    for (const auto& e : by_extension) {
        if (ends_with(key, e.ext)) return std::string(e.type);
    }
    if (starts(body, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts(body, "RIFF") && starts(body, "WEBP", 8)) return "image/webp";
    if (starts(body, "\xff\xd8\xff")) return "image/jpeg";
    // Sound without an ID3 tag starts with eleven set bits: 0xff 0xfb passes, while JPEG's 0xff
    // 0xd8 does not, as 0xd8 & 0xe0 is 0xc0.
    if (starts(body, "ID3") || (body.size() >= 2 && body[0] == 0xff && (body[1] & 0xe0) == 0xe0))
        return "audio/mpeg";
    if (starts(body, "wOF2")) return "font/woff2";
    if (starts(body, "wOFF")) return "font/woff";
    if (starts(body, "OTTO")) return "font/otf";
    // The length is given because the magic starts with a zero byte, which would end a plain
    // literal at once.
    if (starts(body, std::string_view("\x00\x01\x00\x00", 4))) return "font/ttf";
    return "application/octet-stream";
}

base::Result<AssetResponse> serve_asset(const AssetTable& table, const DirectiveMap& policy,
                                        std::string_view path) {
    const std::string rel = relative_path(path);
    std::vector<std::string> tries;
    if (rel.empty()) {
        tries = {"/index.html"};
    } else {
        // The order decides which file wins: the exact name, then the page, then the folder's
        // index, and last the single page. A missing image therefore also answers with
        // /index.html.
        tries = {"/" + rel, "/" + rel + ".html", "/" + rel + "/index.html", "/index.html"};
    }
    const AssetEntry* entry = nullptr;
    for (std::size_t i = 0; i < tries.size(); ++i) {
        entry = table.find(tries[i]);
        if (entry) break;
        if (i + 1 < tries.size()) {
            base::log::debug(log_target,
                             "asset " + tries[i] + " not found; fallback to " + tries[i + 1]);
        }
    }
    if (!entry) {
        const std::string text =
            "asset not found: " + tries.back() + " (request " + std::string(path) + ")";
        base::log::error(log_target, text);
        return std::unexpected(text);
    }
    auto body = table.bytes(*entry);
    if (!body) {
        // The cache keeps no failure: the error text comes from inflating again.
        const auto failed = inflate_entry(*entry);
        const std::string text = failed ? "asset `" + std::string(entry->key) + "` cannot be read" : failed.error();
        base::log::error(log_target, text);
        return std::unexpected(text);
    }
    AssetResponse response;
    response.key = std::string(entry->key);
    // The type follows the key that answered, not the path asked for, and must be read before body
    // is moved away below.
    response.content_type = content_type(entry->key, *body);
    response.body = std::move(body);
    // A view of the table's stored stream, not a copy, so the response must not outlive that data.
    response.deflated = entry->data;
    if (entry->key.ends_with(".html")) {
        const auto hashes = table.csp_hashes(entry->key);
        response.content_security_policy = policy_header(policy, hashes);
    }
    return response;
}

}  // namespace tamberlo_desktop_lib::context
