// hotkey_holder MODIFIERS KEY READY_EVENT QUIT_EVENT
// Registers the combination for this process, sets READY_EVENT and prints "registered", and keeps
// it until QUIT_EVENT is set (or 60 s pass), printing "hotkey" for each press it receives and
// "released" once it has let go. Exit code 2 when the system refused the combination.
// The lines are what a caller outside Wine can wait for: it cannot open the events.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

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
    say("registered");
    // The presses come to this thread's queue (no window): pump it while waiting for QUIT_EVENT.
    const DWORD deadline = ::GetTickCount() + 60000;
    for (;;) {
        const DWORD now = ::GetTickCount();
        if (static_cast<LONG>(deadline - now) <= 0) break;
        const DWORD woke = ::MsgWaitForMultipleObjects(1, &quit, FALSE, deadline - now, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_HOTKEY && msg.wParam == 1) say("hotkey");
    }
    ::UnregisterHotKey(nullptr, 1);
    say("released");
    return 0;
}
