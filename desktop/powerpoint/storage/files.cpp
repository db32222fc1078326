/*
 * Stateless helpers for the OsError values of the platform sides: which Win32 codes mark a rename
 * worth repeating, and how a message and its code become one text.
 */
#include "desktop/powerpoint/storage/files.h"

namespace tamberlo_desktop_lib::powerpoint_storage {

bool retryable_rename_code(std::uint32_t code) {
    constexpr std::uint32_t kAccessDenied = 5, kSharingViolation = 32, kLockViolation = 33;
    return code == kAccessDenied || code == kSharingViolation || code == kLockViolation;
}

std::string os_error_text(std::string_view message, long long code) {
    std::string out(message);
    out.append(" (os error ").append(std::to_string(code)).append(")");
    return out;
}

}  // namespace tamberlo_desktop_lib::powerpoint_storage
