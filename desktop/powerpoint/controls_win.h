#pragma once
// The controls windows' Win32 side: the frame guard, placement and regions through the desk, the
// system's display affinity; and the one call that binds them into the running program.

#include <cstdint>
#include <memory>

#include "desktop/powerpoint/controls.h"

namespace tamberlo_desktop_lib::powerpoint {

// Main thread: the subclass that keeps the frame away, the system frame off and the frame styles
// cleared now.
void install_controls_frame_guard(std::uintptr_t hwnd);

std::shared_ptr<ControlsDesk> make_win32_controls_desk();
std::shared_ptr<DisplayAffinity> make_win32_affinity();

// Test hook, read once when the program binds the controls: TAMBERLO_TEST_RECORD_AFFINITY=1 puts
// the recording layer in place of the system's affinity (which Wine cannot change).
inline constexpr char kRecordAffinityVariable[] = "TAMBERLO_TEST_RECORD_AFFINITY";
std::shared_ptr<DisplayAffinity> choose_affinity(const char* record_variable_value);

// The Win32 desk and the affinity layer the hook chose.
void use_win32_controls(shell::App& app);

}  // namespace tamberlo_desktop_lib::powerpoint
