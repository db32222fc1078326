/*
 * Builds the text form of COM failures and classifies such texts afterwards. The classifiers
 * search for the hexadecimal code as a substring, so they depend on the upper-case, eight-digit
 * form that com_error_text yields.
 */
#include "desktop/powerpoint/com_error.h"

#include <cstdio>

#include "d2d/error.h"

namespace tamberlo_desktop_lib::powerpoint {

std::string com_error_text(int32_t code, std::string_view message) {
    return d2d::WindowsError{code, std::string(message)}.text();
}

std::string member_error_text(std::string_view member, std::string_view com_text) {
    std::string text(member);
    text += ": ";
    text += com_text;
    return text;
}

bool is_missing_member(std::string_view error_text) {
    return error_text.find("0x80020003") != std::string_view::npos ||
           error_text.find("0x80020006") != std::string_view::npos;
}

bool is_busy_error(std::string_view error_text) {
    return error_text.find("0x80010001") != std::string_view::npos ||
           error_text.find("0x8001010A") != std::string_view::npos;
}

std::string log_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Compared as unsigned because plain char may be signed: a UTF-8 byte such as 0xE5 would
        // be negative, fall below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            // Doubling the backslash keeps a literal \n in the input distinct from an escaped line
            // feed.
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace tamberlo_desktop_lib::powerpoint
