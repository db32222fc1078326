// Prints the TypeScript declarations of every command, for web/src/shell/commands.gen.ts.
#include <iostream>

#include "desktop/command/describe.h"

int main() {
    std::cout << tamberlo_desktop_lib::command::typescript_text();
    return 0;
}
