/*
 * Turns a domain name into its ASCII form and converts single labels to and from Punycode.
 * domain_to_ascii decodes the UTF-8, maps each code point through the table and then splits at
 * dots, in that order, because the mapping can itself produce a dot. Labels already encoded are
 * decoded as a check and kept as written, while other labels beyond ASCII are encoded. The encoder
 * and the decoder share adapt and the same threshold rule, so their bias moves in step. Nothing is
 * kept between calls.
 */
#include "desktop/window/toolbar/icons/favicon_idna.h"

#include <algorithm>
#include <vector>

#include "base/utf.h"

namespace tamberlo_desktop_lib::favicon::idna {

namespace {

// RFC 3492 parameters.
constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72,
                        kInitialN = 128;
// The ceiling the overflow checks compare against before they add or multiply, so that the
// unsigned arithmetic does not wrap unnoticed.
constexpr std::uint32_t kMax = 0x7fffffff;

// Gives the bias for the next number from the delta just coded. The first delta is damped by 700
// instead of 2: for 745 with 6 points, 745 / 700 is 1 and the result is 36 * 1 / 39, which is 0.
// points must not be zero.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Takes 0 to 25 to "a" to "z" and 26 to 35 to "0" to "9"; larger values must not be passed.
char digit_char(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// The reverse of digit_char, but capital letters count as well.
std::optional<std::uint32_t> char_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    return std::nullopt;
}

// upper_bound finds the first row that starts after cp, so the row before it is the one covering
// cp. This needs the rows sorted by their first code point.
const tables::MappingRow& row_of(char32_t cp) {
    const auto* end = tables::rows + tables::row_count;
    const auto* it = std::upper_bound(tables::rows, end, cp,
                                      [](char32_t c, const tables::MappingRow& r) { return c < r.first; });
    return *(it - 1);  // the first row starts at 0
}

std::u32string decode_utf8(std::string_view text) {
    // Ill-formed input becomes U+FFFD, which the table disallows.
    const auto wide = base::utf8_to_utf16(text);
    std::u32string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DCA9 gives 0x10000 + (0x3D << 10) + 0xA9 = 0x1F4A9.
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        out += c;
    }
    return out;
}

// A label's code points may appear in a domain: valid, or a deviation (kept, non-transitional),
// or valid but for the STD3 rules, which web addresses do not apply.
bool valid_point(char32_t cp) {
    const auto& row = row_of(cp);
    return row.status == tables::Valid || row.status == tables::Deviation ||
           (row.status == tables::Std3 && row.length == 0);
}

bool is_ascii(std::u32string_view s) {
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; });
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view label) {
    std::string out;
    for (char32_t c : label)
        if (c < 0x80) out += static_cast<char>(c);
    const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    // A label without ASCII characters gets no dash and begins straight with its digits, as
    // "fsqu00a" does.
    if (basic > 0) out += '-';
    std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
    while (handled < label.size()) {
        std::uint32_t m = kMax;
        for (char32_t c : label)
            if (c >= n && c < m) m = c;
        // Tested by division beforehand, because the multiplication on the next line could already
        // have wrapped.
        if ((m - n) > (kMax - delta) / (handled + 1)) return std::nullopt;
        // For "bücher" m is 252, so delta becomes (252 - 128) * 6 = 744. The "b" before "ü" raises
        // it to 745, which is written as "kva".
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : label) {
            if (c < n && ++delta == 0) return std::nullopt;
            if (c != n) continue;
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                // The threshold is held between 1 and 26, and a digit below it ends the number.
                // With a bias of 72, k = 36 and k = 72 give 1, and k = 108 gives 26.
                const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                if (q < t) break;
                out += digit_char(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            out += digit_char(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

std::optional<std::u32string> punycode_decode(std::string_view label) {
    std::u32string out;
    std::size_t start = 0;
    // The last dash separates the literal ASCII part from the digits, since the ASCII part may
    // contain dashes of its own.
    if (auto dash = label.rfind('-'); dash != std::string_view::npos) {
        for (char c : label.substr(0, dash)) {
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
            out += static_cast<char32_t>(c);
        }
        start = dash + 1;
    }
    std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
    for (std::size_t in = start; in < label.size();) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= label.size()) return std::nullopt;
            auto digit = char_digit(label[in++]);
            if (!digit) return std::nullopt;
            if (*digit > (kMax - i) / w) return std::nullopt;
            i += *digit * w;
            const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
            if (*digit < t) break;
            if (w > kMax / (kBase - t)) return std::nullopt;
            w *= kBase - t;
        }
        const std::uint32_t count = static_cast<std::uint32_t>(out.size()) + 1;
        bias = adapt(i - old_i, count, old_i == 0);
        if (i / count > kMax - n) return std::nullopt;
        // i carries both the code point and the position. For "bcher-kva" it is 745 with count 6:
        // 745 / 6 = 124 raises n from 128 to 252, and 745 % 6 = 1 puts "ü" after the "b".
        n += i / count;
        i %= count;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // Map: the table's replacements, ignored points dropped, disallowed ones fail.
    std::u32string mapped;
    for (char32_t cp : decode_utf8(domain)) {
        const auto& row = row_of(cp);
        switch (row.status) {
        case tables::Valid:
        case tables::Deviation: mapped += cp; break;
        case tables::Ignored: break;
        case tables::Mapped:
        case tables::Std3:
            // A row without a replacement keeps the code point itself.
            if (row.length == 0) mapped += cp;
            else mapped.append(tables::mapping_pool + row.offset, row.length);
            break;
        default: return std::nullopt;
        }
    }
    std::string out;
    std::size_t start = 0;
    for (;;) {
        auto dot = mapped.find(U'.', start);
        std::u32string_view label = std::u32string_view(mapped).substr(
            start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
        if (label.size() >= 4 && label.substr(0, 4) == U"xn--") {
            // An encoded label must decode to text that is itself valid and not plain ASCII.
            std::string ascii(label.begin(), label.end());
            // The narrowed copy above is right for ASCII alone, so it must not be used before this
            // test.
            if (!is_ascii(label)) return std::nullopt;
            auto decoded = punycode_decode(std::string_view(ascii).substr(4));
            if (!decoded || decoded->empty() || is_ascii(*decoded)) return std::nullopt;
            if (!std::all_of(decoded->begin(), decoded->end(), valid_point)) return std::nullopt;
            out += ascii;
        } else if (label.find_first_of(U"\u200C\u200D") != std::u32string_view::npos) {
            // Joiners are valid only after a virama; without that table none is taken.
            return std::nullopt;
        } else if (is_ascii(label)) {
            for (char32_t c : label) out += static_cast<char>(c);
        } else {
            auto encoded = punycode_encode(label);
            if (!encoded) return std::nullopt;
            out += "xn--" + *encoded;
        }
        // Empty labels pass through unchanged, which is why "a..b" and a trailing dot survive.
        if (dot == std::u32string::npos) break;
        out += '.';
        start = dot + 1;
    }
    // Reached when the input was empty or consisted of ignored points alone.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace tamberlo_desktop_lib::favicon::idna
