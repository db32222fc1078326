#pragma once
// The one rule for every skin and cursor-pack path that reaches the cursor side from a page or
// from cursor.json: an absolute local path inside the application's folders (its data, local
// data and resources, where user skins, saved packs, drafts and built-in artwork live) or a file
// the user picked in a dialog during this run. Anything else never reaches the overlay program,
// which would open it.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cursor_protocol/types.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::window::cursor {

// Fails with cursor_protocol::kPathNotAllowed and the path; an empty path names no file and passes.
base::Status check_cursor_path(shell::App& app, std::string_view path);
// Every path of the skin: its images and its native pack's role files. None passes.
base::Status check_skin_paths(shell::App& app, const std::optional<cursor_protocol::SkinData>& skin);

// The skin stored in cursor.json when all its paths pass; none otherwise, with a warning: a file
// that held another path must not make the overlay open it at the next start.
std::optional<cursor_protocol::SkinData> allowed_stored_skin(shell::App& app,
                                                             std::optional<cursor_protocol::SkinData> skin);

// Registers these checks as the command layer's CursorPathPort, which the skin and pack commands
// ask before a path goes anywhere.
void use_cursor_path_port(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::cursor
