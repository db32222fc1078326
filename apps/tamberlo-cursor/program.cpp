/*
 * Holds one process-wide program identity, kCursorProgram until set_program overwrites it.
 */
#include "program.h"

namespace tamberlo_cursor {
namespace {
ProgramIdentity current = kCursorProgram;
}

const ProgramIdentity& program() { return current; }
void set_program(const ProgramIdentity& identity) { current = identity; }

}  // namespace tamberlo_cursor
