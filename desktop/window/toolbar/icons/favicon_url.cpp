#include "desktop/window/toolbar/icons/favicon_url.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "desktop/window/toolbar/icons/favicon_idna.h"

namespace tamberlo_desktop_lib::favicon::url {

namespace {

bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that hex() has accepted; others give a meaningless number. 'b' gives 1 + 10
// = 11.
int hex_value(char c) { return digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool forbidden_host(unsigned char c) {
    switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|': return true;
    default: return false;
    }
}
// Adds to the host set what a domain may not hold after decoding: all controls, DEL and '%'. The
// parameter is unsigned so that UTF-8 bytes from 0x80 up don't turn negative and pass for
// controls.
bool forbidden_domain(unsigned char c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}
// "file" is named apart because it is special yet has no default port.
bool special(std::string_view scheme) { return default_port(scheme).has_value() || scheme == "file"; }

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it stays as it is: "%41%zz" gives "A%zz".
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// ---- IPv4

// One part: "0x" hex, leading "0" octal, else decimal; none when it is no number.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    // A bare "0x" counts as zero. A lone "0" doesn't get here, as it keeps radix 10 and is read as
    // a digit below.
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : s) {
        int d;
        if (radix == 16 && hex(c)) d = hex_value(c);
        else if (digit(c) && c - '0' < radix) d = c - '0';
        else return std::nullopt;
        value = value * radix + d;
        // The cap is above every limit parse_ipv4 tests against, so a capped number is still
        // refused there, and the next multiplication by 16 at most still fits in 64 bits.
        if (value > 0xFFFFFFFFull * 256) value = 0xFFFFFFFFull * 256;  // stays too big, never wraps
    }
    return value;
}

// The result has at least one part, so callers may use back() unchecked: "" gives one empty part
// and "a." gives "a" and "". The parts are views into s and last no longer than its text.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Decides whether a domain must be an IPv4 address. One trailing dot is ignored.
bool ends_in_a_number(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const auto last = parts.back();
    // Digits alone are enough, even when they are no valid number: "a.09" is bad octal, but it
    // still goes to parse_ipv4 and fails there instead of passing as a domain.
    if (!last.empty() && std::all_of(last.begin(), last.end(), digit)) return true;
    return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::size_t n = numbers.size();
    // The last number fills all the bytes the earlier ones leave. With two parts it may take three
    // bytes, so it must be below 1 << 24; with four parts, below 256.
    if (numbers.back() >= (1ull << (8 * (5 - n)))) return std::nullopt;
    std::uint64_t address = numbers.back();
    // Earlier numbers take one byte each from the top: "1.2.3" gives 1 << 24, plus 2 << 16, plus
    // 3, which is 1.2.0.3.
    for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(address >> 24 & 255), unsigned(address >> 16 & 255),
                  unsigned(address >> 8 & 255), unsigned(address & 255));
    return std::string(text);
}

