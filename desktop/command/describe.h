#pragma once
// Texts made from the command table: the declaration fixture that the golden test compares with
// the checked-in list of the 123 commands (testdata/commands.golden), and the TypeScript
// declarations the pages build against.

#include <string>

namespace tamberlo_desktop_lib::command {

// One line per command, by name: "name sync|async inject=... args=key:type,key?:type -> reply".
std::string fixture_text();

// web/src/shell/commands.gen.ts
std::string typescript_text();

}  // namespace tamberlo_desktop_lib::command
