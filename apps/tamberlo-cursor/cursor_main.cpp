// Entry file of both overlay programs; tamberlo-topcursor is built from it with
// TAMBERLO_TOPMOST_VARIANT.

#include "entry_win.h"
#include "program.h"

int main() {
#ifdef TAMBERLO_TOPMOST_VARIANT
    tamberlo_cursor::set_program(tamberlo_cursor::kTopCursorProgram);
#else
    tamberlo_cursor::set_program(tamberlo_cursor::kCursorProgram);
#endif
    return tamberlo_cursor::run_program();
}
