#pragma once
// Which of the two overlay programs this is. Both are made from the same sources; the entry file
// picks the identity at compile time (TAMBERLO_TOPMOST_VARIANT) and everything else reads it here.

#include <string_view>

namespace tamberlo_cursor {

struct ProgramIdentity {
    std::string_view name;    // "tamberlo-cursor": the executable and log file stem
    std::string_view target;  // "tamberlo_cursor": log target of the program's own records
    bool topmost = false;     // tamberlo-topcursor: four more pipe-client log lines
};

inline constexpr ProgramIdentity kCursorProgram{"tamberlo-cursor", "tamberlo_cursor", false};
inline constexpr ProgramIdentity kTopCursorProgram{"tamberlo-topcursor", "tamberlo_topcursor", true};

// Set once by the entry point before any thread starts; kCursorProgram until then.
const ProgramIdentity& program();
void set_program(const ProgramIdentity& identity);

}  // namespace tamberlo_cursor
