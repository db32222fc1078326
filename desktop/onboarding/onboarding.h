#pragma once
// The tutorial in the running program: its record kept by the app, the page commands' port, and
// the calls the settings window, the hotkeys and the overlay tools make into it.

#include <cstdint>
#include <memory>
#include <string_view>

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::onboarding {

class Env;
class Tutorial;

// Keeps the tutorial for the app, registers its page commands and binds the canvas's try-out
// seam to it (a clear or a zoom ends a running try-out).
Tutorial& install(shell::App& app, std::shared_ptr<Env> env);
// The installed tutorial, or none.
Tutorial* find(shell::App& app);

// What the rest of the program calls; each does nothing (or answers false) without a tutorial.
void finish_session(shell::App& app);
bool intercept_screen_zoom(shell::App& app);
bool trial_tool_is(shell::App& app, std::string_view tool);
void set_trial(shell::App& app, bool collapse);
// The request id of the running try-out of `tool`, 0 for none; ending only the try-out of an id.
std::uint64_t trial_of(shell::App& app, std::string_view tool);
bool end_trial(shell::App& app, std::uint64_t request_id, bool collapse);

}  // namespace tamberlo_desktop_lib::onboarding
