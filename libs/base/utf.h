#pragma once
// UTF-8 inside the program, UTF-16 at the Windows API: conversions at that boundary.

#include <string>
#include <string_view>

namespace base {

// Ill-formed input never fails: each bad sequence becomes U+FFFD, as Windows does.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF).
bool valid_utf8(std::string_view text);

// Appends one Unicode scalar value as UTF-8.
void append_utf8(std::string& out, char32_t cp);

#ifdef _WIN32
inline std::wstring widen(std::string_view text) {
    auto wide = utf8_to_utf16(text);
    return std::wstring(wide.begin(), wide.end());
}
inline std::string narrow(std::wstring_view text) {
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
#endif

}  // namespace base
