#pragma once
// Accessors of the managed states that other parts of the program read. The types belong to
// their subsystems; each accessor is instantiated where its type is complete.

#include "shell/app.h"

namespace tamberlo_desktop_lib {
namespace powerpoint {
struct Bridge;
}
namespace window::cursor {
struct CursorState;
}
namespace window::magnifier {
struct State;
}
namespace window::spotlight {
struct State;
}
}  // namespace tamberlo_desktop_lib

namespace tamberlo_desktop_lib::state {

template <class T = powerpoint::Bridge>
T& powerpoint_bridge(const shell::App& app) {
    return app.state<T>();
}
template <class T = window::cursor::CursorState>
T& cursor_state(const shell::App& app) {
    return app.state<T>();
}
template <class T = window::magnifier::State>
T& magnifier_state(const shell::App& app) {
    return app.state<T>();
}
template <class T = window::spotlight::State>
T& spotlight_state(const shell::App& app) {
    return app.state<T>();
}

}  // namespace tamberlo_desktop_lib::state
