/*
 * Renders numbers, strings, cursor hotspots and skin data as readable text for logs. Numbers are
 * split into shortest round-trip digits and a decimal exponent, then laid out again in fixed or
 * exponent form. Strings are quoted and escaped character by character, with ill-formed UTF-8
 * replaced. The struct renderers are built from these pieces, with absent optionals written as
 * None and present ones wrapped in Some(...).
 */
#include "cursor_protocol/debug.h"

#include "base/shortest.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cursor_protocol {
namespace {

// The shortest round-trip digits of a finite, non-zero magnitude and the decimal exponent of the
// first digit: 1234.5 gives "12345" and 3.
struct Digits {
    std::string digits;
    int exponent = 0;
};

// Takes the scientific text apart: "1.2345e+03" gives the digits "12345", and atoi reads "+03" as
// 3. Zero, infinity and NaN must be handled by the caller, since they have no such digits or
// exponent.
Digits shortest_digits(double magnitude) {
    const std::string text = base::shortest_scientific(magnitude);
    std::string_view s(text);
    const auto e = s.find('e');
    Digits d;
    for (char c : s.substr(0, e)) {
        if (c != '.') d.digits.push_back(c);
    }
    d.exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    return d;
}

std::string fixed_form(const Digits& d, bool fraction_when_whole) {
    const int len = static_cast<int>(d.digits.size());
    std::string out;
    // Digits "5" with exponent -3 get two zeros after the point: 0.005.
    if (d.exponent < 0) {
        // The first digit sits at place -exponent after the point, so one zero fewer than that
        // goes before it.
        out = "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    } else if (len <= d.exponent + 1) {
        // All digits lie before the point. For 1700 the digits are "17" and the exponent 3, so 3 +
        // 1 - 2 = 2 zeros are added.
        out = d.digits + std::string(static_cast<std::size_t>(d.exponent + 1 - len), '0');
        if (fraction_when_whole) out += ".0";
    } else {
        // The point falls inside the digits: "12345" with exponent 3 splits after four into
        // 1234.5.
        out = d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1)) + "." +
              d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
    }
    return out;
}

std::string exponent_form(const Digits& d) {
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    // The exponent is written without padding or a plus sign, so 1.5e-07 from the shortest text
    // becomes 1.5e-7 here.
    return out + "e" + std::to_string(d.exponent);
}

void append_hex_escape(std::string& out, char32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(code));
    out += buf;
}

// Characters a log line should not carry as they are: controls, format characters, separators
// other than the space, private use and non-characters.
bool unprintable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0xA0 || c == 0xAD || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) ||
        (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
        c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return true;
    if ((c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E)
        return true;
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;
    // The mask ignores the plane and the lowest bit, so it catches the last two code points of
    // every plane, such as U+1FFFE and U+1FFFF.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return true;
    if (c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F)) return true;
    return false;
}

// Decodes one character at i; an ill-formed sequence yields U+FFFD for its first byte.
char32_t next_char(std::string_view s, std::size_t& i, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Checks the bounds as well as the bit pattern. byte(k) does neither, so it is used only after
    // cont(k) has succeeded.
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]) & 0x3Fu; };
    char32_t c = 0xFFFD;
    length = 1;
    if (b0 < 0x80) {
        c = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
        c = ((b0 & 0x1Fu) << 6) | byte(1);
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
        c = ((b0 & 0x0Fu) << 12) | (byte(1) << 6) | byte(2);
        length = 3;
        // Overlong forms and surrogates fall back to length 1, so their remaining bytes are
        // visited one by one and each yields its own U+FFFD.
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD, length = 1;
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        c = ((b0 & 0x07u) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
        length = 4;
        if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD, length = 1;
    }
    return c;
}

// Entries appear in the map's own iteration order; value turns each mapped value into text, while
// keys are quoted and escaped.
template <class Map, class Value>
std::string map_form(const Map& map, Value value) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, v] : map) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(key) + ": " + value(v);
    }
    return out + "}";
}

std::string bool_form(bool b) {
    return b ? "true" : "false";
}

}  // namespace

std::string debug_float(double value) {
    // Tested before the sign is taken, so a NaN with its sign bit set prints without a minus.
    if (std::isnan(value)) return "NaN";
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return sign + "inf";
    const double magnitude = std::fabs(value);
    // Zero has no leading digit to place, so it is answered here; the sign is kept and negative
    // zero gives -0.0.
    if (magnitude == 0.0) return sign + "0.0";
    const Digits d = shortest_digits(magnitude);
    // 0.0001 stays fixed while 0.00005 becomes 5e-5; at the other end 1e16 is the first power of
    // ten in exponent form.
    if (magnitude < 1e-4 || magnitude >= 1e16) return sign + exponent_form(d);
    return sign + fixed_form(d, true);
}

std::string display_float(double value) {
    if (std::isnan(value)) return "NaN";
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return sign + "inf";
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) return sign + "0";
    // Fixed form at any size: 1e22 is written as 1 followed by 22 zeros, and whole numbers get no
    // ".0".
    return sign + fixed_form(shortest_digits(magnitude), false);
}

std::string debug_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t c = next_char(text, i, length);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (unprintable(c)) {
                    append_hex_escape(out, c);
                } else if (c == 0xFFFD && length == 1) {
                    out += "\xEF\xBF\xBD";
                } else {
                    out.append(text.substr(i, length));
                }
        }
        i += length;
    }
    return out + "\"";
}

std::string debug_form(const CursorHotspot& h) {
    return "CursorHotspot { x: " + debug_float(h.x) + ", y: " + debug_float(h.y) + " }";
}

std::string debug_form(const SkinData& s) {
    std::string pack = "None";
    // A pack that is present but empty prints as Some({}), distinct from None.
    if (s.native_pack) {
        pack = "Some(" +
               map_form(*s.native_pack, [](const std::string& path) { return debug_text(path); }) +
               ")";
    }
    return "SkinData { encrypted: " + bool_form(s.encrypted) + ", normal: " + debug_text(s.normal) +
           ", left: " + debug_text(s.left) + ", right: " + debug_text(s.right) +
           ", offset_x: " + debug_float(s.offset_x) + ", offset_y: " + debug_float(s.offset_y) +
           ", size: " + debug_float(s.size) + ", native_pack: " + pack + ", native_hotspots: " +
           map_form(s.native_hotspots, [](const CursorHotspot& h) { return debug_form(h); }) + " }";
}

std::string debug_form(const std::optional<SkinData>& skin) {
    return skin ? "Some(" + debug_form(*skin) + ")" : "None";
}

}  // namespace cursor_protocol
