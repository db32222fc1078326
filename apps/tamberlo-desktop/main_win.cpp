// Entry point of the main program.

#include <windows.h>
#include <commctrl.h>

int main() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    if (!::InitCommonControlsEx(&controls)) return 1;
    return 0;
}
