/*
 * Decodes UTF-8, UTF-16, CP437 and GBK bytes into UTF-8 text, and walks, lower-cases, classifies
 * and trims such text one code point at a time. utf8_sequence alone decides what valid UTF-8 is:
 * validation, lossy decoding and next_code_point rest on it, and to_lower, trim and
 * count_code_points step through text with next_code_point. Bad input still moves the position on
 * by at least one byte, so these loops end on malformed text too. Nothing is kept between calls;
 * the binary searches depend on the tables being sorted.
 */
#include "desktop/native_cursor_pack/text.h"

#include <algorithm>

#include "base/utf.h"
#include "desktop/native_cursor_pack/text_tables.h"

namespace tamberlo_desktop_lib::native_cursor_pack::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at bytes[i], or 0 (then the bad subpart is 1 byte long, or
// `bad` bytes when a valid prefix was cut short).
std::size_t utf8_sequence(std::span<const std::uint8_t> b, std::size_t i, char32_t& cp,
                          std::size_t& bad) {
    // b[i] is read unchecked, so i must lie inside the span. cp is meaningful only when the result
    // is not 0; a bad lead leaves it unset.
    const std::uint8_t c = b[i];
    bad = 1;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len;
    // Bounds for the second byte only. After E0 and F0 the raised lower bound shuts out overlong
    // forms, after ED the lowered upper bound shuts out surrogates, and after F4 it shuts out
    // values above U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= b.size()) return 0;
        const std::uint8_t t = b[i + k];
        const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (t < l || t > h) return 0;
        cp = (cp << 6) | (t & 0x3F);
        // Counts the bytes that were still a valid prefix. For E2 82 41 the loop accepts 82, sets
        // bad to 2 and stops at 41, so the caller replaces two bytes at once and then reads 41 as
        // "A".
        bad = k + 1;
    }
    return len;
}

void put(std::string& out, char32_t cp) {
    base::append_utf8(out, cp);
}

}  // namespace

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        std::size_t bad;
        const std::size_t n = utf8_sequence(bytes, i, cp, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        std::size_t bad;
        const std::size_t n = utf8_sequence(bytes, i, cp, bad);
        if (n == 0) {
            put(out, kReplacement);
            i += bad;
        } else {
            // A valid sequence is already in the output encoding, so its bytes are copied as they
            // are.
            out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
            i += n;
        }
    }
    return out;
}

// The caller decides the byte order; a byte order mark is not looked for and would come out as
// U+FEFF.
std::string decode_utf16_lossy(std::span<const std::uint8_t> bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char16_t {
        return big_endian ? char16_t((bytes[i] << 8) | bytes[i + 1])
                          : char16_t(bytes[i] | (bytes[i + 1] << 8));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // A pair needs four bytes, hence the i + 3 test. If the second unit is not a low
        // surrogate, only the first is replaced and the second is decoded on its own in the next
        // round.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t v = unit(i + 2);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of 2
                // here and the one in the loop header together skip both units.
                put(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
                i += 2;
                continue;
            }
        }
        put(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : char32_t(u));
    }
    if (i < bytes.size()) put(out, kReplacement);  // an odd byte at the end
    return out;
}

std::string decode_cp437(std::span<const std::uint8_t> bytes) {
    // Indexed by byte - 0x80. Bytes below 0x80, control codes included, keep their value, so each
    // byte yields one character and decoding cannot fail.
    static constexpr char16_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
        0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
        0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
        0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
        0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
        0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
        0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
        0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
        0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) put(out, b < 0x80 ? char32_t(b) : char32_t(high[b - 0x80]));
    return out;
}

