#pragma once

namespace tamberlo_cursor {

// The process entry of both overlay programs, after the entry file set the program's identity.
int run_program();

}  // namespace tamberlo_cursor
