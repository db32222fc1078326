// key_input COMMAND ARGS, for end-to-end tests that act as the user's keyboard:
//   press VK...   presses the virtual keys in order and releases them in reverse (SendInput)
//   signal NAME   sets the named event (tells a hotkey_holder to let go)

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void key(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &input, sizeof input);
    ::Sleep(30);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    if (std::strcmp(argv[1], "press") == 0) {
        std::vector<WORD> keys;
        for (int i = 2; i < argc; ++i) keys.push_back(static_cast<WORD>(std::strtoul(argv[i], nullptr, 10)));
        for (WORD vk : keys) key(vk, false);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) key(*it, true);
        return 0;
    }
    if (std::strcmp(argv[1], "signal") == 0 && argc == 3) {
        HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
        if (!event) return 2;
        const BOOL set = ::SetEvent(event);
        ::CloseHandle(event);
        return set ? 0 : 1;
    }
    return 1;
}
