/*
 * Converts between UTF-8 and UTF-16, checks UTF-8 and cuts it to a byte budget. Reading UTF-8 goes
 * through one strict decoder, which the converter uses for its replacement characters and the
 * validator for its malformed flag. Writing UTF-8 goes through append_utf8, which expects a scalar
 * value, so lone surrogates are replaced before they reach it.
 */
#include "base/utf.h"
#include "base/utf_prefix.h"

namespace base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at text[i], advancing i; malformed input yields U+FFFD and consumes
// the longest prefix that could have started a valid sequence (maximal subpart rule).
char32_t decode_one(std::string_view text, size_t& i, bool& malformed) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    // Set first so that each early return below reports failure; only the two complete decodes
    // clear it.
    malformed = true;
    // Needs i < text.size(). At least one byte is consumed on every path, which is what lets the
    // callers' loops end.
    unsigned char lead = byte(i++);
    if (lead < 0x80) {
        malformed = false;
        return lead;
    }
    int extra;
    char32_t cp;
    // Range allowed for the second byte. Some leads narrow it, which rejects overlong forms,
    // surrogates and values above U+10FFFF before they are assembled.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size()) return kReplacement;
        unsigned char c = byte(i);
        // i stays on the offending byte, so it is read again as a lead: E5 followed by 'A' gives
        // U+FFFD and then 'A'.
        if (c < lo || c > hi) return kReplacement;
        lo = 0x80, hi = 0xBF;
        // E5 90 AF builds 0x5, then 0x150, then 0x542F.
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    malformed = false;
    return cp;
}

}  // namespace

bool valid_utf8(std::string_view text) {
    bool malformed = false;
    for (size_t i = 0; i < text.size();) {
        decode_one(text, i, malformed);
        // The flag decides, not the returned value: a properly encoded U+FFFD is valid text.
        if (malformed) return false;
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: one to three bytes give one unit, four give two, and a bad sequence
    // uses at least one byte for its single unit.
    out.reserve(text.size());
    bool malformed = false;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = decode_one(text, i, malformed);
        if (cp >= 0x10000) {
            // U+1F5B1 leaves 0xF5B1: the top ten bits, 0x3D, give D83D and the low ten, 0x1B1,
            // give DDB1.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // The low half was used with the high one; without this step it would be met again as
            // a lone surrogate.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, kReplacement);  // lone surrogate
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::size_t utf8_prefix_length(std::string_view text, std::size_t capacity) {
    // Besides being the quick answer, this keeps text[length] below within bounds. With
    // "caf\xC3\xA9" and capacity 4, the loop steps back from A9 to C3 and returns 3.
    if (text.size() <= capacity) return text.size();
    std::size_t length = capacity;
    // text[length] is the first byte left out: while it continues a sequence, the sequence it
    // belongs to was cut and goes too.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace base
