// A stand-in for the system's Magnification.dll, for Wine, which has none: each call appends one
// line to the file named by TAMBERLO_FAKE_MAG_LOG and succeeds.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

void record(const char* line) {
    const char* path = std::getenv("TAMBERLO_FAKE_MAG_LOG");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs(line, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI MagInitialize() {
    record("init");
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI MagUninitialize() {
    record("uninit");
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI MagSetFullscreenTransform(float scale, int x, int y) {
    char line[96];
    std::snprintf(line, sizeof line, "transform %.2f %d %d", scale, x, y);
    record(line);
    return TRUE;
}
}
