// Entry point of the cursor overlay programs (tamberlo-cursor and, built with its own manifest,
// tamberlo-topcursor).

#include <windows.h>

int main() {
    return 0;
}
