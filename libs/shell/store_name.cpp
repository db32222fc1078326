// Store names compared as Windows compares file names: one file, one store, whatever the case
// of the name a caller spells.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "shell/store.h"

namespace shell {
namespace {

// The simple lower-case form of the letters the file system folds (its upper-case table covers
// these scripts); every other code point stays.
char32_t folded(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
    return c;
}

}  // namespace

std::string store_name_key(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t n = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 4;
        char32_t c = n == 0 ? lead : n == 1 ? (lead & 0x1F) : n == 2 ? (lead & 0x0F) : (lead & 0x07);
        bool whole = n < 4 && i + n < name.size();
        for (std::size_t k = 1; whole && k <= n; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            if ((next & 0xC0) != 0x80) whole = false;
            c = (c << 6) | (next & 0x3F);
        }
        if (!whole) {  // not UTF-8: the byte stands for itself
            out += name[i];
            ++i;
            continue;
        }
        base::append_utf8(out, folded(c));
        i += n + 1;
    }
    return out;
}

bool same_store_name(std::string_view a, std::string_view b) { return store_name_key(a) == store_name_key(b); }

}  // namespace shell
