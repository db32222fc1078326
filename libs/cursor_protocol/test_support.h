#pragma once
// Helpers shared by the protocol's tests.

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cursor_protocol/wire.h"

namespace cursor_protocol::testing {

// "05 00 0a" -> {5, 0, 10}; blanks and line breaks are ignored, and a quoted run "abc" stands
// for its ASCII bytes, so golden vectors stay readable.
inline Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '|') {
            ++i;
        } else if (c == '"') {
            const auto end = text.find('"', i + 1);
            for (char q : text.substr(i + 1, end - i - 1))
                out.push_back(static_cast<std::uint8_t>(q));
            i = end + 1;
        } else {
            out.push_back(
                static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

inline std::string to_hex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (auto b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace cursor_protocol::testing
