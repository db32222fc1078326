#pragma once
// For tests and tools that own windows on their own thread: serves that thread's messages for a
// while, as a message loop would.

#include <windows.h>

#include <chrono>

namespace base::win {

inline void pump_messages_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
}

}  // namespace base::win