namespace {
// The code point of a two-byte GBK sequence, or 0.
char32_t gbk_pair(std::uint8_t lead, std::uint8_t trail) {
    if (lead < tables::kGbkLeadFirst || lead > tables::kGbkLeadLast) return 0;
    if (trail < 0x40 || trail > 0xFE || trail == 0x7F) return 0;
    // 0x7F is not a trail byte, so the columns close up over it: 0x7E is column 62 and 0x80 is
    // column 63. Lead 0x82 with trail 0x80 reads index 1 * 190 + 63 = 253. A table value of 0
    // counts as undefined, just like a byte out of range.
    const unsigned column = trail < 0x7F ? trail - 0x40u : trail - 0x41u;
    return tables::gbk[(lead - tables::kGbkLeadFirst) * tables::kGbkTrailCount + column];
}

// Both variants share one loop; Strict decides at compile time whether a bad sequence ends the
// decoding or is replaced.
template <bool Strict>
std::optional<std::string> decode_gbk(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Two GBK bytes can become three bytes of UTF-8, hence half as much again.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(char(b));
            ++i;
            continue;
        }
        if (i + 1 < bytes.size()) {
            if (char32_t cp = gbk_pair(b, bytes[i + 1])) {
                put(out, cp);
                i += 2;
                continue;
            }
        }
        if constexpr (Strict) return std::nullopt;
        // Reached only in the lossy variant. For 81 20 one byte is skipped and the space survives;
        // for 81 FF both bytes go under a single U+FFFD. A byte that cannot be a lead, such as 80,
        // is skipped alone.
        put(out, kReplacement);
        // An ASCII byte after a bad lead is a character of its own.
        i += (i + 1 < bytes.size() && bytes[i + 1] >= 0x80 && b >= tables::kGbkLeadFirst &&
              b <= tables::kGbkLeadLast)
                 ? 2
                 : 1;
    }
    return out;
}
}  // namespace

std::optional<std::string> decode_gbk_strict(std::span<const std::uint8_t> bytes) {
    return decode_gbk<true>(bytes);
}
std::string decode_gbk_lossy(std::span<const std::uint8_t> bytes) {
    // The lossy variant has no path that returns nullopt, so the optional holds a value here.
    return *decode_gbk<false>(bytes);
}

// pos must be below text.size(). It moves forward on bad bytes as well, which the loops built on
// this function rely on.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size());
    char32_t cp;
    std::size_t bad;
    const std::size_t n = utf8_sequence(b, pos, cp, bad);
    if (n == 0) {
        pos += bad;
        return kReplacement;
    }
    pos += n;
    return cp;
}

char32_t code_point_before(std::string_view text, std::size_t end) {
    // Steps back over at most three continuation bytes and then one more byte, the lead. In "aé"
    // with end 3, start goes from 3 to 2 over A9 and then to 1, where C3 A9 decodes to U+00E9. end
    // must be above 0.
    std::size_t start = end;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 &&
           end - start < 3)
        --start;
    if (start > 0) --start;
    std::size_t pos = start;
    return next_code_point(text, pos);
}

char32_t simple_lower(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    const auto* first = tables::lower_simple;
    const auto* last = first + tables::lower_simple_count;
    const auto* it = std::lower_bound(
        first, last, cp, [](const tables::LowerMapping& m, char32_t c) { return m.from < c; });
    // lower_bound stops at the first entry not below cp, which may belong to another character, so
    // equality is tested. Characters without a mapping come back unchanged.
    return it != last && it->from == cp ? it->to : cp;
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = next_code_point(text, pos);
        bool special = false;
        // The special mappings are tried first because simple_lower can return only one character.
        // Each code point is mapped without regard to its neighbours, and the result can be longer
        // than the input.
        for (std::size_t i = 0; i < tables::lower_special_count; ++i) {
            if (tables::lower_special[i].from == cp) {
                for (char32_t t : tables::lower_special[i].to)
                    if (t) put(out, t);
                special = true;
                break;
            }
        }
        if (!special) put(out, simple_lower(cp));
    }
    return out;
}

bool is_alphanumeric(char32_t cp) {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    const auto* first = tables::alphanumeric;
    const auto* last = first + tables::alphanumeric_count;
    // Finds the first range that starts after cp; as ranges are sorted and do not overlap, only
    // the one before it can contain cp. If there is none before it, cp lies below the whole table.
    const auto* it = std::upper_bound(
        first, last, cp, [](char32_t c, const tables::CodeRange& r) { return c < r.first; });
    return it != first && cp <= (it - 1)->last;
}

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // U+200B and U+FEFF fall outside this set, so trim leaves them in place.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// The result is a view into the caller's text and lives no longer than that. Text made only of
// white space gives an empty view.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t pos = begin;
        if (!is_white_space(next_code_point(text, pos))) break;
        begin = pos;
    }
    std::size_t end = text.size();
    // Going backwards, the start of the last character has to be found before it can be decoded.
    // The search stops at begin, so it never enters the part already cut off.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t pos = start;
        if (!is_white_space(next_code_point(text, pos))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::size_t count_code_points(std::string_view text) {
    std::size_t n = 0;
    // A malformed piece counts as one, which matches the number of characters decode_utf8_lossy
    // would produce.
    for (std::size_t pos = 0; pos < text.size(); ++n) next_code_point(text, pos);
    return n;
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack::text
