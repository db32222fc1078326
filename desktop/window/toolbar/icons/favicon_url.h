#pragma once
// The part of the URL Standard that gives an absolute address's scheme, host and port: scheme,
// authority, host parsing (percent-decoding, IDNA, IPv4 number forms, IPv6, forbidden code
// points) and serialisation, as browsers' URL parsers give them. Paths, queries and fragments are
// not kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamberlo_desktop_lib::favicon::url {

struct Parsed {
    std::string scheme;                  // lower case
    std::optional<std::string> host;     // serialised: ASCII domain, dotted IPv4, "[v6]" or opaque
    std::optional<std::uint16_t> port;   // none for the scheme's default port
};

// None where a browser's URL parser throws (no scheme, bad host, bad port...).
std::optional<Parsed> parse(std::string_view input);

// Host parsing alone, for special schemes (not opaque): none on failure.
std::optional<std::string> parse_special_host(std::string_view input);

}  // namespace tamberlo_desktop_lib::favicon::url
