#pragma once
// A failed Windows call as this library reports it: the code as an HRESULT and the message that
// goes with it. Shown as "<message> (0x80004005)", or the code alone without a message.

#include <cstdint>
#include <expected>
#include <string>

namespace d2d {

struct WindowsError {
    int32_t code = 0;     // HRESULT; 0 for the empty error of a success without an interface
    std::string message;  // trailing white space already removed

    std::string text() const;

    // A Win32 error n as an HRESULT: 0x8007 followed by n in four hexadecimal digits.
    static int32_t hresult_from_win32(uint32_t error);

    friend bool operator==(const WindowsError&, const WindowsError&) = default;
};

// "0x" and eight upper-case hexadecimal digits.
std::string hresult_hex(int32_t code);

template <class T>
using WinResult = std::expected<T, WindowsError>;

inline constexpr int32_t e_fail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t e_invalidarg = static_cast<int32_t>(0x80070057u);

// The error for a call that reported success but gave no interface.
inline WindowsError empty_error() {
    return WindowsError{};
}

}  // namespace d2d
