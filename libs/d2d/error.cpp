/*
 * Renders error codes as fixed-width hexadecimal text, appends them to messages, and folds Win32
 * codes into HRESULTs.
 */
#include "d2d/error.h"

#include <cstdio>

namespace d2d {

std::string hresult_hex(int32_t code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X",
                  static_cast<unsigned>(static_cast<uint32_t>(code)));
    return buffer;
}

std::string WindowsError::text() const {
    if (message.empty()) return hresult_hex(code);
    return message + " (" + hresult_hex(code) + ")";
}

int32_t WindowsError::hresult_from_win32(uint32_t error) {
    // Zero and values with the top bit set pass through unchanged; 5 goes on to become 0x80070005.
    if (static_cast<int32_t>(error) <= 0) return static_cast<int32_t>(error);
    return static_cast<int32_t>((error & 0xFFFFu) | 0x80070000u);
}

}  // namespace d2d
