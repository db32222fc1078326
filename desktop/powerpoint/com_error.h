#pragma once
// The one text form of a failed COM call: "<message> (0x80020006)", or the code alone when there
// is no message; a failed member call puts "<member>: " in front.

#include <cstdint>
#include <string>
#include <string_view>

namespace tamberlo_desktop_lib::powerpoint {

inline constexpr int32_t kDispEMemberNotFound = static_cast<int32_t>(0x80020003u);
inline constexpr int32_t kDispEUnknownName = static_cast<int32_t>(0x80020006u);
inline constexpr int32_t kDispETypeMismatch = static_cast<int32_t>(0x80020005u);
inline constexpr int32_t kTypeETypeMismatch = static_cast<int32_t>(0x80028CA0u);
inline constexpr int32_t kEPointer = static_cast<int32_t>(0x80004003u);

// message may be empty; it is used as given (the caller trims what the system appends).
std::string com_error_text(int32_t code, std::string_view message);

// "<member>: <com text>", the member name exactly as the caller passed it.
std::string member_error_text(std::string_view member, std::string_view com_text);

// True for a member the object does not have (DISP_E_MEMBERNOTFOUND or DISP_E_UNKNOWNNAME),
// wherever in the text its code part appears.
bool is_missing_member(std::string_view error_text);

// True for a call the program refused because it is busy (RPC_E_CALL_REJECTED 0x80010001,
// RPC_E_SERVERCALL_RETRYLATER 0x8001010A): nothing was done, and the same call may work later.
bool is_busy_error(std::string_view error_text);

// Texts from another process (names, paths, titles, error descriptions) in a log line: control
// characters become escapes so that they cannot forge records of their own.
std::string log_safe(std::string_view text);

}  // namespace tamberlo_desktop_lib::powerpoint