// ---- IPv6

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view s) {
    std::array<std::uint16_t, 8> a{};
    int piece = 0;
    std::optional<int> compress;
    std::size_t i = 0;
    // Reading past the end gives NUL, which is no digit, hex digit, colon or dot, so the
    // lookaheads below need no bounds checks.
    auto at = [&](std::size_t k) -> char { return k < s.size() ? s[k] : '\0'; };
    if (at(0) == ':') {
        if (at(1) != ':') return std::nullopt;
        i = 2;
        // compress holds the index just after the "::", whose own piece stays zero. It also marks
        // that "::" was used, since a second one is refused.
        compress = ++piece;
    }
    while (i < s.size()) {
        // Text left after eight pieces is an error, and stopping here keeps the writes to a[piece]
        // in range.
        if (piece == 8) return std::nullopt;
        if (s[i] == ':') {
            if (compress) return std::nullopt;
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && hex(at(i))) {
            value = value * 16 + hex_value(at(i));
            ++i;
            ++length;
        }
        if (at(i) == '.') {
            if (length == 0) return std::nullopt;
            // The digits were read as hex but belong to a dotted IPv4 tail, so step back and read
            // them again as decimal. The tail fills two pieces, hence the limit of 6.
            i -= length;
            if (piece > 6) return std::nullopt;
            int seen = 0;
            while (i < s.size()) {
                std::optional<unsigned> v4;
                if (seen > 0) {
                    if (s[i] == '.' && seen < 4) ++i;
                    else return std::nullopt;
                }
                if (!digit(at(i))) return std::nullopt;
                while (digit(at(i))) {
                    const unsigned n = at(i) - '0';
                    if (!v4) v4 = n;
                    else if (*v4 == 0) return std::nullopt;
                    else v4 = *v4 * 10 + n;
                    if (*v4 > 255) return std::nullopt;
                    ++i;
                }
                // Two decimal numbers share one piece: "1.2" gives 1 * 0x100 + 2 = 0x0102, and
                // piece moves on after the second and the fourth.
                a[piece] = static_cast<std::uint16_t>(a[piece] * 0x100 + *v4);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            if (seen != 4) return std::nullopt;
            break;
        }
        if (at(i) == ':') {
            ++i;
            // A single colon must be followed by something: "1:" fails, while in "1::" the second
            // colon is left for the next round.
            if (i >= s.size()) return std::nullopt;
        } else if (i < s.size()) {
            return std::nullopt;
        }
        a[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces read after "::" to the end, last one first, leaving zeros between.
        // "1::2" stores 2 at index 2 with compress 2 and piece 3, so one swap puts it at index 7.
        int swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(a[piece], a[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return a;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& a) {
    // The first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (best == i) {
            // Inside the address the previous piece has already written its colon, so one more
            // makes "::"; at the start both are needed.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char piece[8];
        std::snprintf(piece, sizeof piece, "%x", unsigned(a[i]));
        out += piece;
        if (i != 7) out += ':';
    }
    return out + "]";
}

std::optional<std::string> parse_opaque_host(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c != '%' && forbidden_host(c)) return std::nullopt;
        // Controls that weren't refused, DEL and each non-ASCII byte are escaped, so UTF-8 "é"
        // becomes "%C3%A9". A '%' in the input is kept and not decoded.
        if (c <= 0x1F || c >= 0x7F) {
            char e[4];
            std::snprintf(e, sizeof e, "%%%02X", unsigned(c));
            out += e;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> parse_special_host(std::string_view input) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return std::nullopt;
        auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6) return std::nullopt;
        return serialise_ipv6(*v6);
    }
    const std::string decoded = percent_decode(input);
    auto ascii = idna::domain_to_ascii(decoded);
    if (!ascii) return std::nullopt;
    // The check comes after decoding and IDNA because either can bring in such characters: "a%2Fb"
    // becomes "a/b" and is refused here.
    for (unsigned char c : *ascii)
        if (forbidden_domain(c)) return std::nullopt;
    // Once the last label is a number there is no way back to a domain: "foo.1" fails as IPv4 and
    // the host is refused.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

std::optional<Parsed> parse(std::string_view raw) {
    // Leading and trailing C0 controls and spaces go; tabs and line breaks anywhere.
    std::size_t b = 0, e = raw.size();
    while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
    std::string s;
    for (char c : raw.substr(b, e - b))
        if (c != '\t' && c != '\n' && c != '\r') s += c;

    if (s.empty() || !alpha(s[0])) return std::nullopt;
    std::size_t i = 1;
    while (i < s.size() && (alpha(s[i]) || digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
    // Text without a scheme ends here: "example.com/x" stops at '/' and "example.com" runs to the
    // end.
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    Parsed out;
    for (char c : std::string_view(s).substr(0, i)) out.scheme += lower(c);
    std::string_view rest = std::string_view(s).substr(i + 1);
    const bool is_special = special(out.scheme);

    auto slash = [&](char c) { return c == '/' || (is_special && c == '\\'); };
    // Special schemes other than file take any number of slashes, even none, so
    // "https:example.com" has the host example.com.
    if (is_special && out.scheme != "file") {
        while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    } else if (rest.size() >= 2 && slash(rest[0]) && slash(rest[1])) {
        rest.remove_prefix(2);
    } else {
        return out;  // no authority, no host ("mailto:x", "localhost:3000", "file:C:/x")
    }

    std::size_t end = 0;
    while (end < rest.size() && !slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view authority = rest.substr(0, end);
    // The last '@' ends the user details, so "a@b@host" gives "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
        if (authority.empty()) return std::nullopt;
    }
    // The port's colon is the first one outside brackets.
    std::string_view host_text = authority, port_text;
    bool has_port = false;
    bool in_brackets = false;
    // Brackets are tracked so that "[::1]:8080" splits into "[::1]" and "8080" and not at the
    // first colon of the address.
    for (std::size_t k = 0; k < authority.size(); ++k) {
        if (authority[k] == '[') in_brackets = true;
        if (authority[k] == ']') in_brackets = false;
        if (authority[k] == ':' && !in_brackets) {
            host_text = authority.substr(0, k);
            port_text = authority.substr(k + 1);
            has_port = true;
            break;
        }
    }
    if (has_port) {
        if (out.scheme == "file") return std::nullopt;
        if (!std::all_of(port_text.begin(), port_text.end(), digit)) return std::nullopt;
        if (!port_text.empty()) {
            unsigned long value = 0;
            for (char c : port_text) {
                value = value * 10 + (c - '0');
                // Testing after each digit refuses 65536 and keeps a long run of digits from
                // overflowing. Leading zeros are harmless: "00080" is 80.
                if (value > 65535) return std::nullopt;
            }
            if (value != default_port(out.scheme)) out.port = static_cast<std::uint16_t>(value);
        }
    }
    if (is_special) {
        if (host_text.empty()) {
            if (out.scheme != "file") return std::nullopt;
            out.host = "";
            return out;
        }
        auto host = parse_special_host(host_text);
        if (!host) return std::nullopt;
        // A file address on localhost gets the same empty host as one that names none.
        if (out.scheme == "file" && *host == "localhost") host = "";
        out.host = std::move(host);
        return out;
    }
    if (host_text.empty()) {
        out.host = "";
        return out;
    }
    if (host_text.front() == '[') {
        auto host = parse_special_host(host_text);
        if (!host) return std::nullopt;
        out.host = std::move(host);
        return out;
    }
    auto host = parse_opaque_host(host_text);
    if (!host) return std::nullopt;
    out.host = std::move(host);
    return out;
}

}  // namespace tamberlo_desktop_lib::favicon::url
