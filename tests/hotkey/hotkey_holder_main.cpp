// hotkey_holder MODIFIERS KEY READY_EVENT QUIT_EVENT
// Registers the combination for this process, sets READY_EVENT, and keeps it until QUIT_EVENT is
// set (or 60 s pass). Exit code 2 when the system refused the combination.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: hotkey_holder MODIFIERS KEY READY_EVENT QUIT_EVENT\n");
        return 1;
    }
    const UINT modifiers = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
    const UINT key = static_cast<UINT>(std::strtoul(argv[2], nullptr, 10));
    HANDLE ready = ::CreateEventA(nullptr, TRUE, FALSE, argv[3]);
    HANDLE quit = ::CreateEventA(nullptr, TRUE, FALSE, argv[4]);
    if (!ready || !quit) return 1;
    if (!::RegisterHotKey(nullptr, 1, modifiers, key)) {
        std::fprintf(stderr, "RegisterHotKey failed: %lu\n", ::GetLastError());
        return 2;
    }
    ::SetEvent(ready);
    ::WaitForSingleObject(quit, 60000);
    ::UnregisterHotKey(nullptr, 1);
    return 0;
}
